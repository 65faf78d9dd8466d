#pragma once

#include <QLineEdit>

namespace bf {

// A box for a value that only buttons change: disabled, so it cannot be
// typed in, selected or reached with Tab, and drawn greyed as a disabled box
// is, except for its text, which is what the user reads: that is drawn in
// the theme's text colour, not the disabled one (which stands out about
// 1.6 : 1 from the box), and follows the theme when it changes.
class ValueBox : public QLineEdit
{
public:
    explicit ValueBox(QWidget *parent);

protected:
    void changeEvent(QEvent *event) override;

private:
    void drawTextAtFullContrast();
};

} // namespace bf
