#include "gui/bubble.h"

#include <QAccessible>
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

using Laidout = MessageLabel::Laidout;

// A paragraph laid out in width: between words, then between any two
// characters where a word is wider than width.
std::shared_ptr<QTextLayout> paragraphLayout(const QString &paragraph, const QFont &font, qreal width)
{
    auto layout = std::make_shared<QTextLayout>(paragraph, font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine())
        line.setLineWidth(width);
    layout->endLayout();
    return layout;
}

// Lays text out in width, paragraph by paragraph at its own line breaks (CR
// LF). A paragraph that earlier laid out in the same font and width is
// taken from it: the run's progress changes only its first line at every
// row, and laying a paragraph out shapes it.
Laidout layOut(const QString &text, const QFont &font, qreal width, const Laidout &earlier)
{
    Laidout result;
    result.font = font;
    result.width = width;
    const bool alike = earlier.width == width && earlier.font == font;
    QString plain = text;
    plain.remove(u'\r');
    for (const QString &paragraph : plain.split(u'\n')) {
        std::shared_ptr<QTextLayout> layout;
        for (const std::shared_ptr<QTextLayout> &known : earlier.paragraphs) {
            if (alike && known->text() == paragraph)
                layout = known;
        }
        if (!layout)
            layout = paragraphLayout(paragraph, font, width);
        for (int n = 0; n < layout->lineCount(); ++n) {
            const QTextLine line = layout->lineAt(n);
            result.lines << paragraph.mid(line.textStart(), line.textLength());
            result.tops << result.height;
            result.placeOfLine << std::pair(int(result.paragraphs.size()), n);
            result.height += line.height();
        }
        result.paragraphs.push_back(std::move(layout));
    }
    return result;
}

// The text laid out at the label's font, or smaller until it fits its height.
Laidout fitted(const QLabel &label, const Laidout &earlier)
{
    QFont font = label.font();
    for (double points = font.pointSizeF(); points > SmallestPoints; points -= 0.5) {
        font.setPointSizeF(points);
        Laidout laidout = layOut(label.text(), font, label.width(), earlier);
        if (laidout.height <= label.height())
            return laidout;
    }
    font.setPointSizeF(SmallestPoints);
    return layOut(label.text(), font, label.width(), earlier);
}

} // namespace

// The text is set here, not by QLabel's constructor: setting it makes the
// label's accessible interface, which must be made for a MessageLabel. A
// run shows a message a row, hundreds a second: the text, and with it what a
// screen reader reads, changes at once; the label is drawn at most once a
// frame, the newest message at the frame's end.
MessageLabel::MessageLabel(const QString &text, QWidget *parent)
    : QLabel(parent), mPace(
                          this, [this] { setUpdatesEnabled(false); }, [this] { setUpdatesEnabled(true); })
{
    // With a name of its own a label tells no change of name when its text
    // changes; showMessage tells the ones a screen reader is to hear. Its
    // accessible name is still its text (gui/accessibility.cpp).
    setAccessibleName(QStringLiteral("message"));
    setText(text);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
}

void MessageLabel::showMessage(const QString &text, Announcement announcement)
{
    mComplaint = announcement == Announcement::Alert;
    mPace.changed(); // first: a held label does not draw the new text
    setText(text);
    // The progress, a new text at every row, tells nothing: dozens of changes
    // a second flood a screen reader, which then drops what comes next, the
    // message that the picture was saved among them.
    if (announcement == Announcement::None)
        return;
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    // A notification is read out when it is shown, whatever has the focus; a
    // change of name alone is read only on the focused control.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    if (announcement == Announcement::Alert) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

const Laidout &MessageLabel::laidOut() const
{
    if (mLaidOutText != text() || mLaidOutSize != size() || mLaidOutFont != font()) {
        mLaidOut = fitted(*this, mLaidOut);
        mLaidOutText = text();
        mLaidOutSize = size();
        mLaidOutFont = font();
    }
    return mLaidOut;
}

QFont MessageLabel::fittedFont() const
{
    return laidOut().font;
}

QStringList MessageLabel::shownLines() const
{
    return laidOut().lines;
}

QList<qreal> MessageLabel::lineTops() const
{
    return laidOut().tops;
}

void MessageLabel::paintEvent(QPaintEvent *)
{
    mPace.shown();
    QPainter painter(this);
    const Laidout &laidout = laidOut();
    const qreal ascent = QFontMetricsF(laidout.font).ascent();
    painter.setFont(laidout.font);
    painter.setPen(palette().color(QPalette::WindowText));
    // Each line drawn from its layout, shaped already, with its baseline at
    // the font's ascent below its top.
    for (qsizetype i = 0; i < laidout.lines.size(); ++i) {
        const auto [paragraph, number] = laidout.placeOfLine[i];
        const QTextLine line = laidout.paragraphs[std::size_t(paragraph)]->lineAt(number);
        line.draw(&painter, QPointF(-line.x(), laidout.tops[i] + ascent - line.ascent() - line.y()));
    }
}

} // namespace bf
