#include "core/canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace bf {

namespace {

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
    : mSize(size), mImage(blankImage(size, background)), mBackground(background),
      mForeground(foreground)
{
    setFont(QFont());
}

Canvas::~Canvas()
{
    unlink();
    for (Canvas *viewer : std::vector<Canvas *>(mViewers))
        viewer->materialise();
}

void Canvas::unlink()
{
    if (!mSource)
        return;
    auto &viewers = mSource->mViewers;
    viewers.erase(std::remove(viewers.begin(), viewers.end(), this), viewers.end());
    mSource = nullptr;
    mStashed = QRegion();
}

// Takes the shown picture into own pixels before this canvas is drawn on.
void Canvas::materialise()
{
    if (!mSource)
        return;
    QImage image = blankImage(mSize, mBackground);
    {
        QPainter painter(&image);
        paintComposed(painter, rect());
    }
    unlink();
    mImage = image;
}

void Canvas::willWrite(const QRect &area)
{
    for (Canvas *viewer : mViewers)
        viewer->stashFromSource(area);
}

void Canvas::changed(const QRegion &area)
{
    if (mChanged && !area.isEmpty())
        mChanged(area);
}

// Saves the source's current pixels of area, where not saved yet, before the
// source overwrites them. Called before every print on the source, so it
// copies scanlines rather than opening a painter.
void Canvas::stashFromSource(const QRect &area)
{
    const QRect shown = area.intersected(rect());
    if (shown.isEmpty())
        return;
    const QRegion missing = mStashed.isEmpty() ? QRegion(shown) : QRegion(shown) - mStashed;
    if (missing.isEmpty())
        return;
    if (mStash.size() != mSize)
        mStash = blankImage(mSize, mBackground);
    const QRect sourceRect = mSource->rect();
    for (const QRect &r : missing) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            QRgb *to = reinterpret_cast<QRgb *>(mStash.scanLine(y));
            std::fill(to + r.left(), to + r.right() + 1, mBackground);
            const QRect row = QRect(r.left(), y, r.width(), 1).intersected(sourceRect);
            if (!row.isEmpty()) {
                const QRgb *from = reinterpret_cast<const QRgb *>(mSource->mImage.constScanLine(y));
                std::copy(from + row.left(), from + row.right() + 1, to + row.left());
            }
        }
    }
    mStashed += missing;
}

void Canvas::paintComposed(QPainter &painter, const QRect &area) const
{
    const QRect shown = area.intersected(rect());
    const QRegion background = QRegion(shown) - QRegion(mSource->rect());
    for (const QRect &r : background)
        painter.fillRect(r, QColor::fromRgb(mBackground));
    const QRect fromSource = shown.intersected(mSource->rect());
    if (!fromSource.isEmpty())
        painter.drawImage(fromSource.topLeft(), mSource->mImage, fromSource);
    for (const QRect &r : mStashed.intersected(shown))
        painter.drawImage(r.topLeft(), mStash, r);
}

void Canvas::paint(QPainter &painter, const QRect &area) const
{
    if (mSource)
        paintComposed(painter, area);
    else
        painter.drawImage(area.topLeft(), mImage, area);
}

QImage Canvas::snapshot() const
{
    if (!mSource)
        return mImage; // shared: copied only if the canvas is drawn on while it is held
    QImage image = blankImage(mSize, mBackground);
    QPainter painter(&image);
    paintComposed(painter, rect());
    return image;
}

void Canvas::resize(QSize size)
{
    if (size == mSize)
        return;
    materialise();
    willWrite(QRect(QPoint(), size.expandedTo(mSize)));
    QImage image = blankImage(size, mBackground);
    {
        QPainter painter(&image);
        painter.drawImage(QPoint(), mImage);
    }
    mImage = image;
    mSize = size;
    changed(rect());
}

void Canvas::setPicture(const QImage &picture, bool autoSize)
{
    unlink();
    const QSize size = autoSize ? picture.size() : mSize;
    willWrite(QRect(QPoint(), size.expandedTo(mSize)));
    mSize = size;
    QImage converted = picture.convertToFormat(QImage::Format_RGB32);
    if (converted.size() == size) {
        setSurfaceResolution(converted);
        mImage = converted;
    } else {
        mImage = blankImage(size, mBackground);
        QPainter painter(&mImage);
        painter.drawImage(QPoint(), converted);
    }
    changed(rect());
}

void Canvas::setPicture(SurfaceImage image)
{
    const Canvas *source = image.canvas;
    if (source == this)
        return;
    if (mSource == source) {
        const QRegion differs = mStashed;
        mStashed = QRegion();
        changed(differs);
        return;
    }
    unlink();
    mImage = QImage();
    mSource = source;
    source->mViewers.push_back(this);
    changed(rect());
}

void Canvas::Cls()
{
    materialise();
    willWrite(rect());
    mImage.fill(mBackground);
    CurrentX = 0;
    CurrentY = 0;
    changed(rect());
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
    QImage probe(1, 1, QImage::Format_RGB32);
    setSurfaceResolution(probe);
    mLineHeight = QFontMetrics(mGlyphs.font(), &probe).height();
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
    const int cellX = toPixel(CurrentX);
    const int cellY = toPixel(CurrentY);
    CurrentX = 0;
    CurrentY += float(mLineHeight);
    if (text.isEmpty())
        return;
    const GlyphMask &mask = mGlyphs.mask(text);
    const QRect area = mask.bounds.translated(cellX, cellY).intersected(rect());
    if (area.isEmpty())
        return;
    materialise();
    willWrite(area);
    for (const GlyphMask::Span &span : mask.spans) {
        const int y = cellY + span.y;
        if (y < area.top() || y > area.bottom())
            continue;
        const int x0 = std::max(cellX + span.x0, area.left());
        const int x1 = std::min(cellX + span.x1, area.right() + 1);
        if (x0 < x1)
            std::fill(reinterpret_cast<QRgb *>(mImage.scanLine(y)) + x0,
                      reinterpret_cast<QRgb *>(mImage.scanLine(y)) + x1, mForeground);
    }
    changed(area);
}

QRgb Canvas::pixelAt(int x, int y) const
{
    if (!mSource)
        return reinterpret_cast<const QRgb *>(mImage.constScanLine(y))[x];
    if (mStashed.contains(QPoint(x, y)))
        return mStash.pixel(x, y);
    if (mSource->rect().contains(x, y))
        return mSource->pixelAt(x, y);
    return mBackground;
}

Colour Canvas::Point(float x, float y) const
{
    const int px = toPixel(x);
    const int py = toPixel(y);
    if (px < 0 || py < 0 || px >= mSize.width() || py >= mSize.height())
        return NoColour;
    return fromRgb(pixelAt(px, py));
}

void Canvas::PaintPicture(SurfaceImage image, float x, float y)
{
    const Canvas *source = image.canvas;
    const QPoint at(toPixel(x), toPixel(y));
    const QRect area = QRect(at, source->size()).intersected(rect());
    if (area.isEmpty())
        return;
    materialise();
    willWrite(area);
    {
        QPainter painter(&mImage);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.translate(at);
        source->paint(painter, area.translated(-at));
    }
    changed(area);
}

void Canvas::Line(float x1, float y1, float x2, float y2, Colour colour, LineStyle style)
{
    if (!isColour(colour))
        return;
    const QPoint a(toPixel(x1), toPixel(y1));
    const QPoint b(toPixel(x2), toPixel(y2));
    const QRect box = QRect(a, b).normalized();
    const QRect area = box.intersected(rect());
    if (area.isEmpty())
        return;
    materialise();
    willWrite(area);
    {
        QPainter painter(&mImage);
        const QColor c = QColor::fromRgb(toRgb(colour));
        painter.setPen(c);
        switch (style) {
        case LineStyle::Line:
            painter.drawLine(a, b);
            break;
        case LineStyle::Box:
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            break;
        case LineStyle::FilledBox:
            painter.fillRect(box, c);
            break;
        }
    }
    changed(area);
}

} // namespace bf
