// The scroll bars: fitting their ranges to a picture, and repainting a view
// at their positions.

#include "gui/form1.h"

#include "gui/rules/scroll.h"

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

bool Form1::FitScroll(qint16 index)
{
    const Canvas &surface = PicSub[index]->canvas();
    const Canvas &view = Picture1[index]->canvas();
    const auto fit = [](QScrollBar *bar, float p, float v) {
        if (!(v < p)) {
            bar->setEnabled(false); // maximum and position stay as they are
            return true;
        }
        bar->setEnabled(true);
        const std::optional<qint16> maximum = scrollMaximum(p, v);
        if (!maximum)
            return false;
        bar->setMaximum(*maximum);
        return true;
    };
    return fit(HS[index], float(surface.ScaleWidth()), float(view.ScaleWidth()))
           && fit(VS[index], float(surface.ScaleHeight()), float(view.ScaleHeight()));
}

} // namespace bf
