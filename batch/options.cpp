/*
 * Turns the arguments of a batch into a ParsedOptions, or into the first misuse met. Each option
 * is one row that pairs its names and help with a setter, and the parser looks the row up, finds
 * the value and lets the setter store it or refuse it. Setters judge one value alone; rules that
 * join several options wait until every argument is read, since options may come in any order.
 * Nothing here prints or exits: the caller acts on the help, version and misuse it gets back.
 */
#include "batch/options.h"

#include <limits>

namespace bf {

// Takes bare ASCII digits only, so "+5", " 5", "1.5" and "-1" give nothing, while "007" gives 7.
std::optional<int> positiveWholeNumber(const QByteArray &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // The limit is checked after every digit, so value is at most INT_MAX before the next one
        // and ten times that fits easily in 64 bits: a text of any length is refused before it can
        // overflow. "2147483647" passes; "2147483648" is refused at its last digit.
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    // Reached by zero alone, in any number of digits ("0", "000").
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
    // Stored even when it is above most; that does no harm as the parser drops the whole set of
    // options on a misuse. Against a most of 10000, "10001" is OutOfRange, but "99999999999" does
    // not fit in an int and is BadNumber.
    number = *taken;
    return *taken <= most ? Misuse::None : Misuse::OutOfRange;
}

// An empty text is taken here and refused once every option is read.
Misuse setText(ParsedOptions &parsed, const QByteArray &value)
{
    parsed.options.looks.text = QString::fromUtf8(value);
    return Misuse::None;
}

// The bound is the largest int, which positiveWholeNumber keeps to already, so spacing is refused
// only as a BadNumber.
Misuse setSpacing(ParsedOptions &parsed, const QByteArray &value)
{
    return setNumber(parsed.options.looks.spacing, value, std::numeric_limits<int>::max());
}

// Bounds the size alone; its product with the scale is checked once both are known.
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

// Adds to the lists where the other setters replace, so a repeated option keeps every list, in the
// order given.
Misuse addList(ParsedOptions &parsed, const QByteArray &value)
{
    parsed.options.lists << value;
    return value.isEmpty() ? Misuse::MissingValue : Misuse::None;
}

// An unknown name leaves the format as it was, so a null pointer is never stored. The pointer is
// to one of the static format objects and is not owned.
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

// Only noted here: parsing goes on, so a misuse later on the command line still wins over the
// help.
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

// Every option, one row each: its names, how it is read, and its entry in
// the help, whose value's name and description each language has its own.
// A line break in a description is where the help's line wraps.
const BatchOption TextOption{
    .name = "--text",
    .takesValue = true,
    .set = setText,
    .value = {u"TEXT", u"テキスト"},
    .help = {u"the characters to print (default: Fernquill)", u"並べる文字（既定: Fernquill）"},
};
const BatchOption SpacingOption{
    .name = "--spacing",
    .takesValue = true,
    .set = setSpacing,
    .value = {u"N", u"N"},
    .help = {u"pixels from one character to the next, 1 or more (default: 10)",
             u"文字の間隔、ピクセル、1 以上（既定: 10）"},
};
// The range in both help texts is written by hand: a change of MaxSize must be carried over to
// them, and to the limit the scale's help gives.
const BatchOption SizeOption{
    .name = "--size",
    .takesValue = true,
    .set = setSize,
    .value = {u"N", u"N"},
    .help = {u"size of a character in points, 1 to 10000 (default: 14)",
             u"文字の大きさ、ポイント、1 から 10000 まで（既定: 14）"},
};
const BatchOption JobsOption{
    .name = "--jobs",
    .takesValue = true,
    .set = setJobs,
    .value = {u"N", u"N"},
    .help = {u"threads that draw, pictures and bands together, 1 to 1024\n"
             u"(default: the processors this process may run on)",
             u"描くスレッドの数、画像と帯を合わせて、1 から 1024 まで\n"
             u"（既定: このプロセスが使えるプロセッサの数）"},
};
const BatchOption OutputDirOption{
    .name = "--output-dir",
    .takesValue = true,
    .set = setOutputDir,
    .value = {u"DIR", u"DIR"},
    .help = {u"save the results in DIR (created when missing)", u"結果を DIR に保存する（なければ作る）"},
};
const BatchOption FormatOption{
    .name = "--format",
    .takesValue = true,
    .set = setFormat,
    .value = {u"FORMAT", u"形式"},
    .help = {u"the result's format: bmp (default), png, or svg (text as text)",
             u"結果の形式: bmp（既定）、png、svg（文字は文字のまま）"},
};
const BatchOption BackgroundOption{
    .name = "--background",
    .takesValue = true,
    .set = setBackground,
    .value = {u"COLOUR", u"色"},
    .help = {u"the background: #rrggbb or a colour name (default: white);\n"
             u"transparent too for png and svg",
             u"背景の色: #rrggbb か色の名前（既定: white）、\n"
             u"png と svg では transparent（透明）も"},
};
const BatchOption FontOption{
    .name = "--font",
    .takesValue = true,
    .set = setFont,
    .value = {u"FAMILY", u"FAMILY"},
    .help = {u"the characters' font: a family fc-list : family prints, or\n"
             u"sans-serif, serif, monospace... (default: the window's Gothic)",
             u"文字のフォント: fc-list : family の出す名前か、sans-serif、\n"
             u"serif、monospace など（既定: ウィンドウのゴシック体）"},
};
const BatchOption ScaleOption{
    .name = "--scale",
    .takesValue = true,
    .set = setScale,
    .value = {u"K", u"K"},
    .help = {u"the result at K times the source's width and height, spacing\n"
             u"and size K times larger, 1 to 16384 (default: 1); the size\n"
             u"times the scale is at most 10000 points",
             u"結果を元の K 倍の幅と高さに、間隔も文字も K 倍で、\n"
             u"1 から 16384 まで（既定: 1）。大きさ×倍率は 10000 ポイントまで"},
};
// A row without takesValue is a switch: "--skip-existing=yes" is refused, and an argument after it
// is read on its own.
const BatchOption SkipExistingOption{
    .name = "--skip-existing",
    .set = setSkipExisting,
    .help = {u"leave a picture alone when its result exists", u"結果がすでにある画像は飛ばす"},
};
const BatchOption FilesFromOption{
    .name = "--files0-from",
    .takesValue = true,
    .set = addList,
    .value = {u"F", u"F"},
    .help = {u"also take the NUL-separated names in F (- for standard input;\n"
             u"may be given more than once)",
             u"F の NUL 区切りの名前も処理する（- で標準入力、何度でも）"},
};
const BatchOption NullOption{
    .name = "--null",
    .shortName = "-0",
    .set = setNulEnded,
    .help = {u"end each result's path with NUL, not a newline (for xargs -0)",
             u"結果のパスを改行でなく NUL で終える（xargs -0 のため）"},
};
const BatchOption QuietOption{
    .name = "--quiet",
    .set = setQuiet,
    .help = {u"print neither the results nor the progress", u"結果の名前も進み具合も表示しない"},
};
const BatchOption HelpOption{
    .name = "--help",
    .shortName = "-h",
    .set = askHelp,
    .help = {u"show this help and exit", u"この説明を表示して終わる"},
};
const BatchOption VersionOption{
    .name = "--version",
    .shortName = "-V",
    .set = askVersion,
    .help = {u"show the version and exit", u"バージョンを表示して終わる"},
};

namespace {

// An option is recognised only when its row is listed here, and batchOptions() hands the rows out
// in this order.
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
    // Text after '=' counts as given even when empty, so "--text=" yields an empty value and
    // leaves the next argument alone.
    if (equals >= 0)
        return arguments[i].mid(equals + 1);
    // The next argument is taken whatever it looks like: in "--text --quiet" the text is
    // "--quiet". Moving i keeps the parser's loop from reading it again as an option or a name.
    if (i + 1 < arguments.size())
        return arguments[++i];
    return std::nullopt;
}

// An option as given with a number: "--size=14".
QByteArray withNumber(const BatchOption &option, int number)
{
    // The inner parentheses make '=' and the digits one QByteArray first; a char added straight to
    // a C string would move the pointer instead.
    return option.name + ('=' + QByteArray::number(number));
}

// Starts from a fresh result, so nothing read so far survives, a request for help included.
// runBatch tests help and version before misuse and relies on this.
ParsedOptions misuse(Misuse what, const QByteArray &argument)
{
    ParsedOptions parsed;
    parsed.misuse = what;
    parsed.argument = argument;
    return parsed;
}

} // namespace

std::span<const BatchOption *const> batchOptions()
{
    return Options;
}

ParsedOptions parseBatchOptions(const QList<QByteArray> &arguments)
{
    ParsedOptions parsed;
    BatchOptions &options = parsed.options;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        // A lone "-" is a picture's name here, and so is an empty argument. Names and options may
        // be mixed until "--", after which everything is a name.
        if (optionsEnd || !argument.startsWith('-') || argument == "-") {
            options.files << argument;
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        // Only the first '=' splits: "--text=a=b" sets the text "a=b".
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
        // The misuse shows the option in one form however it was typed: "--size 0" is reported as
        // "--size=0".
        if (wrong != Misuse::None)
            return misuse(wrong, name + '=' + value);
    }
    // Must come before the checks below, or "--help" alone would be refused for naming no
    // pictures.
    if (parsed.help || parsed.version)
        return parsed;
    // Defaults count too: "--scale=1000" alone meets the default size of 14, makes 14000 points,
    // and is reported as "--size=14 --scale=1000".
    if (qint64(options.looks.size) * options.looks.scale > MaxSize)
        return misuse(Misuse::PrintTooLarge, withNumber(SizeOption, options.looks.size) + ' '
                                                 + withNumber(ScaleOption, options.looks.scale));
    // Judges the last text given, so "--text= --text=x" passes.
    if (options.looks.text.isEmpty())
        return misuse(Misuse::EmptyText, {});
    // Waits for the end because "--background=transparent" may stand before the "--format=png"
    // that allows it.
    if (options.looks.background == Transparent && !options.looks.format->holdsTransparency())
        return misuse(Misuse::TransparentBmp, {});
    // A list is enough by itself; whether it can be opened or holds any name is not looked at
    // here.
    if (options.files.isEmpty() && options.lists.isEmpty())
        return misuse(Misuse::NoFiles, {});
    return parsed;
}

} // namespace bf
