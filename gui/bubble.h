#pragma once

#include "gui/frame.h"
#include "gui/rules/messages.h"

#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class QTextLayout;

namespace bf {

// The speech bubble: a filled, opaque rounded rectangle with a thin outline.
class Bubble : public QWidget
{
public:
    explicit Bubble(QWidget *parent);

    static constexpr QRgb Fill = 0xFFFFC0C0; // red 255, green 192, blue 192
    // The message text on the fixed fill: dark whatever the theme, as under
    // the default light palette.
    static constexpr QRgb Ink = 0xFF000000;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The message inside the bubble. Every character stays visible: lines break
// between words where they can and between any two characters where a word
// (a long path) is wider than the label, and a message too long for the
// label at its font is drawn smaller until it fits.
class MessageLabel : public QLabel
{
public:
    MessageLabel(const QString &text, QWidget *parent);

    // Shows a new message and announces it to screen readers as told; the
    // same message again is announced again.
    void showMessage(const QString &text, Announcement announcement);
    // A complaint is an alert to screen readers, any other message a notification.
    bool isComplaint() const { return mComplaint; }

    // The text changes at once, the label is drawn at most once a frame.
    FramePace &pace() { return mPace; }

    // The font the text is drawn in, and its lines as they are drawn, each
    // with the top of its line box.
    QFont fittedFont() const;
    QStringList shownLines() const;
    QList<qreal> lineTops() const;

    // The text as it is drawn: its font and its lines from the top, shaped
    // once in their paragraphs' layouts.
    struct Laidout
    {
        QFont font;
        QStringList lines;
        QList<qreal> tops;
        qreal height = 0;
        qreal width = -1; // laid out in
        std::vector<std::shared_ptr<QTextLayout>> paragraphs;
        QList<std::pair<int, int>> placeOfLine; // paragraph, line in it
    };

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Laid out once a message (and again only when the font or size changes).
    const Laidout &laidOut() const;

    bool mComplaint = false;
    FramePace mPace;
    mutable Laidout mLaidOut;
    mutable QString mLaidOutText;
    mutable QSize mLaidOutSize; // invalid until the first layout: no widget has that size
    mutable QFont mLaidOutFont;
};

} // namespace bf
