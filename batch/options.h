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
    BadFormat,      // argument: the option and its value
    BadColour,      // argument: the option and its value
    TransparentBmp, // --background=transparent with the BMP format
    UnknownFont,    // argument: the family
    BadScale,       // argument: the option and its value
};

struct ParsedOptions
{
    BatchOptions options;
    bool help = false;
    Misuse misuse = Misuse::None;
    QByteArray argument; // what the misuse is about
};

// Reads the arguments that follow --batch. Options take their value as
// --name=VALUE or as the next argument; "--" ends the options.
ParsedOptions parseBatchOptions(const QList<QByteArray> &arguments);

// A whole number of 1 or more written in decimal digits alone; nothing for
// anything else, a number that does not fit in an int included.
std::optional<int> positiveWholeNumber(const QByteArray &text);

} // namespace bf
