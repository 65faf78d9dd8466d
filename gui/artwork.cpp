#include "gui/artwork.h"

#include <QPainter>

namespace bf {

namespace {

QString scaledName(const QString &resource, int scale)
{
    if (scale == 1)
        return resource;
    QString name = resource;
    return name.insert(name.lastIndexOf(u'.'), QStringLiteral("@%1x").arg(scale));
}

} // namespace

Artwork::Artwork(const QString &resource, QWidget *parent) : QLabel(parent)
{
    for (int scale = 1; scale <= int(mScales.size()); ++scale) {
        QPixmap &pixmap = mScales[std::size_t(scale - 1)];
        pixmap.load(scaledName(resource, scale));
        pixmap.setDevicePixelRatio(scale);
    }
    setPixmap(mScales[0]);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

const QPixmap &Artwork::pixmapFor(qreal ratio) const
{
    for (const QPixmap &pixmap : mScales) {
        if (!pixmap.isNull() && pixmap.devicePixelRatio() >= ratio)
            return pixmap;
    }
    for (auto it = mScales.rbegin(); it != mScales.rend(); ++it) {
        if (!it->isNull())
            return *it;
    }
    return mScales[0];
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
