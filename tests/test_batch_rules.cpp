// The batch's pure rules: its command line, its formats, its plan of names
// and results, memory, progress and exit status.

#include "batch/batch.h"
#include "batch/formats.h"
#include "batch/memory.h"
#include "batch/names.h"
#include "batch/options.h"
#include "batch/output.h"
#include "batch/picturejob.h"
#include "batch/plan.h"
#include "batch/progress.h"
#include "batch/texts.h"

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace bf;
using namespace Qt::Literals::StringLiterals;

// QTest keeps the cells of a data table by their metatype, and QFETCH gets them back by type, so a
// Misuse and a function can be columns only once Qt knows them as metatypes. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(bf::Misuse)
Q_DECLARE_METATYPE(std::function<QString(bf::Language)>)

class TestBatchRules : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs the private slots as tests in the order of their declaration. A slot whose name
    // ends in _data is not a test of its own: it fills the table, and the slot of the same name
    // without the suffix then runs once for each row, so the two names must change together.
    void options_data();
    void options();
    void optionsOfTheirOwn();
    void optionsOfTheLooks_data();
    void optionsOfTheLooks();
    void flagsAndTheOutputFolder();
    void formats_data();
    void formats();
    void plan();
    void namesFromLists_data();
    void namesFromLists();
    void namesFromSeveralLists();
    void ownResults_data();
    void ownResults();
    void resultSizes_data();
    void resultSizes();
    void reasonsInJapanese_data();
    void reasonsInJapanese();
    void textsInBothLanguages_data();
    void textsInBothLanguages();
    void namesOnATerminal_data();
    void namesOnATerminal();
    void meminfo();
    void memoryFits();
    void figures();
    void theBarNeverGoesBack();
    void resultsNeverLandOnTheBar();
    void exitStatus();
};

namespace {

// The tables hold arguments as QString so that they read well. The parser takes bytes, as a
// command line gives them, so the texts become UTF-8 here.
QList<QByteArray> bytesList(const QStringList &texts)
{
    QList<QByteArray> list;
    for (const QString &text : texts)
        list << text.toUtf8();
    return list;
}

} // namespace

// A row that is a misuse has only its first two expectations compared. Its text, spacing, size,
// jobs and files are there because a row needs a value for every column, and options() returns
// before it looks at them.
void TestBatchRules::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Misuse>("misuse");
    // The argument a misuse is about, as the message will quote it. It is empty where nothing is
    // wrong, and also for a misuse that has no single argument to show, such as an empty text or
    // no names.
    QTest::addColumn<QByteArray>("about");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QStringList>("files");

    // Shared by the rows that leave --text out. With the other defaults it makes a spacing of 10,
    // a size of 14 and jobs 0, which is what an option not given leaves behind.
    const QString dflt = u"Fernquill"_s;
    QTest::newRow("defaults") << QStringList{u"a.bmp"_s} << Misuse::None << QByteArray() << dflt << 10 << 14
                              << 0 << QStringList{u"a.bmp"_s};
    QTest::newRow("values after =") << QStringList{u"--text=文字"_s, u"--spacing=3"_s, u"--size=150"_s,
                                                   u"--jobs=4"_s,    u"a.bmp"_s,       u"b.bmp"_s}
                                    << Misuse::None << QByteArray() << u"文字"_s << 3 << 150 << 4
                                    << QStringList{u"a.bmp"_s, u"b.bmp"_s};
    // An option without = takes the next argument whatever it looks like. Here --text swallows
    // "--spacing=1" as its value, so the spacing stays at 10 and only the size changes, to 7.
    QTest::newRow("values as the next argument")
        << QStringList{u"--text"_s, u"--spacing=1"_s, u"--size"_s, u"7"_s, u"a.bmp"_s} << Misuse::None
        << QByteArray() << u"--spacing=1"_s << 10 << 7 << 0 << QStringList{u"a.bmp"_s};
    // A blank text is kept as it is, neither trimmed nor refused. Only a text of no characters at
    // all is a misuse, as the row for an empty text shows.
    QTest::newRow("a text of blanks is a text")
        << QStringList{u"--text=  "_s, u"a.bmp"_s} << Misuse::None << QByteArray() << u"  "_s << 10 << 14 << 0
        << QStringList{u"a.bmp"_s};
    // Everything behind -- is a name, even what would otherwise be an option, so a picture whose
    // name starts with a dash can still be given.
    QTest::newRow("after --, options are names")
        << QStringList{u"--"_s, u"--text=x"_s, u"-"_s} << Misuse::None << QByteArray() << dflt << 10 << 14
        << 0 << QStringList{u"--text=x"_s, u"-"_s};
    QTest::newRow("unknown option") << QStringList{u"--colour"_s, u"a.bmp"_s} << Misuse::UnknownOption
                                    << QByteArray("--colour") << dflt << 10 << 14 << 0 << QStringList{};
    // A flag has no form with a value. The whole argument is reported as unknown, not only the
    // part before the =.
    QTest::newRow("a flag given a value")
        << QStringList{u"--quiet=yes"_s, u"a.bmp"_s} << Misuse::UnknownOption << QByteArray("--quiet=yes")
        << dflt << 10 << 14 << 0 << QStringList{};
    QTest::newRow("spacing 0") << QStringList{u"--spacing=0"_s, u"a.bmp"_s} << Misuse::BadNumber
                               << QByteArray("--spacing=0") << dflt << 10 << 14 << 0 << QStringList{};
    QTest::newRow("negative size") << QStringList{u"--size=-3"_s, u"a.bmp"_s} << Misuse::BadNumber
                                   << QByteArray("--size=-3") << dflt << 10 << 14 << 0 << QStringList{};
    QTest::newRow("sign") << QStringList{u"--jobs=+3"_s, u"a.bmp"_s} << Misuse::BadNumber
                          << QByteArray("--jobs=+3") << dflt << 10 << 14 << 0 << QStringList{};
    // Many number conversions skip leading whitespace and would read this as 3. The parser has to
    // look at the characters itself to refuse it, as it does the + in the row before.
    QTest::newRow("blank around a number")
        << QStringList{u"--size= 3"_s, u"a.bmp"_s} << Misuse::BadNumber << QByteArray("--size= 3") << dflt
        << 10 << 14 << 0 << QStringList{};
    // One more than the largest int, 2147483647. It must be refused as a number and must not wrap
    // round to a negative spacing. The next row holds the other side of the bound: the spacing has
    // no smaller limit of its own, unlike the size and the jobs.
    QTest::newRow("beyond an int") << QStringList{u"--spacing=2147483648"_s, u"a.bmp"_s} << Misuse::BadNumber
                                   << QByteArray("--spacing=2147483648") << dflt << 10 << 14 << 0
                                   << QStringList{};
    QTest::newRow("largest int") << QStringList{u"--spacing=2147483647"_s, u"a.bmp"_s} << Misuse::None
                                 << QByteArray() << dflt << 2147483647 << 14 << 0 << QStringList{u"a.bmp"_s};
    QTest::newRow("value missing at the end")
        << QStringList{u"a.bmp"_s, u"--size"_s} << Misuse::MissingValue << QByteArray("--size") << dflt << 10
        << 14 << 0 << QStringList{};
    // An empty value counts as a missing one for this option, and the report names the option
    // alone, without its =. The font family follows the same rule in both of its spellings.
    QTest::newRow("empty output folder")
        << QStringList{u"--output-dir="_s, u"a.bmp"_s} << Misuse::MissingValue << QByteArray("--output-dir")
        << dflt << 10 << 14 << 0 << QStringList{};
    QTest::newRow("an empty font family") << QStringList{u"--font="_s, u"a.bmp"_s} << Misuse::MissingValue
                                          << QByteArray("--font") << dflt << 10 << 14 << 0 << QStringList{};
    QTest::newRow("an empty font family as the next argument")
        << QStringList{u"--font"_s, u""_s, u"a.bmp"_s} << Misuse::MissingValue << QByteArray("--font") << dflt
        << 10 << 14 << 0 << QStringList{};
    // An empty text has a misuse of its own, apart from a missing value, because here the = was
    // given and only the text behind it is empty.
    QTest::newRow("empty text") << QStringList{u"--text="_s, u"a.bmp"_s} << Misuse::EmptyText << QByteArray()
                                << dflt << 10 << 14 << 0 << QStringList{};
    QTest::newRow("no names") << QStringList{u"--size=3"_s} << Misuse::NoFiles << QByteArray() << dflt << 10
                              << 14 << 0 << QStringList{};
    // A list is enough to pass the check for names. Parsing does not read the list, so the files
    // stay empty here, and the names in it come later from a NameSource.
    QTest::newRow("names from a list alone") << QStringList{u"--files0-from=-"_s} << Misuse::None
                                             << QByteArray() << dflt << 10 << 14 << 0 << QStringList{};
    QTest::newRow("a short option that is not one")
        << QStringList{u"-q"_s, u"a.bmp"_s} << Misuse::UnknownOption << QByteArray("-q") << dflt << 10 << 14
        << 0 << QStringList{};
    QTest::newRow("- alone is a name") << QStringList{u"-"_s} << Misuse::None << QByteArray() << dflt << 10
                                       << 14 << 0 << QStringList{u"-"_s};
    // Both spellings may stand together. This is the row for which options() expects nulEnded to
    // be set.
    QTest::newRow("-0 and --null") << QStringList{u"-0"_s, u"--null"_s, u"a.bmp"_s} << Misuse::None
                                   << QByteArray() << dflt << 10 << 14 << 0 << QStringList{u"a.bmp"_s};
    QTest::newRow("the largest size and jobs")
        << QStringList{u"--size=10000"_s, u"--jobs=1024"_s, u"a.bmp"_s} << Misuse::None << QByteArray()
        << dflt << 10 << 10000 << 1024 << QStringList{u"a.bmp"_s};
    QTest::newRow("a size beyond") << QStringList{u"--size=10001"_s, u"a.bmp"_s} << Misuse::OutOfRange
                                   << QByteArray("--size=10001") << dflt << 10 << 14 << 0 << QStringList{};
    // The value came as an argument of its own, yet the report joins the two as --jobs=1025, so a
    // message reads the same for both spellings.
    QTest::newRow("jobs beyond") << QStringList{u"--jobs"_s, u"1025"_s, u"a.bmp"_s} << Misuse::OutOfRange
                                 << QByteArray("--jobs=1025") << dflt << 10 << 14 << 0 << QStringList{};
    // Each value is within its own range here, but 101 x 100 = 10100 is more than 10000. The
    // product can be judged only once every option is read, and the report names both options
    // since either could be lowered. The next row, 100 x 100 = 10000, is exactly at the bound and
    // passes.
    QTest::newRow("the size times the scale beyond")
        << QStringList{u"--size=101"_s, u"--scale=100"_s, u"a.bmp"_s} << Misuse::PrintTooLarge
        << QByteArray("--size=101 --scale=100") << dflt << 10 << 14 << 0 << QStringList{};
    QTest::newRow("the size times the scale at the bound")
        << QStringList{u"--size=100"_s, u"--scale=100"_s, u"a.bmp"_s} << Misuse::None << QByteArray() << dflt
        << 10 << 100 << 0 << QStringList{u"a.bmp"_s};
}

void TestBatchRules::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(Misuse, misuse);
    QFETCH(QByteArray, about);
    QFETCH(QString, text);
    QFETCH(int, spacing);
    QFETCH(int, size);
    QFETCH(int, jobs);
    QFETCH(QStringList, files);
    const ParsedOptions parsed = parseBatchOptions(bytesList(arguments));
    QCOMPARE(parsed.misuse, misuse);
    // Compared for rows without a misuse too, so a good command line must leave the argument
    // empty.
    QCOMPARE(parsed.argument, about);
    if (misuse != Misuse::None)
        return;
    QCOMPARE(parsed.options.looks.text, text);
    QCOMPARE(parsed.options.looks.spacing, spacing);
    QCOMPARE(parsed.options.looks.size, size);
    QCOMPARE(parsed.options.jobs, jobs);
    QCOMPARE(parsed.options.files, bytesList(files));
    // The expectation comes from the arguments and not from a column. It looks for -0 alone, so a
    // row that sets the flag has to spell it that way, with or without --null beside it.
    QCOMPARE(parsed.options.nulEnded, arguments.contains(u"-0"_s));
}

// -h, -V and every list, in order.
void TestBatchRules::optionsOfTheirOwn()
{
    // Help needs no names beside it, and the version is found after a name as well. Behind -- the
    // same -V is a name and sets nothing.
    QVERIFY(parseBatchOptions({"-h"}).help);
    QVERIFY(parseBatchOptions({"a.bmp", "-V"}).version);
    QVERIFY(!parseBatchOptions({"--", "-V"}).version);
    // Both spellings of the option add to one list, in the order given, and a lone dash is taken
    // as the value of the second. Names given directly stay apart in files.
    const ParsedOptions lists = parseBatchOptions({"--files0-from=a", "--files0-from", "-", "x.bmp"});
    QCOMPARE(lists.options.lists, (QList<QByteArray>{"a", "-"}));
    QCOMPARE(lists.options.files, QList<QByteArray>{"x.bmp"});
}

void TestBatchRules::optionsOfTheLooks_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Misuse>("misuse");
    QTest::addColumn<QByteArray>("about");
    QTest::addColumn<QByteArray>("result"); // of a.bmp, in the format's extension
    QTest::addColumn<QRgb>("background");
    QTest::addColumn<QString>("font");
    QTest::addColumn<int>("scale");

    const QRgb white = qRgb(255, 255, 255);
    const QByteArray bmp = "a(Fernquill).bmp";
    // Puts a.bmp behind the arguments of each row, since a command line without a name would end
    // as NoFiles and hide what the row is for. It also gives resultPath() its source name.
    const auto row = [&](const char *name, const QStringList &arguments, const QByteArray &result,
                         QRgb background, const QString &font, int scale) {
        QTest::newRow(name) << arguments + QStringList{u"a.bmp"_s} << Misuse::None << QByteArray() << result
                            << background << font << scale;
    };
    // The cells after the argument are fillers, never compared, because the test returns once the
    // misuse matches.
    const auto refused = [&](const char *name, const QStringList &arguments, Misuse misuse,
                             const QByteArray &about) {
        QTest::newRow(name) << arguments + QStringList{u"a.bmp"_s} << misuse << about << QByteArray() << white
                            << QString() << 1;
    };
    row("defaults", {}, bmp, white, {}, 1);
    row("bmp", {u"--format=bmp"_s}, bmp, white, {}, 1);
    row("png", {u"--format=png"_s}, "a(Fernquill).png", white, {}, 1);
    row("svg as the next argument", {u"--format"_s, u"svg"_s}, "a(Fernquill).svg", white, {}, 1);
    refused("a format not written", {u"--format=jpeg"_s}, Misuse::BadFormat, "--format=jpeg");
    // The names of the formats are matched exactly, in lower case only.
    refused("a format in capitals", {u"--format=PNG"_s}, Misuse::BadFormat, "--format=PNG");
    row("a colour's name", {u"--background=navy"_s}, bmp, qRgb(0, 0, 128), {}, 1);
    row("#rrggbb", {u"--background"_s, u"#12ab3c"_s}, bmp, qRgb(0x12, 0xab, 0x3c), {}, 1);
    // Qt's own colour parsing accepts the short form #rgb, so handing it the value unchecked would
    // let this through. Only six digits are a colour here.
    refused("#rgb", {u"--background=#fff"_s}, Misuse::BadColour, "--background=#fff");
    row("transparent in a png", {u"--format=png"_s, u"--background=transparent"_s}, "a(Fernquill).png",
        Transparent, {}, 1);
    // The transparent background comes while the format is still the default bmp, which cannot
    // hold it. It is accepted because the two are compared after the last option, not when the
    // background is read.
    row("transparent before an svg", {u"--background=transparent"_s, u"--format=svg"_s}, "a(Fernquill).svg",
        Transparent, {}, 1);
    refused("transparent in a bitmap", {u"--background=transparent"_s}, Misuse::TransparentBmp, {});
    // A later --format replaces an earlier one, so the format that counts is bmp and the png
    // before it does not help. The argument stays empty: the misuse lies in two options together.
    refused("transparent, then bmp again",
            {u"--format=png"_s, u"--background=transparent"_s, u"--format=bmp"_s}, Misuse::TransparentBmp,
            {});
    row("a family, found only once the toolkit runs", {u"--font=No Such"_s}, bmp, white, u"No Such"_s, 1);
    row("a scale", {u"--scale"_s, u"3"_s}, bmp, white, {}, 3);
    refused("scale 0", {u"--scale=0"_s}, Misuse::BadScale, "--scale=0");
    // The largest scale is 16384, the side of the largest square a bitmap may have, so even a
    // single pixel would go past the pixel limit at 16385.
    refused("a scale beyond the largest", {u"--scale=16385"_s}, Misuse::BadScale, "--scale=16385");
    refused("a scale as a fraction", {u"--scale=1.5"_s}, Misuse::BadScale, "--scale=1.5");
}

// The options beyond the window's three, each into its setting of the looks.
void TestBatchRules::optionsOfTheLooks()
{
    QFETCH(QStringList, arguments);
    QFETCH(Misuse, misuse);
    QFETCH(QByteArray, about);
    QFETCH(QByteArray, result);
    QFETCH(QRgb, background);
    QFETCH(QString, font);
    QFETCH(int, scale);
    const ParsedOptions parsed = parseBatchOptions(bytesList(arguments));
    QCOMPARE(parsed.misuse, misuse);
    QCOMPARE(parsed.argument, about);
    if (misuse != Misuse::None)
        return;
    const Looks &looks = parsed.options.looks;
    // The format is checked through the name it gives, so one comparison covers both the option
    // and the extension. The empty output folder keeps the result beside a.bmp, and the text in
    // the parentheses is the default one.
    QCOMPARE(resultPath("a.bmp", {}, looks), result);
    QCOMPARE(looks.background, background);
    QCOMPARE(looks.font, font);
    QCOMPARE(looks.scale, scale);
}

// The flags and the output folder, each set by its own option alone.
void TestBatchRules::flagsAndTheOutputFolder()
{
    // A batch with no options is the ground for the rest: every flag is off and the output folder
    // is empty, which means that results go beside their sources.
    const BatchOptions none = parseBatchOptions({"a.bmp"}).options;
    QVERIFY(!none.skipExisting);
    QVERIFY(!none.quiet);
    QVERIFY(!none.nulEnded);
    QCOMPARE(none.outputDir, QByteArray());
    const BatchOptions skip = parseBatchOptions({"--skip-existing", "a.bmp"}).options;
    QVERIFY(skip.skipExisting);
    QVERIFY(!skip.quiet);
    const BatchOptions quiet = parseBatchOptions({"--quiet", "a.bmp"}).options;
    QVERIFY(quiet.quiet);
    QVERIFY(!quiet.skipExisting);
    QVERIFY(!quiet.nulEnded);
    QCOMPARE(parseBatchOptions({"--output-dir", "out", "a.bmp"}).options.outputDir, QByteArray("out"));
    QCOMPARE(parseBatchOptions({"--output-dir=o/p", "a.bmp"}).options.outputDir, QByteArray("o/p"));
    // The command line has no picture, so the version must be found without one, and it must not
    // turn on the help as well.
    const ParsedOptions version = parseBatchOptions({"--version"});
    QVERIFY(version.version);
    QVERIFY(!version.help);
    const ParsedOptions help = parseBatchOptions({"--help"});
    QVERIFY(help.help);
    QVERIFY(!help.version);
}

void TestBatchRules::formats_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format"); // its name; empty: refused
    QTest::addColumn<QString>("extension");
    QTest::newRow("bmp") << u"bmp"_s << u"bmp"_s << u".bmp"_s;
    QTest::newRow("png") << u"png"_s << u"png"_s << u".png"_s;
    QTest::newRow("svg") << u"svg"_s << u"svg"_s << u".svg"_s;
    QTest::newRow("upper case") << u"PNG"_s << QString() << QString();
    QTest::newRow("jpeg is not written") << u"jpeg"_s << QString() << QString();
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("with a dot") << u".png"_s << QString() << QString();
}

void TestBatchRules::formats()
{
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QString, extension);
    const OutputFormat *parsed = formatNamed(text);
    // A null pointer is the only sign of a refused name, and an empty format cell stands for it.
    // The guard below is needed since the test goes on after this comparison for refused names
    // too.
    QCOMPARE(parsed != nullptr, !format.isEmpty());
    if (parsed) {
        QCOMPARE(parsed->name().toString(), format);
        QCOMPARE(parsed->extension().toString(), extension);
        // Only bmp is expected to lack transparency, the same rule that makes a transparent
        // background in a bitmap a misuse. A row for a new format is held to be transparent unless
        // this line changes with it.
        QCOMPARE(parsed->holdsTransparency(), format != u"bmp");
    }
}

void TestBatchRules::plan()
{
    Looks looks;
    looks.text = u"a/b"_s;
    // One entry comes back for each name, at the name's own index, and a refused name keeps its
    // place. That is why the checks below can go by position.
    const std::vector<PlannedPicture> planned =
        planPictures({"x.bmp", "dir/y.BMP", "z.Bmp", "w.png", "", "other/x.bmp", "dir/y.bmp", "\xff\xfe.bmp"},
                     "out", looks);
    QCOMPARE(planned.size(), std::size_t(8));
    // The slash in the text becomes an underscore, since a slash would split the file name into a
    // folder and a file. The folder of the source is dropped in favour of the output folder.
    QCOMPARE(planned[0].result, QByteArray("out/x(a_b).bmp"));
    QVERIFY(!planned[0].refusal);
    QCOMPARE(planned[1].result, QByteArray("out/y(a_b).bmp"));
    // Any name: the reader tells a picture by its content.
    QCOMPARE(planned[2].result, QByteArray("out/z(a_b).bmp"));
    QCOMPARE(planned[3].result, QByteArray("out/w(a_b).bmp"));
    QCOMPARE(planned[4].refusal, Reason::EmptyName);
    // other/x.bmp loses its folder and so comes to out/x(a_b).bmp, which the first picture already
    // has. The earlier picture keeps the name and the later one is refused, with the shared path
    // as the detail. Without this the second result would replace the first.
    QCOMPARE(planned[5].refusal, Reason::SameResult);
    QCOMPARE(planned[5].detail, u"out/x(a_b).bmp"_s);
    QCOMPARE(planned[6].refusal, Reason::SameResult);
    // These two bytes are not UTF-8. Names stay bytes from the command line to the result, so they
    // come out unchanged, where a trip through QString would have replaced them.
    QCOMPARE(planned[7].result, QByteArray("out/\xff\xfe(a_b).bmp"));

    // An empty output folder keeps the result in the folder of its source. The lines below hold
    // two more edges: a slash at the end of the output folder is not doubled, and a name that is
    // only an extension has an empty base, so the result starts at the parenthesis.
    QCOMPARE(resultPath("dir/y.BMP", {}, {}), QByteArray("dir/y(Fernquill).bmp"));
    QCOMPARE(resultPath("dir/y.bmp", "out/", {}), QByteArray("out/y(Fernquill).bmp"));
    QCOMPARE(resultPath("/abs/.bmp", "/o", {}), QByteArray("/o/(Fernquill).bmp"));
    // The window's own cut to 255 bytes.
    Looks longText;
    longText.text = QString(300, u'文');
    // 300 characters of 3 bytes each make 900 bytes, far past the 255 a file name may have on
    // common Linux file systems. "p(" and ").bmp" take 7 bytes, which leaves 248, or at most 82
    // whole characters. The cut falls on the text alone, so the base and the extension survive.
    const QByteArray long255 = resultPath("p.bmp", {}, longText);
    QVERIFY(long255.size() <= 255);
    QVERIFY(long255.startsWith("p(文文"));
    QVERIFY(long255.endsWith(").bmp"));
    // The format's extension, in place of the source's.
    Looks svg;
    svg.format = formatNamed(u"svg");
    QCOMPARE(resultPath("dir/photo.jpeg", {}, svg), QByteArray("dir/photo(Fernquill).svg"));
    // A source without an extension has nothing to replace, so the new one is added behind the
    // whole name.
    QCOMPARE(resultPath("dir/scan", "out", svg), QByteArray("out/scan(Fernquill).svg"));
}

namespace {

// What a source gives, an item a text: a name as it is, the others in <>.
QList<QByteArray> itemsOf(NameSource &source)
{
    QList<QByteArray> items;
    // An empty optional is the end of all names. A list that fails is an item like the others, so
    // the loop goes on past it and sees what comes after.
    while (const std::optional<NameItem> item = source.next()) {
        switch (item->kind) {
        case NameItem::Kind::Name: items << item->name; break;
        case NameItem::Kind::EmptyName: items << "<empty in " + item->list + '>'; break;
        case NameItem::Kind::LongName:
            // Three bytes are enough to tell which name it was and keep the expected texts short.
            items << "<long in " + item->list + ": " + item->name.left(3) + '>';
            break;
        case NameItem::Kind::ListError:
            items << "<error in " + item->list + ": " + item->error.toUtf8() + '>';
            break;
        }
    }
    return items;
}

// The folder belongs to the caller and removes its files when it goes, so it has to outlive every
// reading of the list. The file is closed when this function returns, and by then the bytes are
// written out for a reader that opens it by name.
QByteArray listFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    // A test over a list cut short would say nothing about the reader, so a failed or partial
    // write ends the whole program.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a list");
    return QFile::encodeName(file.fileName());
}

} // namespace

// The expected items say "in L" for the list. The test puts the real path there, since the
// temporary folder has a new name in each run.
void TestBatchRules::namesFromLists_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QList<QByteArray>>("items");
    QTest::newRow("empty") << QByteArray() << QList<QByteArray>{};
    // The last name counts even without a NUL behind it. The lengths are written out in these rows
    // because a QByteArray made from a plain literal would end at the first NUL.
    QTest::newRow("one name without its NUL") << QByteArray("a.bmp", 5) << QList<QByteArray>{"a.bmp"};
    QTest::newRow("one name") << QByteArray("a.bmp\0", 6) << QList<QByteArray>{"a.bmp"};
    QTest::newRow("a line break, an empty name")
        << QByteArray("a\nb.bmp\0\0c.bmp\0", 15) << QList<QByteArray>{"a\nb.bmp", "<empty in L>", "c.bmp"};
    // Four NULs at the start make one report, not four. After "a" the first NUL ends the name and
    // the two behind it are a new run, which is told again since a name came between.
    QTest::newRow("a run of empty names is told once")
        << QByteArray("\0\0\0\0a\0\0\0b\0", 10)
        << QList<QByteArray>{"<empty in L>", "a", "<empty in L>", "b"};
    // Far more than is read at once: the list is a stream, not a whole.
    QTest::newRow("a million empty names, then one")
        << QByteArray(1000000, '\0') + "z.bmp" << QList<QByteArray>{"<empty in L>", "z.bmp"};
    // 5000 bytes are more than Linux's PATH_MAX of 4096. The long name costs one item, the rest of
    // it is passed over up to its NUL, and reading goes on with "b".
    QTest::newRow("a name longer than any path")
        << QByteArray("a\0", 2) + QByteArray(5000, 'x') + QByteArray("\0b\0", 3)
        << QList<QByteArray>{"a", "<long in L: xxx>", "b"};
    // No NUL ever comes here, so the end of the list has to close the long name. It is still told,
    // and only once.
    QTest::newRow("a long name that ends the list")
        << QByteArray("a\0", 2) + QByteArray(200000, 'y') << QList<QByteArray>{"a", "<long in L: yyy>"};
}

// The names of one list, as the batch takes them.
void TestBatchRules::namesFromLists()
{
    QFETCH(QByteArray, list);
    QFETCH(QList<QByteArray>, items);
    QTemporaryDir dir;
    const QByteArray path = listFile(dir, u"L"_s, list);
    NameSource source({}, {path});
    QList<QByteArray> expected;
    // replace() changes its array in place, so each item is copied first, the fetched list being
    // const.
    for (const QByteArray &item : items)
        expected << QByteArray(item).replace("in L", "in " + path);
    QCOMPARE(itemsOf(source), expected);
}

// The command line's names first, then every list in its order; a list that
// cannot be read is told, and the next one is read all the same.
void TestBatchRules::namesFromSeveralLists()
{
    QTemporaryDir dir;
    const QByteArray first = listFile(dir, u"one"_s, QByteArray("a\0b\0", 4));
    const QByteArray second = listFile(dir, u"two"_s, QByteArray("c\0", 2));
    const QByteArray missing = QFile::encodeName(dir.filePath(u"none"_s));
    // The unreadable list stands in the middle on purpose: the names from the second file show
    // that the error ended only its own list. The expected wording is the C library's English text
    // for a file that does not exist.
    NameSource source({"x", "y"}, {first, missing, second});
    QCOMPARE(itemsOf(source),
             (QList<QByteArray>{"x", "y", "a", "b", "<error in " + missing + ": No such file or directory>",
                                "c"}));
}

// Each row gives a file name and the looks of a batch. The list is empty if such a batch could not
// have made that name, and otherwise holds the base the name would have come from.
void TestBatchRules::ownResults_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QList<QByteArray>>("bases");
    QTest::newRow("a result") << QByteArray("ねこ(Fernquill).bmp") << u"Fernquill"_s << u"bmp"_s
                              << QList<QByteArray>{"ねこ"};
    // Only the last parenthesis is taken off. The base keeps its own "(F)", so the source looked
    // for is a(F) and not a.
    QTest::newRow("a result of a result")
        << QByteArray("a(F)(F).bmp") << u"F"_s << u"bmp"_s << QList<QByteArray>{"a(F)"};
    // The text itself ends in a parenthesis. Matching has to go by the whole text between the
    // outer pair, as cutting at the last "(" would give "(y))" and find no base.
    QTest::newRow("parentheses in the text")
        << QByteArray("a(x(y)).png") << u"x(y)"_s << u"png"_s << QList<QByteArray>{"a"};
    QTest::newRow("another text") << QByteArray("a(Other).bmp") << u"Fernquill"_s << u"bmp"_s
                                  << QList<QByteArray>{};
    QTest::newRow("another format") << QByteArray("a(Fernquill).png") << u"Fernquill"_s << u"bmp"_s
                                    << QList<QByteArray>{};
    // The looks hold "b/c" but the name holds "b_c". The text must go through the same replacement
    // as in resultPath() before the two are compared, or no result with a slash in its text would
    // be known again.
    QTest::newRow("a slash in the text, as the name has it")
        << QByteArray("a(b_c).svg") << u"b/c"_s << u"svg"_s << QList<QByteArray>{"a"};
    // One base that is empty, which differs from no base at all: the name does come from this
    // batch, from a source such as ".bmp".
    QTest::newRow("no base") << QByteArray("(Fernquill).bmp") << u"Fernquill"_s << u"bmp"_s
                             << QList<QByteArray>{""};
}

// The names a result name comes from, for the rule that a batch never draws its own results.
void TestBatchRules::ownResults()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QList<QByteArray>, bases);
    Looks looks;
    looks.text = text;
    looks.format = formatNamed(format);
    QCOMPARE(sourceBasesOf(name, looks), bases);
}

void TestBatchRules::resultSizes_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QSize>("canvas");
    // The limit is on the product, 16384 x 16384 = 268435456 pixels, and a result exactly at it
    // fits. One more column, as in the next row, adds 16384 pixels and is refused.
    QTest::newRow("the pixel limit") << QSize(16384, 16384) << 1 << u"bmp"_s << true << QSize(16384, 16384);
    QTest::newRow("one past it") << QSize(16385, 16384) << 1 << u"png"_s << false << QSize();
    QTest::newRow("scaled to the limit") << QSize(1, 1) << 16384 << u"bmp"_s << true << QSize(16384, 16384);
    // 1 x 1,000,000 at 2148: the height overflows an int, and the width
    // times it wrapped round to a count below the limit.
    QTest::newRow("an int's overflow") << QSize(1, 1000000) << 2148 << u"bmp"_s << false << QSize();
    // A million by a million pixels, far past the limit of the other formats, but each side fits
    // an int. The canvas is an empty QSize although the result fits, so an empty canvas alone does
    // not mean a refusal.
    QTest::newRow("an svg has no pixel limit") << QSize(1000, 1000) << 1000 << u"svg"_s << true << QSize();
    // The height would be 1000000 x 2148 = 2148000000, just above the largest int, 2147483647. The
    // product has to be worked out in a wider type for this to be seen.
    QTest::newRow("but its coordinates are ints")
        << QSize(1, 1000000) << 2148 << u"svg"_s << false << QSize();
}

void TestBatchRules::resultSizes()
{
    QFETCH(QSize, source);
    QFETCH(int, scale);
    QFETCH(QString, format);
    QFETCH(bool, fits);
    QFETCH(QSize, canvas);
    Looks looks;
    looks.scale = scale;
    looks.format = formatNamed(format);
    QCOMPARE(resultFits(source, looks), fits);
    // Checked beside resultFits() in each row, so that the two keep to the same limit: a bitmap or
    // PNG that does not fit has no canvas either.
    QCOMPARE(canvasSize(source, looks), canvas);
}

// The core gives its reasons as English text, and the Japanese is found from that wording.
// Changing a sentence in the core without its counterpart would let the English through, as the
// row for an unknown reason shows, so each wording is pinned here.
void TestBatchRules::reasonsInJapanese_data()
{
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("japanese");
    QTest::newRow("fixed") << u"not a regular file"_s << u"普通のファイルではありません"_s;
    // What follows the colon comes from the system, already in the user's language, and is carried
    // over as it is.
    QTest::newRow("with the system's reason")
        << u"cannot open the file: そのようなファイルやディレクトリはありません"_s
        << u"ファイルを開けません: そのようなファイルやディレクトリはありません"_s;
    // The numbers are taken from the English and set into the Japanese, so the match has to go by
    // a pattern and not by the whole sentence.
    QTest::newRow("numbers") << u"not enough memory for a 300 x 200 picture"_s
                             << u"300 x 200 の画像のためのメモリが足りません"_s;
    // Both halves are the program's own here, so the part behind the colon is translated as well.
    // In the next row that part is a library's, finds no translation and stays.
    QTest::newRow("a reason within a reason") << u"cannot decode the PNG picture: an unexpected row layout"_s
                                              << u"PNG の画像を復号できません: 行の並びが想定外です"_s;
    QTest::newRow("a library's own, kept")
        << u"not a readable PNG picture: Not a PNG file"_s << u"PNG の画像として読めません: Not a PNG file"_s;
    QTest::newRow("cut short") << u"the picture is cut short"_s << u"画像が途中で切れています"_s;
    QTest::newRow("a kind's memory") << u"not enough memory to read the JPEG picture"_s
                                     << u"JPEG の画像を読むためのメモリが足りません"_s;
    QTest::newRow("too many scans") << u"the JPEG picture has more than 500 scans"_s
                                    << u"JPEG の画像のスキャンが 500 を超えています"_s;
    QTest::newRow("the reader's own") << u"unsupported bit count 7 with compression 3"_s
                                      << u"ビット数 7、圧縮 3 の画像には対応していません"_s;
    // A reason nobody has translated must still reach the user, so it comes back unchanged and
    // never empty.
    QTest::newRow("unknown, kept") << u"something new"_s << u"something new"_s;
    // Every other reason of the core, as the batch gives it.
    const auto row = [](const QString &english, const QString &japanese) {
        QTest::newRow(qPrintable(english)) << english << japanese;
    };
    row(u"the name holds a NUL byte"_s, u"名前に NUL バイトがあります"_s);
    row(u"cannot examine the file: 許可がありません"_s, u"ファイルを調べられません: 許可がありません"_s);
    row(u"cannot read the file: 入力/出力エラーです"_s, u"ファイルを読めません: 入力/出力エラーです"_s);
    row(u"the file could not be read to its end"_s, u"ファイルを最後まで読めませんでした"_s);
    // The same reason exists with and without the system's words behind it, and both forms need an
    // answer.
    row(u"the file could not be read to its end: 入力/出力エラーです"_s,
        u"ファイルを最後まで読めませんでした: 入力/出力エラーです"_s);
    row(u"not enough memory to read the file"_s, u"ファイルを読むためのメモリが足りません"_s);
    row(u"not a BMP, PNG or JPEG picture"_s, u"BMP、PNG、JPEG のどの画像でもありません"_s);
    row(u"picture larger than the pixel limit"_s, u"画像が画素数の上限より大きいです"_s);
    row(u"file too short for a bitmap header"_s, u"ビットマップのヘッダには短すぎるファイルです"_s);
    row(u"not a bitmap: the file does not start with BM"_s,
        u"ビットマップではありません: BM で始まっていません"_s);
    row(u"unknown header size 52"_s, u"知らない大きさのヘッダです: 52"_s);
    row(u"header runs past the end of the file"_s, u"ヘッダがファイルの終わりを越えています"_s);
    row(u"plane count is not 1"_s, u"プレーンの数が 1 ではありません"_s);
    row(u"width or height is not positive"_s, u"幅か高さが正の数ではありません"_s);
    row(u"a compressed bitmap cannot be top-down"_s, u"圧縮されたビットマップは上から下へは並べられません"_s);
    row(u"bit field masks run past the end of the file"_s,
        u"ビットフィールドのマスクがファイルの終わりを越えています"_s);
    row(u"pixel data offset lies past the end of the file"_s,
        u"画素データの位置がファイルの終わりを越えています"_s);
    row(u"pixel data is shorter than the header declares"_s, u"画素データがヘッダの言う長さより短いです"_s);
    // This is also how "the file could not be read to its end" begins. A match on the beginning
    // alone would translate the longer reason wrongly, so both are held here.
    row(u"the file could not be read"_s, u"ファイルを読めませんでした"_s);
    row(u"the file could not be read: 入力/出力エラーです"_s,
        u"ファイルを読めませんでした: 入力/出力エラーです"_s);
    row(u"the result at scale 500 would be larger than the pixel limit"_s,
        u"倍率 500 の結果は画素数の上限より大きくなります"_s);
    row(u"not enough memory for the canvas"_s, u"キャンバスのためのメモリが足りません"_s);
    row(u"there is no picture to save"_s, u"保存する画像がありません"_s);
    row(u"not enough memory to convert the picture"_s, u"画像を変換するためのメモリが足りません"_s);
    row(u"the path names no file"_s, u"パスがファイルを指していません"_s);
    row(u"cannot open the folder: 許可がありません"_s, u"フォルダを開けません: 許可がありません"_s);
    row(u"cannot create a file in the folder: 許可がありません"_s,
        u"フォルダにファイルを作れません: 許可がありません"_s);
    row(u"cannot write the file: デバイスに空き領域がありません"_s,
        u"ファイルに書き込めません: デバイスに空き領域がありません"_s);
    row(u"cannot put the file in place: 許可がありません"_s, u"ファイルを置けません: 許可がありません"_s);
}

// Every reason the core gives, in Japanese under a Japanese locale, and as it
// is in English.
void TestBatchRules::reasonsInJapanese()
{
    QFETCH(QString, english);
    QFETCH(QString, japanese);
    QCOMPARE(localizedReason(Language::Japanese, english), japanese);
    // Under English nothing is touched, not even a Japanese part that came from the system.
    QCOMPARE(localizedReason(Language::English, english), english);
}

using Text = std::function<QString(Language)>;

// The first column is a function and not a text, so that one table can cover functions with
// different parameters. Each row binds its own arguments and leaves only the language open.
void TestBatchRules::textsInBothLanguages_data()
{
    QTest::addColumn<Text>("text");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("japanese");
    const auto misuse = [](Misuse what, const QByteArray &argument) {
        // The function is called only after this slot has returned, so it must hold copies of the
        // misuse and the argument. Captured by reference, they would be gone by then.
        return Text([=](Language language) { return batchMisuseText(language, what, argument); });
    };
    const QString hint = u"Try 'brindlecap-fernquill --batch --help'.\n"_s;
    const QString hintJa = u"詳しくは 'brindlecap-fernquill --batch --help' を見てください。\n"_s;
    const QString program = u"brindlecap-fernquill: "_s;
    QTest::newRow("an unknown option") << misuse(Misuse::UnknownOption, "--colour=red")
                                       << program + u"unknown option '--colour=red'\n"_s + hint
                                       << program + u"不明なオプションです: '--colour=red'\n"_s + hintJa;
    // The argument is the bare name of the option, matching what the parser reports for a missing
    // value.
    QTest::newRow("a value missing") << misuse(Misuse::MissingValue, "--size")
                                     << program + u"option '--size' needs a value\n"_s + hint
                                     << program + u"--size には値が要ります\n"_s + hintJa;
    QTest::newRow("a bad number") << misuse(Misuse::BadNumber, "--spacing=0")
                                  << program + u"'--spacing=0': a whole number of 1 or more is needed\n"_s
                                         + hint
                                  << program + u"1 以上の整数を指定してください: --spacing=0\n"_s + hintJa;
    QTest::newRow("an empty text") << misuse(Misuse::EmptyText, {})
                                   << program + u"the text of --text is empty\n"_s + hint
                                   << program + u"--text が空です\n"_s + hintJa;
    QTest::newRow("no picture") << misuse(Misuse::NoFiles, {}) << program + u"no picture given\n"_s + hint
                                << program + u"画像が指定されていません\n"_s + hintJa;
    QTest::newRow("a bad format") << misuse(Misuse::BadFormat, "--format=jpeg")
                                  << program + u"'--format=jpeg': the format is one of bmp, png and svg\n"_s
                                         + hint
                                  << program + u"形式は bmp、png、svg のどれかです: --format=jpeg\n"_s
                                         + hintJa;
    QTest::newRow("a bad colour")
        << misuse(Misuse::BadColour, "--background=#fff")
        << program + u"'--background=#fff': a colour is #rrggbb, a colour name or transparent\n"_s + hint
        << program + u"色は #rrggbb か色の名前か transparent です: --background=#fff\n"_s + hintJa;
    QTest::newRow("transparent in a BMP")
        << misuse(Misuse::TransparentBmp, {})
        << program + u"a transparent background needs --format=png or --format=svg\n"_s + hint
        << program + u"透明な背景は --format=png か --format=svg でだけ使えます\n"_s + hintJa;
    // Parsing lets any family pass, so this misuse comes up later than the others of the command
    // line. Its argument is the family alone, without --font=.
    QTest::newRow("an unknown font")
        << misuse(Misuse::UnknownFont, "No Such")
        << program + u"no font family 'No Such' is installed (fc-list : family lists them)\n"_s + hint
        << program + u"そのフォントは入っていません: No Such （fc-list : family で一覧が出ます）\n"_s
               + hintJa;
    QTest::newRow("a bad scale") << misuse(Misuse::BadScale, "--scale=0")
                                 << program + u"'--scale=0': the scale is a whole number from 1 to 16384\n"_s
                                        + hint
                                 << program + u"倍率は 1 から 16384 までの整数です: --scale=0\n"_s + hintJa;
    // The same misuse serves two options with different upper bounds. The text finds its bound
    // from the option named in the argument: 1024 for --jobs here and 10000 for --size in the next
    // row.
    QTest::newRow("jobs out of range")
        << misuse(Misuse::OutOfRange, "--jobs=5000")
        << program + u"'--jobs=5000': a whole number from 1 to 1024 is needed\n"_s + hint
        << program + u"1 から 1024 までの整数を指定してください: --jobs=5000\n"_s + hintJa;
    QTest::newRow("a size out of range")
        << misuse(Misuse::OutOfRange, "--size=10001")
        << program + u"'--size=10001': a whole number from 1 to 10000 is needed\n"_s + hint
        << program + u"1 から 10000 までの整数を指定してください: --size=10001\n"_s + hintJa;
    // 14 x 3000 = 42000 points, over the bound of 10000. The argument is the pair of options as
    // the parser joins them.
    QTest::newRow("characters too large to print")
        << misuse(Misuse::PrintTooLarge, "--size=14 --scale=3000")
        << program
               + u"'--size=14 --scale=3000': characters of more than 10000 points (the size times the scale) "
                 u"cannot be drawn\n"_s
               + hint
        << program + u"大きさ×倍率が 10000 ポイントを超える文字は描けません: --size=14 --scale=3000\n"_s
               + hintJa;
    // The argument is a number of MiB and not an option. This is the one misuse in the table
    // without the hint about the help.
    QTest::newRow("characters too large for the memory")
        << misuse(Misuse::GlyphsBeyondMemory, "397")
        << program + u"characters this large need 397 MiB to draw, more than the memory available\n"_s
        << program + u"この大きさの文字を描くには 397 MiB 要り、使えるメモリより多すぎます\n"_s;

    const auto reason = [](Reason why, const QString &detail) {
        // These texts carry neither the program's name nor a line break, unlike those above. They
        // are made to stand behind a picture's name, and ErrorOutput::printLine() adds the name,
        // the colon and the break.
        return Text([=](Language language) { return reasonText(language, why, detail); });
    };
    // The detail is a reason of the core and goes through the same translation as the sentence
    // around it. A detail without a translation, as in the rows for the folder and the lists,
    // stays in English.
    QTest::newRow("cannot read") << reason(Reason::CannotRead, u"not a regular file"_s)
                                 << u"cannot read the picture: not a regular file"_s
                                 << u"画像を読み込めません: 普通のファイルではありません"_s;
    QTest::newRow("cannot save") << reason(Reason::CannotSave, u"there is no picture to save"_s)
                                 << u"cannot save the result: there is no picture to save"_s
                                 << u"結果を保存できません: 保存する画像がありません"_s;
    QTest::newRow("the same result") << reason(Reason::SameResult, u"out/a(Fernquill).bmp"_s)
                                     << u"an earlier picture has the same result: out/a(Fernquill).bmp"_s
                                     << u"先の画像と結果の名前が同じです: out/a(Fernquill).bmp"_s;
    QTest::newRow("an empty name") << reason(Reason::EmptyName, {}) << u"a name in the list is empty"_s
                                   << u"一覧に空の名前があります"_s;
    // The dots are added by the text and are not part of the detail, which holds only the start of
    // the name.
    QTest::newRow("a long name") << reason(Reason::LongName, u"xxxx"_s)
                                 << u"a name in the list is longer than any path: xxxx..."_s
                                 << u"一覧にどのパスより長い名前があります: xxxx..."_s;
    QTest::newRow("cannot make the folder")
        << reason(Reason::CannotMakeFolder, u"Not a directory"_s)
        << u"cannot make the folder: Not a directory"_s << u"フォルダを作れません: Not a directory"_s;
    QTest::newRow("cannot read the list") << reason(Reason::CannotReadList, u"No such file or directory"_s)
                                          << u"cannot read the list of names: No such file or directory"_s
                                          << u"名前の一覧を読めません: No such file or directory"_s;
    QTest::newRow("cannot write the results")
        << reason(Reason::CannotWriteOutput, u"No space left on device"_s)
        << u"cannot write to standard output: No space left on device"_s
        << u"標準出力に書き込めません: No space left on device"_s;

    QTest::newRow("skipped") << Text(skippedText) << u"skipped, the result exists"_s
                             << u"結果がすでにあるので飛ばしました"_s;
    // The count stands at the end behind a colon, so the English needs no separate form for one
    // picture.
    QTest::newRow("own results")
        << Text([](Language language) { return ownResultsText(language, 2, u"NAME(Fernquill).bmp"_s); })
        << program + u"pictures skipped as this batch's own results (NAME(Fernquill).bmp): 2\n"_s
        << program + u"このバッチの結果（NAME(Fernquill).bmp）なので飛ばした画像: 2 枚\n"_s;
    QTest::newRow("given before") << Text([](Language language) { return givenBeforeText(language, 3); })
                                  << program + u"files given more than once, drawn once: 3\n"_s
                                  << program + u"二度以上指定されたので一度だけ描いたファイル: 3 個\n"_s;
    QTest::newRow("a large SVG")
        << Text([](Language language) { return largeSvgNote(language, 1234567); })
        << u"the SVG holds 1234567 characters; some renderers load no more than 1,000,000 elements"_s
        << u"SVG に 1234567 文字あります。要素を 1,000,000 までしか読まない表示ソフトもあります"_s;
    QTest::newRow("progress") << Text([](Language language) {
        // In order: pictures done, pictures in all, the fraction, the milliseconds gone and left,
        // and whether more names may come. 0.214 shows as 21%, 5000 as 0:05 and 19000 as 0:19. The
        // percentage comes from the fraction and not from the two counts.
        return progressText(language, {12, 56, 0.214, 5000, 19000, false});
    }) << u"12/56  21%  0:05 elapsed  0:19 left"_s
                              << u"12/56 枚  21%  経過 0:05  残り 0:19"_s;
}

// Every text of the batch a user reads, as the user reads it, in both languages.
void TestBatchRules::textsInBothLanguages()
{
    QFETCH(Text, text);
    QFETCH(QString, english);
    QFETCH(QString, japanese);
    QCOMPARE(text(Language::English), english);
    QCOMPARE(text(Language::Japanese), japanese);
}

// A name can hold any byte but a slash and NUL, and one with control characters could move the
// cursor or clear the screen. Such bytes are written out as \x and two hexadecimal digits, and the
// rest stays as it is.
void TestBatchRules::namesOnATerminal_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("plain") << QByteArray("写真/ねこ.bmp") << QByteArray("写真/ねこ.bmp");
    // Only the ESC byte is replaced. Without it "[2J" is plain text and no longer clears the
    // screen.
    QTest::newRow("an escape sequence") << QByteArray("e\x1b[2Jvil.bmp") << QByteArray("e\\x1b[2Jvil.bmp");
    QTest::newRow("a line break and DEL") << QByteArray("a\nb\x7f.bmp") << QByteArray("a\\x0ab\\x7f.bmp");
    // U+009B is one character that starts a control sequence just as ESC and [ do. It takes two
    // bytes in UTF-8, and both are written out. The literal is split because a hexadecimal escape
    // runs on as long as digits follow, and would take the "31" into itself.
    QTest::newRow("a C1 control in UTF-8") << QByteArray("a\xc2\x9b"
                                                         "31m.bmp")
                                           << QByteArray("a\\xc2\\x9b31m.bmp");
    // Bytes that form no character pass unchanged, so a name in an older encoding is shown with
    // the very bytes it has on disk.
    QTest::newRow("bytes that are not UTF-8") << QByteArray("\xff\xfe.bmp") << QByteArray("\xff\xfe.bmp");
}

void TestBatchRules::namesOnATerminal()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, shown);
    QCOMPARE(terminalSafe(name), shown);
}

void TestBatchRules::meminfo()
{
    // The kB of this file are units of 1024 bytes, so the answer is 21445689344, which needs 64
    // bits. The other lines must not be taken for the one asked for.
    QCOMPARE(memAvailable("MemTotal:       32000000 kB\nMemFree:  100 kB\nMemAvailable:   20943056 kB\n"),
             std::optional<qint64>(qint64(20943056) * 1024));
    // A missing or unreadable figure is no value rather than 0, since 0 would mean that there is
    // no memory at all.
    QCOMPARE(memAvailable("MemTotal: 5 kB\n"), std::nullopt);
    QCOMPARE(memAvailable("MemAvailable: lots\n"), std::nullopt);
    // Reads the real file of the running system, so this test needs Linux with /proc mounted.
    QVERIFY(availableMemory(u"/proc/meminfo"_s).value_or(0) > 0);
    QCOMPARE(availableMemory(u"/nonexistent/meminfo"_s), std::nullopt);
    // Four bytes for each pixel of the source, four for each of the canvas, and 1 MiB on top: 8 x
    // 1920 x 1080 + 1048576 = 17637376. At twice the sides the canvas has four times the pixels,
    // hence 4 x (1 + 4) for each source pixel in the next line.
    QCOMPARE(pictureBytes({1920, 1080}, {1920, 1080}), qint64(8) * 1920 * 1080 + (1 << 20));
    QCOMPARE(pictureBytes({1920, 1080}, {3840, 2160}), qint64(4 * 5) * 1920 * 1080 + (1 << 20));
    // No canvas, as canvasSize() gives for an SVG. An invalid QSize is -1 x -1, and the product of
    // those is 1, so it has to be left out of the sum and not simply multiplied.
    QCOMPARE(pictureBytes({1920, 1080}, {}), qint64(4) * 1920 * 1080 + (1 << 20));
}

void TestBatchRules::memoryFits()
{
    // The arguments are what is in use, what is needed and what there is. With nothing in use the
    // picture is let in even if it needs 100 of 10, or it would never get its turn.
    QVERIFY(fitsBeside(0, 100, 10)); // alone: tried whatever it needs
    // 40 + 60 = 100 is exactly the limit and fits, and 41 + 60 is one too many.
    QVERIFY(fitsBeside(40, 60, 100));
    QVERIFY(!fitsBeside(41, 60, 100));
    QVERIFY(fitsBeside(1000, 1000, -1)); // no limit known
}

void TestBatchRules::figures()
{
    QCOMPARE(durationText(-1), u"-:--"_s);
    QCOMPARE(durationText(0), u"0:00"_s);
    // Part of a second is cut off and not rounded: 65999 ms is 1:05, not 1:06.
    QCOMPARE(durationText(65999), u"1:05"_s);
    QCOMPARE(durationText(3599000), u"59:59"_s);
    // The hours appear only from a full hour on, and the minutes then get two digits. 3723 seconds
    // are 1 hour, 2 minutes and 3 seconds.
    QCOMPARE(durationText(3600000), u"1:00:00"_s);
    QCOMPARE(durationText(3723000), u"1:02:03"_s);
    // With nothing done there is no speed to go by, and dividing by the fraction would be a
    // division by zero. The -1 stands for an unknown time, which durationText() shows as -:--.
    QCOMPARE(remainingMs(5000, 0), qint64(-1));
    // A quarter took 5000 ms, so the other three quarters take 5000 x 0.75 / 0.25 = 15000 ms.
    QCOMPARE(remainingMs(5000, 0.25), qint64(15000));
    QCOMPARE(remainingMs(5000, 1), qint64(0));
    // The last argument is the number of cells in the bar. 8 x 0.25 fills two of them.
    QCOMPARE(progressLine(Language::English, {12, 56, 0.25, 5000, 15000}, 8),
             u"[##------] 12/56  25%  0:05 elapsed  0:15 left"_s);
    QCOMPARE(progressLine(Language::Japanese, {0, 3, 0, 0, -1}, 4),
             u"[----] 0/3 枚  0%  経過 0:00  残り -:--"_s);
    // A fraction above 1 is cut to 1, for the percentage and for the cells alike, so the bar
    // cannot run out of its frame.
    QCOMPARE(progressLine(Language::English, {3, 3, 1.2, 1000, 0}, 4),
             u"[####] 3/3  100%  0:01 elapsed  0:00 left"_s);
    // More to come than the list has given yet.
    QCOMPARE(progressLine(Language::English, {2, 40, 0.05, 1000, 19000, true}, 4),
             u"[----] 2/40+  5%  0:01 elapsed  0:19 left"_s);
}

namespace {

// What was written into a pipe and not yet read, without waiting.
QByteArray drained(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    // On an empty pipe a non-blocking read fails at once, and that ends the loop. The pipe must be
    // opened with O_NONBLOCK for this: on a blocking one, with its writing end still open, the
    // read would wait for ever.
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    return bytes;
}

} // namespace

// The bar on a terminal at the times its clock gives: redrawn at most every
// 200 ms unless a line took its place or the batch is at its end, and its
// fraction never smaller than one it showed.
void TestBatchRules::theBarNeverGoesBack()
{
    // The first end is read by the test, and the second takes the place of the terminal.
    int ends[2];
    QVERIFY(::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0);
    qint64 now = 2000;
    {
        // The clock is a function that looks at the test's own variable, so time moves only when
        // the test sets it. Its value counts as the time gone by: at 2000 the bar says 0:02.
        ErrorOutput errors(
            Language::English, true, true, [&] { return now; }, ends[1]);
        // Half done after 2 seconds leaves another 2. The bar is 20 cells wide, so 10 are filled.
        // Each drawing starts with a carriage return and the sequence that clears to the end of
        // the line, so nothing of a longer one stays behind.
        errors.showProgress({1, 2, 0.5});
        QCOMPARE(drained(ends[0]),
                 QByteArray("\r\x1b[K[##########----------] 1/2  50%  0:02 elapsed  0:02 left"));
        now = 2100;
        // A line does not wait for the 200 ms. It clears the bar first, so the text starts on an
        // empty line, and its line break leaves a fresh one for the next bar.
        errors.printLine("cut.png", u"cannot read the picture: the file is damaged"_s);
        QCOMPARE(drained(ends[0]),
                 QByteArray("\r\x1b[Kcut.png: cannot read the picture: the file is damaged\n"));
        // Drawn again at once under the line, at the fraction it had.
        errors.showProgress({1, 3, 0.33});
        // The total has grown from 2 to 3 and the true fraction has fallen to 0.33, but the bar
        // stays at 50%. The counts tell the new state, and the time left follows the fraction that
        // is shown.
        QCOMPARE(drained(ends[0]),
                 QByteArray("\r\x1b[K[##########----------] 1/3  50%  0:02 elapsed  0:02 left"));
        now = 2299;
        // Only 199 ms after the drawing at 2100, so nothing is written.
        errors.showProgress({2, 3, 0.6});
        QCOMPARE(drained(ends[0]), QByteArray());
        now = 2300;
        errors.showProgress({2, 4, 0.25});
        // Exactly 200 ms is enough. The bar shows 50% and not 60%: the 0.6 of the call before was
        // never drawn, and only a fraction the user has seen holds the bar up.
        QCOMPARE(drained(ends[0]),
                 QByteArray("\r\x1b[K[##########----------] 2/4  50%  0:02 elapsed  0:02 left"));
        now = 6100;
        errors.showProgress({3, 4, 0.75});
        // Three quarters in 6100 ms leave 6100 x 0.25 / 0.75, or about 2033 ms, shown as 0:02.
        QCOMPARE(drained(ends[0]),
                 QByteArray("\r\x1b[K[###############-----] 3/4  75%  0:06 elapsed  0:02 left"));
        // The end at once, and once.
        now = 6150;
        // Only 50 ms have passed since the last drawing, so it is the fraction of 1 that gets this
        // one through.
        errors.showProgress({4, 4, 1});
        QCOMPARE(drained(ends[0]),
                 QByteArray("\r\x1b[K[####################] 4/4  100%  0:06 elapsed  0:00 left"));
        now = 9000;
        // More than 200 ms have gone by, yet the finished bar is not drawn a second time.
        errors.showProgress({4, 4, 1});
        QCOMPARE(drained(ends[0]), QByteArray());
        // The bar has no line break of its own. This one leaves it standing and puts whatever
        // comes next on a line below.
        errors.finish();
        QCOMPARE(drained(ends[0]), QByteArray("\n"));
    }
    {
        // Without a bar, only the lines.
        ErrorOutput errors(
            Language::Japanese, false, false, [&] { return now; }, ends[1]);
        // Nothing comes of this call, nor of finish() below. The line is printed without any
        // escape sequence, fit for a file or a pipe.
        errors.showProgress({1, 2, 0.5});
        errors.printLine("a.png", u"画像を読み込めません: ファイルが壊れています"_s);
        errors.finish();
        QCOMPARE(drained(ends[0]), QByteArray("a.png: 画像を読み込めません: ファイルが壊れています\n"));
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

// Results written to the terminal the bar is drawn on, as the batch wires
// them when its standard output and error are one terminal: each lands on a
// line of its own, however the bar's redraws on another thread fall between
// them.
void TestBatchRules::resultsNeverLandOnTheBar()
{
    // Enough results that a redraw between a result's clearing of the bar and
    // its write, where one can fall, is all but certain to.
    constexpr int Results = 60000;
    int ends[2];
    // The pipe blocks here, unlike the one in the test before, so that no write is lost when it is
    // full. It holds far less than is written, so a reader has to run all the while or the writers
    // would stand still.
    QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
    QByteArray shown;
    // Until it is joined, only this thread touches the bytes it gathers. It ends when read()
    // returns 0, which happens once the writing end is closed.
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            shown.append(buffer, got);
    });
    {
        // Every redraw is due: the clock moves a second a look.
        std::atomic<qint64> now = 0;
        // Two threads may ask for the time, hence the atomic counter. Each look adds 1000 ms, more
        // than the 200 between redraws.
        ErrorOutput errors(
            Language::English, true, true, [&] { return now += 1000; }, ends[1]);
        // Writes to the same end as the bar and knows the bar's owner, so it can have the bar
        // cleared before a result. It holds a pointer to errors, which is declared first and so is
        // destroyed after it.
        ResultOutput results(ends[1], false, true, &errors);
        std::atomic<bool> done = false;
        std::thread bar([&] {
            while (!done)
                errors.showProgress({0, 3, 0});
        });
        for (int i = 0; i < Results; ++i) {
            results.keep("r.bmp");
            // Flushed after each name, so that every result is a write of its own and has its own
            // chance to meet a redraw.
            results.flush();
        }
        done = true;
        // The thread uses errors by reference, so it has to be over before this block ends and
        // errors goes.
        bar.join();
    }
    ::close(ends[1]);
    // The writing end must be closed before this. With it open the reader would wait for more
    // bytes and never return.
    reader.join();
    ::close(ends[0]);
    const QList<QByteArray> between = shown.split('\n');
    QCOMPARE(shown.count("r.bmp\n"), Results);
    // In a line "\r\x1b[Kr.bmp" the sequence starts at 1, so the first mid() gives "[Kr.bmp" and
    // the second takes off the two characters left of it. In a line without the sequence
    // lastIndexOf() is -1, both cuts are 0 and the line stays whole.
    for (const QByteArray &line : between) {
        // What follows the last clearing of the line is a result alone.
        const QByteArray last = line.mid(line.lastIndexOf("\x1b[K") + 1).mid(line.contains("\x1b[K") ? 2 : 0);
        // If a redraw had slipped in before the result, the rest would be a bar with r.bmp behind
        // it and not the name alone. Lines without a result are passed over, such as what the bar
        // leaves at the end.
        if (last.contains("r.bmp"))
            QCOMPARE(last, QByteArray("r.bmp"));
    }
}

void TestBatchRules::exitStatus()
{
    // The last count is the failures, and without them the status is 0, even for a batch with
    // nothing to do.
    QCOMPARE(batchExitStatus(3, 0, 0), 0);
    QCOMPARE(batchExitStatus(0, 3, 0), 0);
    QCOMPARE(batchExitStatus(0, 0, 0), 0);
    // Some failed, but something else went well. A count in either of the first two places is
    // enough for 1, and 2 is left for a batch in which everything failed.
    QCOMPARE(batchExitStatus(2, 0, 1), 1);
    QCOMPARE(batchExitStatus(0, 1, 1), 1);
    QCOMPARE(batchExitStatus(0, 0, 2), 2);
}

// This main makes no application object, so the rules tested here have to work without one, as
// they must before the toolkit runs. The class with its Q_OBJECT stands in a source file and not
// in a header, so the code moc writes for it has to be included below.
QTEST_APPLESS_MAIN(TestBatchRules)
#include "test_batch_rules.moc"
