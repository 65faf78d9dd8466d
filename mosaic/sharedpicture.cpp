/*
 * Shares one canvas's image with others by copying on write: before the source changes an area, a
 * viewer that is not following saves the old pixels there, and drawing lays those pieces over the
 * live source. show() links a viewer and enters it in the source's list; unlink() undoes both. The
 * source walks that list around its writes, so a write made without keeping first alters what such
 * viewers show.
 */
#include "mosaic/sharedpicture.h"

#include <QPainter>
#include <QRegion>
#include <algorithm>

namespace bf {

PictureLink::PictureLink(const QImage &source, QSize size, QRgb background)
    : mSource(&source), mSize(size), mBackground(background)
{
}

// Called before every print on the source, so it copies scanlines rather
// than opening a painter.
bool PictureLink::keep(const QRect &area)
{
    const QRect shown = area.intersected(rect());
    if (shown.isEmpty())
        return true;
    // What is already kept must not be copied again, since the source may hold newer pixels there.
    // With x 0 to 9 kept, a write to x 5 to 14 copies only 10 to 14.
    QRegion missing;
    if (!mKeptRects.empty()) {
        for (const QRect &kept : mKeptRects) {
            if (kept.contains(shown))
                return true;
        }
        missing = QRegion(shown);
        for (const QRect &kept : mKeptRects)
            missing -= kept;
        if (missing.isEmpty())
            return true;
    }
    // Made at the first write that needs it and reused after takeKept(), which drops only the
    // rectangles. Outside mKeptRects its pixels mean nothing.
    if (mKept.size() != mSize) {
        mKept = QImage(mSize, QImage::Format_RGB32);
        if (mKept.isNull())
            return false;
    }
    if (mKeptRects.empty())
        copyToKept(shown);
    else
        for (const QRect &r : missing)
            copyToKept(r);
    return true;
}

void PictureLink::copyToKept(const QRect &r)
{
    const QImage &from = *mSource;
    const QRect sourceRect = from.rect();
    // Taken once: bits() checks for sharing.
    uchar *const kept = mKept.bits();
    const qsizetype keptStride = mKept.bytesPerLine();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        QRgb *to = reinterpret_cast<QRgb *>(kept + qsizetype(y) * keptStride);
        // Beyond the source's edge there is nothing to copy, so the row starts as background.
        // right() is the last column inside, hence the + 1.
        std::fill(to + r.left(), to + r.right() + 1, mBackground);
        const QRect row = QRect(r.left(), y, r.width(), 1).intersected(sourceRect);
        if (!row.isEmpty()) {
            const QRgb *line = reinterpret_cast<const QRgb *>(from.constScanLine(y));
            std::copy(line + row.left(), line + row.right() + 1, to + row.left());
        }
    }
    mKeptRects.push_back(r);
}

QRect PictureLink::takeKept()
{
    QRect box;
    for (const QRect &r : mKeptRects)
        box |= r;
    mKeptRects.clear();
    return box;
}

void PictureLink::paint(QPainter &painter, const QRect &area) const
{
    const QRect shown = area.intersected(rect());
    const QRect sourceRect = mSource->rect();
    for (const QRect &r : QRegion(shown) - QRegion(sourceRect))
        painter.fillRect(r, QColor::fromRgb(mBackground));
    const QRect fromSource = shown.intersected(sourceRect);
    if (!fromSource.isEmpty())
        painter.drawImage(fromSource.topLeft(), *mSource, fromSource);
    // Kept pieces go last, over the source's newer pixels.
    for (const QRect &kept : mKeptRects) {
        const QRect r = kept.intersected(shown);
        if (!r.isEmpty())
            painter.drawImage(r.topLeft(), mKept, r);
    }
}

QRgb PictureLink::pixel(int x, int y) const
{
    for (const QRect &kept : mKeptRects) {
        if (kept.contains(x, y))
            return mKept.pixel(x, y);
    }
    if (mSource->rect().contains(x, y))
        return mSource->pixel(x, y);
    return mBackground;
}

void ShownPicture::show(Viewers &source, const QImage &pixels, QSize size, QRgb background)
{
    unlink();
    mSource = &source;
    mLink.emplace(pixels, size, background);
    // Set before add(), which works out the source's viewed box from it.
    mRect = QRect(QPoint(), size);
    source.add(this);
}

void ShownPicture::unlink()
{
    if (!mSource)
        return;
    // The source's Viewers must still exist here.
    mSource->remove(this);
    mSource = nullptr;
    mLink.reset();
    mFollowing = false;
}

void Viewers::keepLinked(const QRect &area) const
{
    for (ShownPicture *viewer : mViewers) {
        if (!viewer->mFollowing)
            viewer->keep(area);
    }
}

void Viewers::tellFollowers(const QRect &area) const
{
    for (const ShownPicture *viewer : mViewers) {
        if (viewer->mFollowing)
            viewer->tell(area);
    }
}

// Each takes its own pixels and unlinks itself, so the list changes as it
// is walked: a copy is walked.
void Viewers::letGo()
{
    for (ShownPicture *viewer : std::vector<ShownPicture *>(mViewers))
        viewer->mTakeOwnPixels();
}

void Viewers::add(ShownPicture *viewer)
{
    mViewers.push_back(viewer);
    viewersChanged();
}

void Viewers::remove(ShownPicture *viewer)
{
    mViewers.erase(std::remove(mViewers.begin(), mViewers.end(), viewer), mViewers.end());
    viewersChanged();
}

void Viewers::viewersChanged()
{
    // Built afresh, as a union cannot shrink when a viewer leaves. The box may cover places no
    // viewer shows: sizes 100x10 and 10x100 give 100x100, so a write at (50, 50) passes
    // showPartOf() though neither shows it.
    mViewedBox = QRect();
    for (const ShownPicture *viewer : mViewers)
        mViewedBox |= viewer->mRect;
}

} // namespace bf
