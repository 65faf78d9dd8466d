#pragma once

#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>
#include <vector>

namespace bf {

// The pixels that drawText sets for one text, without antialiasing, as runs
// relative to the top-left of its character cell.
struct GlyphMask
{
    struct Span
    {
        int y, x0, x1; // x1 exclusive
    };
    std::vector<Span> spans;
    QRect bounds; // of all spans; empty when nothing is drawn
};

// Renders each text once per font and keeps its mask, so that printing it
// again costs only its own pixels.
class GlyphCache
{
public:
    void setFont(const QFont &font);
    const QFont &font() const { return mFont; }
    const GlyphMask &mask(const QString &text);

private:
    GlyphMask render(const QString &text) const;

    QFont mFont;
    QHash<QString, GlyphMask> mMasks;
};

} // namespace bf
