#include "mosaic/canvas.h"

#include "mosaic/fonts.h"
#include "pictures/picturememory.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace bf {

namespace {

// Pixels not set yet: the canvas keeps them as background still to write.
// Their pages are faulted in now, on several threads: the first touch of
// fresh memory costs far more than writing it, and a print must not pay it.
QImage unsetImage(QSize size)
{
    QImage image = newPicture(size);
    setSurfaceResolution(image);
    touchPicture(image);
    return image;
}

} // namespace

Canvas::Canvas(QSize size, QRgb background, QRgb foreground)
    : mSize(size), mImage(unsetImage(size)), mBackground(background), mForeground(foreground)
{
    mBackground.setUnset(rect());
    setFont(QFont());
}

// The canvases that show this one take what they show while its pixels are here.
Canvas::~Canvas()
{
    mViewers.letGo();
}

// Takes the shown picture into own pixels before this canvas is drawn on.
bool Canvas::materialiseLinked()
{
    QImage image = unsetImage(mSize);
    if (image.isNull() && !mSize.isEmpty())
        return false;
    {
        QPainter painter(&image);
        mShown.paint(painter, rect()); // every pixel, the background included
    }
    mShown.unlink();
    replaceImage(image);
    mBackground.setUnset(QRegion());
    return true;
}

void Canvas::replaceImage(const QImage &image)
{
    mImage = image;
    forgetPixels();
}

QRgb *Canvas::takeWritablePixels()
{
    mWritable = reinterpret_cast<QRgb *>(mImage.bits());
    mReadable = mWritable;
    mRowStride = mImage.bytesPerLine() / qsizetype(sizeof(QRgb));
    return mWritable;
}

const QRgb *Canvas::takeReadablePixels() const
{
    mReadable = reinterpret_cast<const QRgb *>(mImage.constBits());
    mRowStride = mImage.bytesPerLine() / qsizetype(sizeof(QRgb));
    return mReadable;
}

// Writing the background is a write like any other: the canvases that show
// this one as it was keep what they show of it first.
void Canvas::settleSome(const QRect &area) const
{
    mBackground.settle(area, [this](const QRect &r) {
        mViewers.keepLinked(r);
        fillPicture(mImage, r, mBackground.colour());
        mViewers.tellFollowers(r);
    });
    forgetPixels();
}

void Canvas::keepForViewers(const QRect &area)
{
    mViewers.keep(area, [this](const QRect &shown) { settle(shown); });
}

void Canvas::paint(QPainter &painter, const QRect &area) const
{
    if (mShown.isSet()) {
        mShown.paint(painter, area);
        return;
    }
    mBackground.paint(painter, mImage, area);
}

QImage Canvas::snapshot() const
{
    if (!mShown.isSet()) {
        settle(rect());
        mWritable = nullptr; // shared from here: the next write copies it
        return mImage;       // shared: copied only if the canvas is drawn on while it is held
    }
    QImage image = unsetImage(mSize);
    QPainter painter(&image);
    mShown.paint(painter, rect());
    return image;
}

bool Canvas::resize(QSize size)
{
    if (size == mSize)
        return true;
    QImage image = unsetImage(size);
    if (image.isNull() && !size.isEmpty())
        return false;
    return write(QRect(QPoint(), size.expandedTo(mSize)), [&] {
        const QRect newRect(QPoint(), size);
        const QRegion drawn = mBackground.written(rect().intersected(newRect));
        if (!drawn.isEmpty()) {
            QPainter painter(&image);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect &r : drawn)
                painter.drawImage(r.topLeft(), mImage, r);
        }
        replaceImage(image);
        mSize = size;
        mBackground.setUnset(QRegion(newRect) - drawn);
        return true;
    });
}

bool Canvas::setPicture(const QImage &picture, bool autoSize)
{
    const QSize size = autoSize ? picture.size() : mSize;
    QImage pixels = picture.convertToFormat(QImage::Format_RGB32); // shared when it is RGB32 already
    if (pixels.isNull())
        return false;
    QRegion unset;
    if (pixels.size() == size) {
        setSurfaceResolution(pixels);
    } else {
        QImage placed = unsetImage(size);
        if (placed.isNull())
            return false;
        {
            QPainter painter(&placed);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPoint(), pixels);
        }
        pixels = placed;
        unset = QRegion(placed.rect()) - QRegion(picture.rect());
    }
    mShown.unlink(); // everything shown is replaced, so nothing of a shown picture is needed
    const QRect area(QPoint(), size.expandedTo(mSize));
    beforeWrite(area);
    mSize = size;
    replaceImage(pixels);
    mBackground.setUnset(unset);
    mChanged(area);
    return true;
}

void Canvas::setPicture(const Canvas &source)
{
    showPicture(source, false);
}

void Canvas::followPicture(const Canvas &source)
{
    showPicture(source, true);
}

// The link reads the source's pixels as they are, the background it has not
// written yet too: it is written first, for a link given the picture before
// what it kept is forgotten, for a follower once it follows, so that it keeps
// nothing of it.
void Canvas::showPicture(const Canvas &source, bool following)
{
    if (&source == this)
        return;
    mShown.setFollowing(false);
    if (!following)
        source.settle(rect());
    if (mShown.shows(source.mViewers)) {
        mChanged(mShown.takeKept());
    } else {
        replaceImage(QImage());
        // The source's mImage is replaced in place, never moved, so the link may hold it.
        mShown.show(source.mViewers, source.mImage, mSize, mBackground.colour());
        mChanged(rect());
    }
    mShown.setFollowing(following);
    if (following)
        source.settle(rect());
}

// Nothing is written here: the background is written where it is first
// looked at or drawn over (settle()), and what shows this canvas keeps what it
// shows only then.
void Canvas::Cls()
{
    if (materialise() && !rect().isEmpty()) {
        mBackground.setUnset(QRegion(rect()));
        mViewers.tellFollowers(rect());
        mChanged(rect());
    }
    CurrentX = 0;
    CurrentY = 0;
}

void Canvas::setFont(const QFont &font)
{
    installFontStandIns();
    mFont = font;
    mGlyphs.setFont(surfaceFont(font));
    mLineHeight.reset();
}

// Measured at the first print: loading a font is slow, and a canvas that
// never prints (a window starting up) never needs it.
int Canvas::measureLineHeight()
{
    QImage probe(1, 1, QImage::Format_RGB32);
    setSurfaceResolution(probe);
    mLineHeight = QFontMetrics(mGlyphs.font(), &probe).height();
    return *mLineHeight;
}

bool Canvas::setFontSize(double points)
{
    if (!(points > 0) || !std::isfinite(points))
        return false;
    QFont font = mFont;
    font.setPointSizeF(points);
    setFont(font);
    return true;
}

void Canvas::Print(const QString &text)
{
    if (text.isEmpty()) {
        CurrentX = 0;
        CurrentY += float(lineHeight());
        return;
    }
    Print(mGlyphs.mask(text));
}

QRgb Canvas::shownOrUnsetPixel(int px, int py) const
{
    if (mShown.isSet())
        return mShown.pixel(px, py);
    if (mBackground.isUnset(QPoint(px, py)))
        return mBackground.colour();
    const QRgb *pixels = readablePixels();
    return pixels[qsizetype(py) * mRowStride + px];
}

void Canvas::PaintPicture(const Canvas &source, float x, float y)
{
    const QPoint at(toPixel(x), toPixel(y));
    const QRect area = QRect(at, source.size()).intersected(rect());
    (void)drawOver(area, [&] {
        QPainter painter(&mImage);
        forgetPixels(); // the painter detached them if they were shared
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.translate(at);
        source.paint(painter, area.translated(-at));
        return true;
    });
}

void Canvas::Line(float x1, float y1, float x2, float y2, Colour colour, LineStyle style)
{
    if (!isColour(colour))
        return;
    const QPoint a(toPixel(x1), toPixel(y1));
    const QPoint b(toPixel(x2), toPixel(y2));
    const QRect box = QRect(a, b).normalized();
    (void)drawOver(box.intersected(rect()), [&] {
        QPainter painter(&mImage);
        forgetPixels(); // the painter detached them if they were shared
        const QColor c = QColor::fromRgb(toRgb(colour));
        painter.setPen(c);
        switch (style) {
        case LineStyle::Line: painter.drawLine(a, b); break;
        case LineStyle::Box: painter.drawRect(box.adjusted(0, 0, -1, -1)); break;
        case LineStyle::FilledBox: painter.fillRect(box, c); break;
        }
        return true;
    });
}

} // namespace bf
