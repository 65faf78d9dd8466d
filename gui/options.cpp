// The option panel's spin buttons.

#include "gui/form1.h"

#include "core/numbers.h"

#include <QLineEdit>

namespace bf {

void Form1::Command2_Click(qint16 index)
{
    if (index < 0 || index > 3)
        return;
    QLineEdit *box = index <= 1 ? Text3 : Text2;
    const std::optional<double> number = strictNumber(box->text());
    if (!number)
        return; // the boxes cannot be typed in, so this never happens
    const bool increase = index == 0 || index == 3;
    if (increase) {
        box->setText(shortestDecimal(*number + 1));
        return;
    }
    // The decrease writes the lowered number first and only then puts back a 1,
    // so "1" passes through "0" within the click.
    box->setText(shortestDecimal(*number - 1));
    const std::optional<double> lowered = strictNumber(box->text());
    if (lowered && *lowered < 1)
        box->setText(QStringLiteral("1"));
}

} // namespace bf
