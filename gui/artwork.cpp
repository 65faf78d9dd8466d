#include "gui/artwork.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <system_error>

namespace bf {

namespace {

QString scaledName(const QString &resource, int scale)
{
    if (scale == 1)
        return resource;
    QString name = resource;
    return name.insert(name.lastIndexOf(u'.'), QStringLiteral("@%1x").arg(scale));
}

// The scale pixmapFor() picks at ratio when every scale exists.
int likelyScale(qreal ratio, int finest)
{
    return std::clamp(int(std::ceil(ratio)), 1, finest);
}

} // namespace

Artwork::Artwork(const QString &resource, QWidget *parent) : QLabel(parent), mResource(resource)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Images, unlike pixmaps, may be decoded on any thread.
    mDecodingScale = likelyScale(devicePixelRatioF(), int(mScales.size()));
    try {
        mDecoding = std::async(std::launch::async,
                               [name = scaledName(resource, mDecodingScale)] { return QImage(name); });
    } catch (const std::system_error &) {
        // decoded at the first paint instead
    }
}

const QPixmap &Artwork::atScale(int scale) const
{
    std::optional<QPixmap> &pixmap = mScales[std::size_t(scale - 1)];
    if (!pixmap) {
        if (scale == mDecodingScale && mDecoding.valid())
            pixmap.emplace(QPixmap::fromImage(mDecoding.get()));
        else
            pixmap.emplace(scaledName(mResource, scale));
        pixmap->setDevicePixelRatio(scale);
    }
    return *pixmap;
}

const QPixmap &Artwork::pixmapFor(qreal ratio) const
{
    const int finest = int(mScales.size());
    for (int scale = 1; scale <= finest; ++scale) {
        if (scale >= ratio && !atScale(scale).isNull())
            return atScale(scale);
    }
    for (int scale = finest; scale > 1; --scale) {
        if (!atScale(scale).isNull())
            return atScale(scale);
    }
    return atScale(1);
}

void Artwork::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The scale from here to the pixels painted: the screen's ratio, or that
    // of a picture the window is rendered into.
    const QPixmap &pixmap = pixmapFor(painter.deviceTransform().m11());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), pixmap, QRectF(pixmap.rect()));
}

} // namespace bf
