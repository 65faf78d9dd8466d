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

// A whole number of 1 up to most, into number.
Misuse setNumber(int &number, const QByteArray &value, int most)
{
    const std::optional<int> taken = positiveWholeNumber(value);
    if (!taken)
        return Misuse::BadNumber;
    number = *taken;
    return *taken <= most ? Misuse::None : Misuse::OutOfRange;
}

// An empty text is taken here and refused once every option is read.
Misuse setText(ParsedOptions &parsed, const QByteArray &value)
{
    parsed.options.looks.text = QString::fromUtf8(value);
    return Misuse::None;
}

Misuse setSpacing(ParsedOptions &parsed, const QByteArray &value)
{
    return setNumber(parsed.options.looks.spacing, value, std::numeric_limits<int>::max());
}

Misuse setSize(ParsedOptions &parsed, const QByteArray &value)
{
    return setNumber(parsed.options.looks.size, value, MaxSize);
}

Misuse setJobs(ParsedOptions &parsed, const QByteArray &value)
{
    return setNumber(parsed.options.jobs, value, MaxJobs);
}

// An empty path is a value left out.
Misuse setOutputDir(ParsedOptions &parsed, const QByteArray &value)
{
    parsed.options.outputDir = value;
    return value.isEmpty() ? Misuse::MissingValue : Misuse::None;
}

Misuse addList(ParsedOptions &parsed, const QByteArray &value)
{
    parsed.options.lists << value;
    return value.isEmpty() ? Misuse::MissingValue : Misuse::None;
}

Misuse setFormat(ParsedOptions &parsed, const QByteArray &value)
{
    const OutputFormat *format = formatNamed(QString::fromUtf8(value));
    if (!format)
        return Misuse::BadFormat;
    parsed.options.looks.format = format;
    return Misuse::None;
}

Misuse setBackground(ParsedOptions &parsed, const QByteArray &value)
{
    const std::optional<QRgb> colour = parseBackground(QString::fromUtf8(value));
    if (!colour)
        return Misuse::BadColour;
    parsed.options.looks.background = *colour;
    return Misuse::None;
}

// Whether it is installed is known only once the toolkit runs; an empty
// family is a value left out.
Misuse setFont(ParsedOptions &parsed, const QByteArray &value)
{
    parsed.options.looks.font = QString::fromUtf8(value);
    return value.isEmpty() ? Misuse::MissingValue : Misuse::None;
}

Misuse setScale(ParsedOptions &parsed, const QByteArray &value)
{
    const std::optional<int> scale = parseScale(QString::fromUtf8(value));
    if (!scale)
        return Misuse::BadScale;
    parsed.options.looks.scale = *scale;
    return Misuse::None;
}

Misuse setSkipExisting(ParsedOptions &parsed, const QByteArray &)
{
    parsed.options.skipExisting = true;
    return Misuse::None;
}

Misuse setNulEnded(ParsedOptions &parsed, const QByteArray &)
{
    parsed.options.nulEnded = true;
    return Misuse::None;
}

Misuse setQuiet(ParsedOptions &parsed, const QByteArray &)
{
    parsed.options.quiet = true;
    return Misuse::None;
}

Misuse askHelp(ParsedOptions &parsed, const QByteArray &)
{
    parsed.help = true;
    return Misuse::None;
}

Misuse askVersion(ParsedOptions &parsed, const QByteArray &)
{
    parsed.version = true;
    return Misuse::None;
}

} // namespace

// Every option, one row each, in the order of the help.
const BatchOption TextOption{.name = "--text", .takesValue = true, .set = setText};
const BatchOption SpacingOption{.name = "--spacing", .takesValue = true, .set = setSpacing};
const BatchOption SizeOption{.name = "--size", .takesValue = true, .set = setSize};
const BatchOption JobsOption{.name = "--jobs", .takesValue = true, .set = setJobs};
const BatchOption OutputDirOption{.name = "--output-dir", .takesValue = true, .set = setOutputDir};
const BatchOption FormatOption{.name = "--format", .takesValue = true, .set = setFormat};
const BatchOption BackgroundOption{.name = "--background", .takesValue = true, .set = setBackground};
const BatchOption FontOption{.name = "--font", .takesValue = true, .set = setFont};
const BatchOption ScaleOption{.name = "--scale", .takesValue = true, .set = setScale};
const BatchOption SkipExistingOption{.name = "--skip-existing", .set = setSkipExisting};
const BatchOption FilesFromOption{.name = "--files0-from", .takesValue = true, .set = addList};
const BatchOption NullOption{.name = "--null", .shortName = "-0", .set = setNulEnded};
const BatchOption QuietOption{.name = "--quiet", .set = setQuiet};
const BatchOption HelpOption{.name = "--help", .shortName = "-h", .set = askHelp};
const BatchOption VersionOption{.name = "--version", .shortName = "-V", .set = askVersion};

namespace {

const BatchOption *const Options[] = {
    &TextOption,      &SpacingOption,    &SizeOption,  &JobsOption,  &OutputDirOption,
    &FormatOption,    &BackgroundOption, &FontOption,  &ScaleOption, &SkipExistingOption,
    &FilesFromOption, &NullOption,       &QuietOption, &HelpOption,  &VersionOption,
};

// The option named name, by its long or its short name; nullptr for none.
const BatchOption *optionNamed(const QByteArray &name)
{
    for (const BatchOption *option : Options) {
        if (name == option->name || (option->shortName && name == option->shortName))
            return option;
    }
    return nullptr;
}

// The value of the option arguments[i]: after its '=' (at equals, when it
// has one) or the next argument, which i then moves to; nothing without one.
std::optional<QByteArray> valueOf(const QList<QByteArray> &arguments, qsizetype &i, qsizetype equals)
{
    if (equals >= 0)
        return arguments[i].mid(equals + 1);
    if (i + 1 < arguments.size())
        return arguments[++i];
    return std::nullopt;
}

// An option as given with a number: "--size=14".
QByteArray withNumber(const BatchOption &option, int number)
{
    return option.name + ('=' + QByteArray::number(number));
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
        const BatchOption *option = optionNamed(name);
        if (!option || (equals >= 0 && !option->takesValue))
            return misuse(Misuse::UnknownOption, argument);
        QByteArray value;
        if (option->takesValue) {
            const std::optional<QByteArray> given = valueOf(arguments, i, equals);
            if (!given)
                return misuse(Misuse::MissingValue, name);
            value = *given;
        }
        const Misuse wrong = option->set(parsed, value);
        if (wrong == Misuse::MissingValue)
            return misuse(wrong, name);
        if (wrong != Misuse::None)
            return misuse(wrong, name + '=' + value);
    }
    if (parsed.help || parsed.version)
        return parsed;
    if (qint64(options.looks.size) * options.looks.scale > MaxSize)
        return misuse(Misuse::PrintTooLarge, withNumber(SizeOption, options.looks.size) + ' '
                                                 + withNumber(ScaleOption, options.looks.scale));
    if (options.looks.text.isEmpty())
        return misuse(Misuse::EmptyText, {});
    if (options.looks.background == Transparent && !options.looks.format->holdsTransparency())
        return misuse(Misuse::TransparentBmp, {});
    if (options.files.isEmpty() && options.lists.isEmpty())
        return misuse(Misuse::NoFiles, {});
    return parsed;
}

} // namespace bf
