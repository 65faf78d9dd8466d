#include "gui/bubble.h"

#include <QPainter>
#include <QTextLayout>

namespace bf {

Bubble::Bubble(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Bubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(QColor::fromRgb(Fill));
    const int radius = std::min(width(), height()) / 6;
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

namespace {

// Below this a message is not readable anyway.
constexpr double SmallestPoints = 5;

struct Laidout
{
    QStringList lines;
    QList<qreal> tops;
    qreal height = 0;
};

// Lays text out in width: its own line breaks (CR LF) first, then between
// words, then between any two characters where a word is wider than width.
Laidout layOut(const QString &text, const QFont &font, qreal width)
{
    Laidout result;
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QString plain = text;
    plain.remove(u'\r');
    for (const QString &paragraph : plain.split(u'\n')) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            result.lines << paragraph.mid(line.textStart(), line.textLength());
            result.tops << result.height;
            result.height += line.height();
        }
        layout.endLayout();
    }
    return result;
}

} // namespace

MessageLabel::MessageLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
}

QFont MessageLabel::fittedFont() const
{
    QFont fitted = font();
    for (double points = font().pointSizeF(); points > SmallestPoints; points -= 0.5) {
        fitted.setPointSizeF(points);
        if (layOut(text(), fitted, width()).height <= height())
            return fitted;
    }
    fitted.setPointSizeF(SmallestPoints);
    return fitted;
}

QStringList MessageLabel::shownLines() const
{
    return layOut(text(), fittedFont(), width()).lines;
}

void MessageLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFont fitted = fittedFont();
    const Laidout laidout = layOut(text(), fitted, width());
    const qreal ascent = QFontMetricsF(fitted).ascent();
    painter.setFont(fitted);
    painter.setPen(palette().color(QPalette::WindowText));
    for (qsizetype i = 0; i < laidout.lines.size(); ++i)
        painter.drawText(QPointF(0, laidout.tops[i] + ascent), laidout.lines[i]);
}

} // namespace bf
