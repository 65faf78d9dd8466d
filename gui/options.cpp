// The option panel's spin buttons.

#include "gui/form1.h"

#include "core/numbers.h"

#include <QLineEdit>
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
}

} // namespace bf
