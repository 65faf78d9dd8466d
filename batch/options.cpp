#include "batch/options.h"

#include <limits>

namespace bf {

std::optional<int> positiveWholeNumber(const QByteArray &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    if (value < 1)
        return std::nullopt;
    return int(value);
}

namespace {

enum class Option {
    Text,
    Spacing,
    Size,
    Jobs,
    OutputDir,
    FilesFrom,
    Format,
    Background,
    Font,
    Scale,
    SkipExisting,
    Quiet,
    Null,
    Help,
    Version,
    Unknown
};

Option optionNamed(const QByteArray &name)
{
    if (name == "--text")
        return Option::Text;
    if (name == "--spacing")
        return Option::Spacing;
    if (name == "--size")
        return Option::Size;
    if (name == "--jobs")
        return Option::Jobs;
    if (name == "--output-dir")
        return Option::OutputDir;
    if (name == "--files0-from")
        return Option::FilesFrom;
    if (name == "--format")
        return Option::Format;
    if (name == "--background")
        return Option::Background;
    if (name == "--font")
        return Option::Font;
    if (name == "--scale")
        return Option::Scale;
    if (name == "--skip-existing")
        return Option::SkipExisting;
    if (name == "--quiet")
        return Option::Quiet;
    if (name == "--null" || name == "-0")
        return Option::Null;
    if (name == "--help" || name == "-h")
        return Option::Help;
    if (name == "--version" || name == "-V")
        return Option::Version;
    return Option::Unknown;
}

bool takesValue(Option option)
{
    return option != Option::SkipExisting && option != Option::Quiet && option != Option::Null
           && option != Option::Help && option != Option::Version && option != Option::Unknown;
}

// Sets one of the options of the result's looks beyond the window's three;
// the misuse when the value is not one the option takes.
Misuse setLook(Looks &looks, Option option, const QByteArray &value)
{
    const QString text = QString::fromUtf8(value);
    switch (option) {
    case Option::Format:
        if (const OutputFormat *format = formatNamed(text)) {
            looks.format = format;
            return Misuse::None;
        }
        return Misuse::BadFormat;
    case Option::Background:
        if (const std::optional<QRgb> colour = parseBackground(text)) {
            looks.background = *colour;
            return Misuse::None;
        }
        return Misuse::BadColour;
    case Option::Font:
        // Whether it is installed is known only once the toolkit runs; an
        // empty family is a value left out.
        looks.font = text;
        return text.isEmpty() ? Misuse::MissingValue : Misuse::None;
    case Option::Scale:
        if (const std::optional<int> scale = parseScale(text)) {
            looks.scale = *scale;
            return Misuse::None;
        }
        return Misuse::BadScale;
    default: return Misuse::BadNumber;
    }
}

bool isLook(Option option)
{
    return option == Option::Format || option == Option::Background || option == Option::Font
           || option == Option::Scale;
}

// Sets a valued option; false when the value is not one the option takes (an
// empty text is taken here and refused once every option is read).
bool setValue(BatchOptions &options, Option option, const QByteArray &value)
{
    if (option == Option::Text) {
        options.looks.text = QString::fromUtf8(value);
        return true;
    }
    if (option == Option::OutputDir) {
        options.outputDir = value;
        return !value.isEmpty();
    }
    if (option == Option::FilesFrom) {
        options.lists << value;
        return !value.isEmpty();
    }
    const std::optional<int> number = positiveWholeNumber(value);
    if (!number)
        return false;
    (option == Option::Spacing ? options.looks.spacing
     : option == Option::Size  ? options.looks.size
                               : options.jobs) = *number;
    return true;
}

// Whether a number taken is within its option's bounds.
bool withinBounds(const BatchOptions &options, Option option)
{
    if (option == Option::Size)
        return options.looks.size <= MaxSize;
    if (option == Option::Jobs)
        return options.jobs <= MaxJobs;
    return true;
}

ParsedOptions misuse(Misuse what, const QByteArray &argument)
{
    ParsedOptions parsed;
    parsed.misuse = what;
    parsed.argument = argument;
    return parsed;
}

} // namespace

ParsedOptions parseBatchOptions(const QList<QByteArray> &arguments)
{
    ParsedOptions parsed;
    BatchOptions &options = parsed.options;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        if (optionsEnd || !argument.startsWith('-') || argument == "-") {
            options.files << argument;
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        const qsizetype equals = argument.indexOf('=');
        const QByteArray name = equals < 0 ? argument : argument.left(equals);
        const Option option = optionNamed(name);
        if (option == Option::Unknown || (equals >= 0 && !takesValue(option)))
            return misuse(Misuse::UnknownOption, argument);
        if (!takesValue(option)) {
            options.skipExisting |= option == Option::SkipExisting;
            options.quiet |= option == Option::Quiet;
            options.nulEnded |= option == Option::Null;
            parsed.help |= option == Option::Help;
            parsed.version |= option == Option::Version;
            continue;
        }
        QByteArray value;
        if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            return misuse(Misuse::MissingValue, name);
        }
        if (isLook(option)) {
            const Misuse wrong = setLook(options.looks, option, value);
            if (wrong == Misuse::MissingValue)
                return misuse(wrong, name);
            if (wrong != Misuse::None)
                return misuse(wrong, name + '=' + value);
            continue;
        }
        if (!setValue(options, option, value)) {
            const bool path = option == Option::OutputDir || option == Option::FilesFrom;
            return misuse(path ? Misuse::MissingValue : Misuse::BadNumber, path ? name : name + '=' + value);
        }
        if (!withinBounds(options, option))
            return misuse(Misuse::OutOfRange, name + '=' + value);
    }
    if (parsed.help || parsed.version)
        return parsed;
    if (qint64(options.looks.size) * options.looks.scale > MaxSize)
        return misuse(Misuse::PrintTooLarge, "--size=" + QByteArray::number(options.looks.size)
                                                 + " --scale=" + QByteArray::number(options.looks.scale));
    if (options.looks.text.isEmpty())
        return misuse(Misuse::EmptyText, {});
    if (options.looks.background == Transparent && !options.looks.format->holdsTransparency())
        return misuse(Misuse::TransparentBmp, {});
    if (options.files.isEmpty() && options.lists.isEmpty())
        return misuse(Misuse::NoFiles, {});
    return parsed;
}

} // namespace bf
