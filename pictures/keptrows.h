#pragma once

// Which rows of a picture a decode keeps. Pure C++, as the BMP decoder that
// takes it is.

#include <algorithm>
#include <cstdint>

namespace bf {

// The rows first, first + step, first + 2 step, ... of a picture, top row 0:
// a decode that keeps them holds those rows alone, in that order. Every row
// by default.
struct KeptRows
{
    std::int64_t first = 0;
    std::int64_t step = 1; // at least 1

    // How many rows of a picture of height are kept.
    std::int64_t count(std::int64_t height) const
    {
        return height > first ? (height - 1 - first) / step + 1 : 0;
    }
    // The rows a picture of height is held in: those kept, and at least
    // one, so that a picture of which no row is kept still has pixels.
    std::int64_t heldRows(std::int64_t height) const { return std::max<std::int64_t>(count(height), 1); }
    bool keeps(std::int64_t y) const { return y >= first && (y - first) % step == 0; }
    // Where a kept row is held.
    std::int64_t indexOf(std::int64_t y) const { return (y - first) / step; }
    // The kept row held at index.
    std::int64_t rowAt(std::int64_t index) const { return first + index * step; }
    bool keepsAll() const { return first == 0 && step == 1; }
};

} // namespace bf
