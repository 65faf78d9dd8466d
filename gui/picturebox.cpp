#include "gui/picturebox.h"

#include <QDragEnterEvent>
#include <QPaintEvent>
#include <QPainter>

namespace bf {

namespace {
// About one display frame: painting more often shows nothing more.
constexpr int RepaintIntervalMs = 16;

QRgb backgroundOf(const QWidget &box, PictureBox::Colours colours)
{
    return colours == PictureBox::Colours::Light ? qRgb(255, 255, 255)
                                                 : box.palette().color(QPalette::Base).rgb();
}

QRgb textOf(const QWidget &box, PictureBox::Colours colours)
{
    return colours == PictureBox::Colours::Light ? qRgb(0, 0, 0) : box.palette().color(QPalette::Text).rgb();
}

} // namespace

PictureBox::PictureBox(QWidget *parent, Colours colours)
    : QWidget(parent), mCanvas(QSize(), backgroundOf(*this, colours), textOf(*this, colours))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_StaticContents);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    mRepaintTimer.setSingleShot(true);
    mRepaintTimer.setInterval(RepaintIntervalMs);
    connect(&mRepaintTimer, &QTimer::timeout, this, &PictureBox::flushRepaint);
    mCanvas.setChangeHandler([this](const QRegion &area) { canvasChanged(area); });
}

bool PictureBox::setWidth(int width)
{
    return setOuterSize(QSize(width, height()));
}

bool PictureBox::setHeight(int height)
{
    return setOuterSize(QSize(width(), height));
}

bool PictureBox::setOuterSize(QSize outer)
{
    return setOuterGeometry(QRect(pos(), outer));
}

bool PictureBox::setOuterGeometry(const QRect &outer)
{
    const QSize inner(std::max(outer.width() - 2 * Border, 0), std::max(outer.height() - 2 * Border, 0));
    if (!mCanvas.resize(inner))
        return false;
    setGeometry(outer);
    return true;
}

bool PictureBox::setPicture(const QImage &picture)
{
    if (!mCanvas.setPicture(picture, AutoSize))
        return false;
    if (AutoSize)
        resize(mCanvas.size() + QSize(2 * Border, 2 * Border));
    return true;
}

void PictureBox::setPicture(const Canvas &source)
{
    mCanvas.setPicture(source);
}

void PictureBox::canvasChanged(const QRegion &area)
{
    if (!isVisible())
        return;
    // One rectangle a frame: uniting rectangles is cheap, and what it adds to
    // the repaint is only what the canvas already holds.
    mPendingRepaint |= area.boundingRect().translated(Border, Border);
    if (!mRepaintTimer.isActive())
        mRepaintTimer.start();
}

void PictureBox::flushRepaint()
{
    update(mPendingRepaint);
    mPendingRepaint = QRect();
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect inner = rect().adjusted(Border, Border, -Border, -Border);
    const QRegion border = QRegion(rect()) - QRegion(inner);
    for (const QRect &r : border.intersected(event->region()))
        painter.fillRect(r, palette().color(QPalette::WindowText));
    painter.translate(Border, Border);
    for (const QRect &r : event->region().intersected(inner))
        mCanvas.paint(painter, r.translated(-Border, -Border));
}

void PictureBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (OLEDropMode == 1)
        event->acceptProposedAction();
    else
        event->ignore();
}

void PictureBox::dragMoveEvent(QDragMoveEvent *event)
{
    if (OLEDropMode == 1)
        event->acceptProposedAction();
    else
        event->ignore();
}

void PictureBox::dropEvent(QDropEvent *event)
{
    if (OLEDropMode != 1) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (OLEDragDrop)
        OLEDragDrop(event->mimeData());
}

} // namespace bf
