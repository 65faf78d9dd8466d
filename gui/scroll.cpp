// Repainting a view at the positions of its scroll bars.

#include "gui/form1.h"

#include <QScrollBar>

namespace bf {

void Form1::HS_Change(qint16 index)
{
    MoveDraw(index);
}

void Form1::VS_Change(qint16 index)
{
    MoveDraw(index);
}

void Form1::MoveDraw(qint16 index)
{
    Canvas &view = Picture1[index]->canvas();
    const float width = float(view.ScaleWidth());
    const float height = float(view.ScaleHeight());
    // A filled box, so that nothing of an earlier picture stays where this one
    // does not reach (a small picture, or a disabled bar's old position).
    view.Line(0, 0, width, height, 0, LineStyle::FilledBox);
    const qint16 h = qint16(HS[index]->value());
    const qint16 v = qint16(VS[index]->value());
    view.PaintPicture(PicSub[index]->canvas(), float(-h), float(-v));
}

} // namespace bf
