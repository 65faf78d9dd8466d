#pragma once

#include "batch/settings.h"

#include <QByteArray>
#include <QList>
#include <span>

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

// A text of the batch's help, in each of its languages.
struct HelpText
{
    const char16_t *english = nullptr;
    const char16_t *japanese = nullptr;
};

// One option of the batch's command line: the names it is given by, what
// reading it does, and its entry in the help.
struct BatchOption
{
    const char *name;                // "--spacing"
    const char *shortName = nullptr; // "-0"; nullptr for none
    bool takesValue = false;
    // Takes the option into parsed, with its value when it takes one: what
    // is wrong with the value, or Misuse::None.
    Misuse (*set)(ParsedOptions &parsed, const QByteArray &value);
    HelpText value = {}; // the value's name, as the help writes it after '=': "N"
    HelpText help;       // what it does; a line break where the help's line wraps
};

// Every option, in the order the help lists them.
std::span<const BatchOption *const> batchOptions();

// The options the batch's other texts name.
extern const BatchOption TextOption;
extern const BatchOption JobsOption;
extern const BatchOption FormatOption;
extern const BatchOption HelpOption;

// Reads the arguments that follow --batch, by the table of options. Options
// take their value as --name=VALUE or as the next argument; "--" ends the
// options; a short option not in the table is unknown; "-" alone is a name.
ParsedOptions parseBatchOptions(const QList<QByteArray> &arguments);

// A whole number of 1 or more written in decimal digits alone; nothing for
// anything else, a number that does not fit in an int included.
std::optional<int> positiveWholeNumber(const QByteArray &text);

} // namespace bf
