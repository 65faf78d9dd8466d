#include "gui/picturebox.h"

#include "gui/focusframe.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace bf {

namespace {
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
}

// Only a shown box repaints what its canvas changes: the hidden surfaces,
// which the run prints on at every point, are told of nothing. A minimised
// window's boxes still count as shown.
void PictureBox::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    mCanvas.setChangeHandler([this](const QRect &area) { canvasChanged(area); });
}

void PictureBox::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        mCanvas.setChangeHandler({});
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

void PictureBox::canvasChanged(const QRect &area)
{
    if (!isVisible())
        return;
    // One rectangle a frame: uniting rectangles is cheap, and what it adds to
    // the repaint is only what the canvas already holds.
    mPendingRepaint |= area.translated(Border, Border);
    mPace.changed();
}

void PictureBox::flushRepaint()
{
    update(mPendingRepaint);
    mPendingRepaint = QRect();
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    mPace.shown();
    QPainter painter(this);
    const QRect inner = rect().adjusted(Border, Border, -Border, -Border);
    const QRegion border = QRegion(rect()) - QRegion(inner);
    for (const QRect &r : border.intersected(event->region()))
        painter.fillRect(r, palette().color(QPalette::WindowText));
    painter.translate(Border, Border);
    for (const QRect &r : event->region().intersected(inner))
        mCanvas.paint(painter, r.translated(-Border, -Border));
    painter.resetTransform();
    if (hasFocus() || mDropHighlighted) {
        // Inside the border, over the picture as it is shown.
        const QRgb background = palette().color(QPalette::Base).rgb();
        paintFocusFrameOver(*this, painter, inner, event->region(), [&](int x, int y) {
            const Colour shown = mCanvas.Point(float(x - Border), float(y - Border));
            return isColour(shown) ? toRgb(shown) : background;
        });
    }
}

void PictureBox::setScrollBars(QScrollBar *horizontal, QScrollBar *vertical)
{
    mHorizontal = horizontal;
    mVertical = vertical;
}

// Handed to the bar itself, so that each key moves it exactly as on the bar,
// and its change handler repaints the view. A disabled bar takes nothing.
void PictureBox::keyPressEvent(QKeyEvent *event)
{
    QScrollBar *bar = nullptr;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: bar = mHorizontal; break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: bar = mVertical; break;
    default: break;
    }
    if (!bar || !QApplication::sendEvent(bar, event))
        QWidget::keyPressEvent(event);
}

// The vertical bar turns with the wheel; the horizontal one with a sideways
// wheel, or with Shift and the wheel, which then turns it as a sideways wheel
// would (down towards the right).
void PictureBox::wheelEvent(QWheelEvent *event)
{
    const bool sideways = event->modifiers() & Qt::ShiftModifier;
    const QPoint angle = sideways ? QPoint(event->angleDelta().y(), 0) : event->angleDelta();
    const QPoint pixels = sideways ? QPoint(event->pixelDelta().y(), 0) : event->pixelDelta();
    QScrollBar *bar = angle.y() == 0 ? mHorizontal : mVertical;
    if (!bar) {
        QWidget::wheelEvent(event);
        return;
    }
    QWheelEvent turned(event->position(), event->globalPosition(), pixels, angle, event->buttons(),
                       event->modifiers() & ~Qt::ShiftModifier, event->phase(), event->inverted(),
                       event->source());
    QApplication::sendEvent(bar, &turned);
    event->setAccepted(turned.isAccepted());
}

void PictureBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (OLEDropMode != 1) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropHighlighted(wouldTake && wouldTake(event->mimeData()));
}

void PictureBox::dragMoveEvent(QDragMoveEvent *event)
{
    if (OLEDropMode == 1)
        event->acceptProposedAction();
    else
        event->ignore();
}

void PictureBox::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropHighlighted(false);
}

void PictureBox::dropEvent(QDropEvent *event)
{
    setDropHighlighted(false);
    if (OLEDropMode != 1) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (OLEDragDrop)
        OLEDragDrop(event->mimeData());
}

void PictureBox::setDropHighlighted(bool highlighted)
{
    if (mDropHighlighted == highlighted)
        return;
    mDropHighlighted = highlighted;
    update();
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mPressedAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

// A drag starts once the pointer has moved far enough with the left button
// held, as the desktop's drags do; what it carries is asked for only then.
void PictureBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        mPressedAt.reset();
    if (!mPressedAt || !dragData
        || (event->position().toPoint() - *mPressedAt).manhattanLength()
               < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    mPressedAt.reset();
    if (QMimeData *carried = dragData()) {
        auto *drag = new QDrag(this);
        drag->setMimeData(carried);
        drag->exec(Qt::CopyAction);
    }
}

} // namespace bf
