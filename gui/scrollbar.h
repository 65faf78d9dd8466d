#pragma once

#include <QScrollBar>

namespace bf {

// A scroll bar whose arrow keys go the way they point: Right and Down towards
// the end. Qt's scroll bars invert their key controls (so that the wheel
// scrolls the natural way), which turns Left and Right around on a
// horizontal bar; the wheel is left as Qt has it. A focused bar shows the
// style's focus frame, which Qt's bars do not.
class ScrollBar : public QScrollBar
{
public:
    ScrollBar(Qt::Orientation orientation, QWidget *parent);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace bf
