#pragma once

#include <QRgb>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace bf {

// The rules of the run's walk over a source, stated once for its two
// drivers: the window's walk a point at a time (MosaicWalk), and the visitor
// that draws the batch's bands and lists an SVG's characters, which takes
// each axis's values once and may begin at any row.
//
// The grid: along each axis the values start at 1 and are tested before they
// advance by the spacing; a point follows while the value before it lies
// below the axis's length. So the first point is (1 + s, 1 + s), and the last
// point of a row and the whole last row lie at or beyond the edge: they print
// outside, where little or nothing shows, and still take their turn in the
// character cycle.
//
// The character cycle: positions 0, 1, ..., the text's length, 0, ...; the
// first slot is empty, so position 0 prints nothing, the walk's first point
// among them.
//
// The colour: a point takes the source's colour at its pixel; a point outside
// the source has none and keeps the colour before it, the pen's before the
// walk's first point.
class GridWalk
{
public:
    // The value each axis starts from.
    static constexpr double Start = 1;

    // spacing is at least 1 (a whole number for values()); textLength is the
    // number of characters the cycle prints.
    GridWalk(double spacing, qsizetype textLength) : mSpacing(spacing), mSlots(textLength + 1) {}

    // Whether another point follows value on an axis of length.
    static bool pointFollows(double value, int length) { return value < length; }
    // The value of the point that follows value.
    double next(double value) const { return value + mSpacing; }
    // The values of the points along an axis of length, in order; one past an
    // int's range is its end.
    std::vector<int> values(int length) const;

    // Whether the character at a position prints.
    static bool prints(qsizetype charPos) { return charPos > 0; }
    // The position of the point after one at charPos.
    qsizetype nextCharPos(qsizetype charPos) const
    {
        ++charPos;
        return charPos == mSlots ? 0 : charPos;
    }
    // The position of the point that lies count points after the walk's first.
    qsizetype charPosAfter(qint64 count) const { return qsizetype(count % mSlots); }

    // A point's colour: the source's there (sourceColour, nothing outside the
    // source), or else the colour before it.
    static QRgb pointColour(std::optional<QRgb> sourceColour, QRgb before)
    {
        return sourceColour.value_or(before);
    }

private:
    double mSpacing;
    qsizetype mSlots; // the text's characters and the empty slot
};

} // namespace bf
