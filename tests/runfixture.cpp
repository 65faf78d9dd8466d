/*
 * Builds both ends of a mosaic run's check: a source picture whose colours tell its pixels' places
 * apart, the drop that hands it to the window, and a slow, direct drawing of the result.
 */
#include "runfixture.h"

#include "core/fonts.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace runfixture {

QImage colourCoded(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // Red and green repeat every 256 pixels, so blue tells the 256-pixel tiles apart: (300, 10)
    // gives red 44, green 10 and blue 56.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256 * 16 + y / 256 + 40) % 256));
    return image;
}

void dropFile(bf::Form1 &form, const QString &path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.Picture1[0], &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.Picture1[0], &drop);
}

QImage expectedMosaic(const QImage &source, const QString &text, int spacing, double points,
                      qsizetype pointCount)
{
    QImage out(source.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    bf::setSurfaceResolution(out);
    QPainter painter(&out);
    painter.setFont(bf::surfaceFont(bf::gothicFont(points)));
    const int ascent = painter.fontMetrics().ascent();
    const QRect inside = source.rect();
    qsizetype n = 0;
    for (int rowBefore = 1; rowBefore < source.height(); rowBefore += spacing) {
        const int y = rowBefore + spacing;
        for (int columnBefore = 1; columnBefore < source.width(); columnBefore += spacing) {
            const int x = columnBefore + spacing;
            // n counts up from 0, so a negative pointCount never matches and the whole grid is
            // drawn.
            if (n == pointCount)
                return out;
            // Position 0 prints nothing: with the text "ab" the points go blank, a, b, blank and
            // so on.
            const qsizetype position = n++ % (text.size() + 1);
            if (position == 0 || !inside.contains(x, y))
                continue; // no character, or one that lies wholly outside the canvas
            painter.setPen(QColor::fromRgb(source.pixel(x, y)));
            painter.drawText(x, y + ascent, text.mid(position - 1, 1));
        }
    }
    return out;
}

} // namespace runfixture
