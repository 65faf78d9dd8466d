#pragma once

#include "batch/settings.h"

#include <QByteArray>
#include <QList>

namespace bf {

// What is wrong with a command line.
enum class Misuse {
    None,
    UnknownOption, // argument: the option
    MissingValue,  // argument: the option
    BadNumber,     // argument: the option and its value
    EmptyText,
    NoFiles,
    BadFormat,          // argument: the option and its value
    BadColour,          // argument: the option and its value
    TransparentBmp,     // --background=transparent with the BMP format
    UnknownFont,        // argument: the family
    BadScale,           // argument: the option and its value
    OutOfRange,         // argument: the option and its value (--size, --jobs)
    PrintTooLarge,      // argument: the size and the scale as given
    GlyphsBeyondMemory, // argument: the MiB the glyphs need
};

// The largest --size, and the largest size times scale: characters larger
// than this cannot be measured by the font engine.
inline constexpr int MaxSize = 10000;
// The largest --jobs.
inline constexpr int MaxJobs = 1024;

struct ParsedOptions
{
    BatchOptions options;
    bool help = false;
    bool version = false;
    Misuse misuse = Misuse::None;
    QByteArray argument; // what the misuse is about
};

// Reads the arguments that follow --batch. Options take their value as
// --name=VALUE or as the next argument; "--" ends the options; the short
// options are -0, -h and -V, any other is unknown; "-" alone is a name.
ParsedOptions parseBatchOptions(const QList<QByteArray> &arguments);

// A whole number of 1 or more written in decimal digits alone; nothing for
// anything else, a number that does not fit in an int included.
std::optional<int> positiveWholeNumber(const QByteArray &text);

} // namespace bf
