/*
 * Keeps a persistent image that is drawn on with a cursor, a pen colour and a font, and reports
 * each changed area to a handler. A canvas either owns its pixels in mImage or shows another
 * canvas through mLink, with mShown naming that canvas and its mViewers listing this one in
 * return. Drawing goes through write(), which first gives the canvas pixels of its own, then lets
 * its viewers keep the old ones, then draws and reports. Replacing the whole picture follows the
 * same order by hand.
 */
#include "core/canvas.h"

#include "core/fonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace bf {

namespace {

// Rounds to the nearest pixel, halves upwards on both sides of zero: 2.5 gives 3, -0.5 gives 0 and
// -1.5 gives -1. A plain cast would pull negative positions towards zero.
int toPixel(float v)
{
    return int(std::floor(v + 0.5f));
}

QImage blankImage(QSize size, QRgb background)
{
    QImage image(size, QImage::Format_RGB32);
    setSurfaceResolution(image);
    image.fill(background);
    return image;
}

} // namespace

Canvas::Canvas(QSize size, QRgb background, QRgb foreground)
    : mSize(size), mImage(blankImage(size, background)), mBackground(background), mForeground(foreground)
{
    setFont(QFont());
}

Canvas::~Canvas()
{
    unlink();
    // Loops over a copy, because materialise() calls the viewer's unlink(), which erases it from
    // mViewers. This canvas's mImage is still alive here, so the viewers can copy from it.
    for (Canvas *viewer : std::vector<Canvas *>(mViewers))
        viewer->materialise();
}

void Canvas::unlink()
{
    if (!mShown)
        return;
    auto &viewers = mShown->mViewers;
    viewers.erase(std::remove(viewers.begin(), viewers.end(), this), viewers.end());
    mShown = nullptr;
    mLink.reset();
}

// Takes the shown picture into own pixels before this canvas is drawn on.
bool Canvas::materialise()
{
    if (!mLink)
        return true;
    QImage image = blankImage(mSize, mBackground);
    if (image.isNull())
        return false;
    {
        QPainter painter(&image);
        mLink->paint(painter, rect());
    }
    // Only after painting, since unlink() destroys the link that was painted from. If the
    // allocation above fails, the link stays and the canvas goes on showing the same picture.
    unlink();
    mImage = image;
    return true;
}

void Canvas::beforeWrite(const QRect &area)
{
    // A viewer that cannot keep its pixels shows the new ones: a stale view
    // for a moment, nothing lost.
    for (Canvas *viewer : mViewers)
        (void)viewer->mLink->keep(area);
}

void Canvas::changed(const QRegion &area)
{
    if (mChanged && !area.isEmpty())
        mChanged(area);
}

// Every drawing operation: the canvas takes its own pixels, the canvases that
// show it keep what they show of area, draw changes the pixels, and the
// change is reported. Each draw returns true; false refuses the write.
template <typename Draw> bool Canvas::write(const QRect &area, Draw &&draw)
{
    if (area.isEmpty())
        return true;
    // Must come before the draw, whose code works on mImage, and mImage is null while another
    // canvas is shown.
    if (!materialise())
        return false;
    // The viewers have to save the old pixels now; after draw() they are gone.
    beforeWrite(area);
    if (!draw())
        return false;
    changed(area);
    return true;
}

void Canvas::paint(QPainter &painter, const QRect &area) const
{
    if (mLink)
        mLink->paint(painter, area);
    else
        painter.drawImage(area.topLeft(), mImage, area);
}

QImage Canvas::snapshot() const
{
    if (!mLink)
        return mImage; // shared: copied only if the canvas is drawn on while it is held
    QImage image = blankImage(mSize, mBackground);
    QPainter painter(&image);
    mLink->paint(painter, rect());
    return image;
}

bool Canvas::resize(QSize size)
{
    if (size == mSize)
        return true;
    QImage image = blankImage(size, mBackground);
    if (image.isNull() && !size.isEmpty())
        return false;
    // The area covers the old and the new size together, so both lost and added parts are
    // reported: going from 100 x 50 to 60 x 80 reports 100 x 80. By the time the lambda runs,
    // write() has filled mImage with anything that was only shown.
    return write(QRect(QPoint(), size.expandedTo(mSize)), [&] {
        if (!image.isNull()) {
            QPainter painter(&image);
            painter.drawImage(QPoint(), mImage);
        }
        mImage = image;
        mSize = size;
        return true;
    });
}

bool Canvas::setPicture(const QImage &picture, bool autoSize)
{
    const QSize size = autoSize ? picture.size() : mSize;
    QImage pixels = picture.convertToFormat(QImage::Format_RGB32); // shared when it is RGB32 already
    if (pixels.isNull())
        return false;
    if (pixels.size() == size) {
        setSurfaceResolution(pixels);
    } else {
        QImage placed = blankImage(size, mBackground);
        if (placed.isNull())
            return false;
        {
            QPainter painter(&placed);
            painter.drawImage(QPoint(), pixels);
        }
        pixels = placed;
    }
    unlink(); // everything shown is replaced, so nothing of a shown picture is needed
    const QRect area(QPoint(), size.expandedTo(mSize));
    // Viewers save from the old mImage, so this has to precede its replacement below.
    beforeWrite(area);
    mSize = size;
    mImage = pixels;
    changed(area);
    return true;
}

void Canvas::setPicture(const Canvas &source)
{
    if (&source == this)
        return;
    // This canvas already shows the source, so the link stays and only the area that takeKept()
    // hands back is reported.
    if (mShown == &source) {
        changed(mLink->takeKept());
        return;
    }
    unlink();
    mImage = QImage();
    // The source's mImage is replaced in place, never moved, so the link may hold it.
    mShown = &source;
    mLink.emplace(source.mImage, mSize, mBackground);
    source.mViewers.push_back(this);
    changed(rect());
}

void Canvas::Cls()
{
    (void)write(rect(), [&] {
        mImage.fill(mBackground);
        return true;
    });
    // The cursor goes home even when the write was refused.
    CurrentX = 0;
    CurrentY = 0;
}

bool Canvas::setForeColor(Colour colour)
{
    if (!isColour(colour))
        return false;
    mForeground = toRgb(colour);
    return true;
}

void Canvas::setFont(const QFont &font)
{
    installFontStandIns();
    mFont = font;
    mGlyphs.setFont(surfaceFont(font));
    // Measures the line height against an image with the surfaces' resolution, so that it is in
    // the surfaces' pixels rather than those of the screen.
    QImage probe(1, 1, QImage::Format_RGB32);
    setSurfaceResolution(probe);
    mLineHeight = QFontMetrics(mGlyphs.font(), &probe).height();
}

bool Canvas::setFontSize(double points)
{
    // Written as a negation so that NaN, which fails every comparison, is refused too; isfinite()
    // then stops infinity.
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
        CurrentY += float(mLineHeight);
        return;
    }
    Print(mGlyphs.mask(text));
}

void Canvas::Print(const GlyphMask &mask)
{
    const QPoint cell(toPixel(CurrentX), toPixel(CurrentY));
    // The cursor moves before the write, so text that is clipped away entirely still takes up its
    // line.
    CurrentX = 0;
    CurrentY += float(mLineHeight);
    const QRect area = mask.bounds.translated(cell).intersected(rect());
    (void)write(area, [&] {
        fillGlyph(reinterpret_cast<QRgb *>(mImage.bits()), mImage.bytesPerLine() / qsizetype(sizeof(QRgb)),
                  mask, cell, mForeground, area);
        return true;
    });
}

Colour Canvas::Point(float x, float y) const
{
    const int px = toPixel(x);
    const int py = toPixel(y);
    // The test follows the rounding: x = -0.4 still reads column 0, while -0.6 lies outside.
    if (px < 0 || py < 0 || px >= mSize.width() || py >= mSize.height())
        return NoColour;
    if (mLink)
        return fromRgb(mLink->pixel(px, py));
    return fromRgb(reinterpret_cast<const QRgb *>(mImage.constScanLine(py))[px]);
}

void Canvas::PaintPicture(const Canvas &source, float x, float y)
{
    const QPoint at(toPixel(x), toPixel(y));
    const QRect area = QRect(at, source.size()).intersected(rect());
    (void)write(area, [&] {
        QPainter painter(&mImage);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.translate(at);
        // The painter is shifted to the target position, so the area is shifted back into the
        // source's coordinates. A 100 x 100 source at (-20, 10) on a 50 x 50 canvas fills 50 x 40
        // pixels from (0, 10), taken from (20, 0) in the source.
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
    (void)write(box.intersected(rect()), [&] {
        QPainter painter(&mImage);
        const QColor c = QColor::fromRgb(toRgb(colour));
        painter.setPen(c);
        switch (style) {
        case LineStyle::Line: painter.drawLine(a, b); break;
        // A one-pixel pen draws the outline one pixel beyond the rectangle's width and height. For
        // corners (0, 0) and (9, 9) the box is 10 wide, so 9 is passed and the edge lands on
        // column 9.
        case LineStyle::Box: painter.drawRect(box.adjusted(0, 0, -1, -1)); break;
        case LineStyle::FilledBox: painter.fillRect(box, c); break;
        }
        return true;
    });
}

} // namespace bf
