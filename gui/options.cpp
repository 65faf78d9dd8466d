// The option panel's spin buttons.

#include "gui/form1.h"

#include "gui/announcer.h"
#include "gui/rules/numbers.h"

#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <optional>

namespace bf {

void Form1::Command2_Click(qint16 index)
{
    // What each button does: the box it changes, by how much, and the least
    // the box may hold afterwards.
    struct SpinButton
    {
        QLineEdit *Form1::*box;
        double step;
        std::optional<double> lowerBound;
    };
    static constexpr std::array<SpinButton, 4> Buttons = {{
        {&Form1::Text3, +1, std::nullopt}, // the font size up
        {&Form1::Text3, -1, 1},            // the font size down
        {&Form1::Text2, -1, 1},            // the spacing down
        {&Form1::Text2, +1, std::nullopt}, // the spacing up
    }};
    if (index < 0 || index >= qint16(Buttons.size()))
        return;
    const SpinButton &button = Buttons[std::size_t(index)];
    QLineEdit *box = this->*button.box;
    const std::optional<double> number = strictNumber(box->text());
    if (!number)
        return; // the boxes cannot be typed in, so this never happens
    // The changed number is written first and only then the bound put back,
    // so "1" passes through "0" within the click.
    box->setText(shortestDecimal(*number + button.step));
    const std::optional<double> changed = strictNumber(box->text());
    if (button.lowerBound && changed && *changed < *button.lowerBound)
        box->setText(shortestDecimal(*button.lowerBound));
    describeValues(Command2[std::size_t(index)]);
}

// The boxes cannot take the focus, so a screen reader hears their values
// from the buttons: each button's description is the value of its box, and
// a press announces the value it leaves, even when it stayed (a "1" that ▼
// keeps), after the click and never in between.
void Form1::describeValues(const QPushButton *pressed)
{
    const std::array<const QLineEdit *, 4> boxes = {Text3, Text3, Text2, Text2}; // as the buttons change them
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const QString value = boxes[i]->text();
        if (Command2[i]->accessibleDescription() != value)
            Command2[i]->setAccessibleDescription(value);
        if (Command2[i] == pressed)
            mValueSpoken->announce(value);
    }
}

} // namespace bf
