#pragma once

#include "gui/frame.h"
#include "mosaic/canvas.h"

#include <QWidget>
#include <functional>
#include <optional>

class QMimeData;
class QScrollBar;

namespace bf {

// The picture-box control: a canvas inside a one-pixel flat border. Its
// outer size is the canvas's size plus the border, so equal outer sizes give
// equal drawable sizes. Repaints are gathered and sent at most once a frame:
// drawing many small things costs nothing on screen until the next frame, and
// what is painted is always the canvas as it is then. A repaint of what the
// canvas changed leaves the border alone: the scroll bars beside a view lie
// over it, and each of them costs more to paint than the view.
class PictureBox : public QWidget
{
public:
    // Where the canvas's background and text colours come from: the theme, or
    // the light scheme the layout was drawn for (white, black), so that what
    // is drawn, and saved, is the same on every desktop.
    enum class Colours { Theme, Light };
    explicit PictureBox(QWidget *parent, Colours colours = Colours::Theme);

    Canvas &canvas() { return mCanvas; }
    const Canvas &canvas() const { return mCanvas; }

    // Outer size, border included. A new size resizes the canvas first, and
    // false means its pixels could not be allocated: then nothing changed.
    int Width() const { return width(); }
    int Height() const { return height(); }
    bool setWidth(int width);
    bool setHeight(int height);
    [[nodiscard]] bool setOuterSize(QSize outer);
    bool setOuterGeometry(const QRect &outer);

    bool AutoSize = false;
    // Replaces all drawn with the picture; with AutoSize the box takes its size.
    // False, with nothing changed, when the pixels cannot be allocated.
    bool setPicture(const QImage &picture);
    void setPicture(const Canvas &source);

    // 1 hands dropped data to the drop handler; 0 refuses drags.
    int OLEDropMode = 0;
    std::function<void(const QMimeData *)> OLEDragDrop;
    // While a drag hovers over a box in drop mode 1, the box shows the focus
    // ring as a highlight when this says the drop handler would take the
    // dragged data; the drop itself is handed on either way.
    std::function<bool(const QMimeData *)> wouldTake;
    // What a drag that starts on the box carries; nothing (null) when there
    // is nothing to drag.
    std::function<QMimeData *()> dragData;

    static constexpr int Border = 1;

    // The bars that scroll this view: on a focused view the arrow keys, Page
    // Up/Down and Home/End move them as they do on the bars, and the wheel
    // over the view turns them (Shift+wheel the horizontal one).
    void setScrollBars(QScrollBar *horizontal, QScrollBar *vertical);

    // What paces the repaints of what the canvas changes.
    FramePace &pace() { return mPace; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void canvasChanged(const QRect &area);
    void flushRepaint();
    void setDropHighlighted(bool highlighted);

    Canvas mCanvas;
    QRect mPendingRepaint;
    FramePace mPace{this, [] {}, [this] { flushRepaint(); }};
    QScrollBar *mHorizontal = nullptr;
    QScrollBar *mVertical = nullptr;
    bool mDropHighlighted = false;
    std::optional<QPoint> mPressedAt; // where the left button went down, until it goes up
};

} // namespace bf
