// The command line: what it asks for, the language of the texts, and the
// picture it opens.

#include "pictures/names.h"
#include "program/commandline.h"

#include <QTest>

using namespace bf;
using namespace Qt::Literals::StringLiterals;

// Table-driven checks of parseCommandLine, languageFor and startingPicture. Qt Test calls the slot
// whose name ends in _data first, then runs its partner once for each row, and QFETCH picks the
// row's values by column name. The slots share no members, so each can run alone. Arguments and
// paths cross into the program's functions as bytes, and results are compared as values, with no
// picture file written.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void commandLineOptions_data();
    void commandLineOptions();
    void textLanguage_data();
    void textLanguage();
    void startingPicture_data();
    void startingPicture();
};

void TestCommandLine::commandLineOptions_data()
{
    using Action = CommandLine::Action;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("unknown");
    // The action travels as an int, so the column, the row and QFETCH must all name int: Qt Test
    // rejects a row or fetch of another type.
    const auto row = [](const char *name, QStringList arguments, Action action, QStringList files,
                        QString unknown = QString()) {
        QTest::newRow(name) << arguments << int(action) << files << unknown;
    };
    row("one file", {u"a.bmp"_s}, Action::Open, {u"a.bmp"_s});
    row("more than one file", {u"a.bmp"_s, u"b.bmp"_s}, Action::TooManyFiles, {u"a.bmp"_s, u"b.bmp"_s});
    // Two names alone would give TooManyFiles; -h decides although it comes last, and files is
    // then expected empty.
    row("help wins over files", {u"a.bmp"_s, u"b.bmp"_s, u"-h"_s}, Action::Help, {});
    row("-V is --version", {u"-V"_s}, Action::Version, {});
    row("the first of help and version", {u"--version"_s, u"--help"_s}, Action::Version, {});
    row("unknown long option", {u"--verbose"_s, u"a.bmp"_s}, Action::Misuse, {}, u"--verbose"_s);
    row("unknown short option", {u"a.bmp"_s, u"-x"_s}, Action::Misuse, {}, u"-x"_s);
    row("short options are not combined", {u"-hV"_s}, Action::Misuse, {}, u"-hV"_s);
    row("an unknown option before help", {u"-x"_s, u"--help"_s}, Action::Misuse, {}, u"-x"_s);
    // "fusion" must be consumed as the option's value; counted as a file it would make two names
    // and TooManyFiles.
    row("a toolkit option and its value", {u"-style"_s, u"fusion"_s, u"a.bmp"_s}, Action::Open, {u"a.bmp"_s});
    row("a toolkit option with two dashes", {u"--platform"_s, u"offscreen"_s, u"a.bmp"_s}, Action::Open,
        {u"a.bmp"_s});
    row("a toolkit option joined to its value", {u"-style=fusion"_s, u"a.bmp"_s}, Action::Open, {u"a.bmp"_s});
    // The opposite case: if -reverse swallowed the next argument, a.bmp would be missing from
    // files.
    row("a toolkit flag takes no value", {u"-reverse"_s, u"a.bmp"_s}, Action::Open, {u"a.bmp"_s});
    // Here -x is the title, so it is not reported as unknown, and Open with no file remains a
    // valid result.
    row("a toolkit option's value may look like an option", {u"-title"_s, u"-x"_s}, Action::Open, {});
    row("after --, options are names", {u"--"_s, u"--help"_s}, Action::Open, {u"--help"_s});
    row("after --, still one file", {u"--"_s, u"-x"_s, u"a.bmp"_s}, Action::TooManyFiles,
        {u"-x"_s, u"a.bmp"_s});
    row("a lone dash is a name", {u"-"_s}, Action::Open, {u"-"_s});
    row("empty arguments are passed over", {QString(), u"a.bmp"_s, QString()}, Action::Open, {u"a.bmp"_s});
}

void TestCommandLine::commandLineOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QStringList, files);
    QFETCH(QString, unknown);
    QList<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes << argument.toUtf8();
    const CommandLine line = parseCommandLine(bytes);
    QCOMPARE(int(line.action), action);
    QStringList seen;
    for (const QByteArray &file : line.files)
        seen << QString::fromUtf8(file);
    QCOMPARE(seen, files);
    // Rows without an unknown option expect a null QString; it compares equal to an empty one.
    QCOMPARE(QString::fromUtf8(line.unknown), unknown);
}

void TestCommandLine::textLanguage_data()
{
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<bool>("japanese");
    QTest::newRow("Japanese") << QStringList{u"ja-JP"_s, u"ja"_s} << true;
    QTest::newRow("Japanese alone") << QStringList{u"ja"_s} << true;
    QTest::newRow("English") << QStringList{u"en-GB"_s} << false;
    // Only the first language counts, so a Japanese entry in second place does not switch the
    // texts.
    QTest::newRow("Japanese second") << QStringList{u"de-DE"_s, u"ja-JP"_s} << false;
    // Guards against a bare prefix test, which would take "jam" for "ja".
    QTest::newRow("a language code beginning with ja") << QStringList{u"jam"_s} << false;
    QTest::newRow("C") << QStringList{u"C"_s} << false;
    QTest::newRow("none") << QStringList{} << false;
}

void TestCommandLine::textLanguage()
{
    QFETCH(QStringList, uiLanguages);
    QFETCH(bool, japanese);
    QCOMPARE(languageFor(uiLanguages) == Language::Japanese, japanese);
}

void TestCommandLine::startingPicture_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("path"); // as bytes
    QTest::newRow("relative") << QByteArray("cat.bmp") << QByteArray("/home/u")
                              << QByteArray("/home/u/cat.bmp");
    // The folder already ends in a slash, so joining must not add a second one.
    QTest::newRow("relative, in a subfolder")
        << QByteArray("a/cat.bmp") << QByteArray("/") << QByteArray("/a/cat.bmp");
    QTest::newRow("absolute") << QByteArray("/x/cat.bmp") << QByteArray("/home/u")
                              << QByteArray("/x/cat.bmp");
    QTest::newRow("no working folder") << QByteArray("cat.bmp") << QByteArray() << QByteArray("cat.bmp");
    // The byte 0xFF never occurs in UTF-8, so a plain UTF-8 round trip would lose it; folder and
    // name must come back byte for byte.
    QTest::newRow("bytes that are not UTF-8") << QByteArray("\x89\xE6\x91\x9C.bmp") << QByteArray("/\xff")
                                              << QByteArray("/\xff/\x89\xE6\x91\x9C.bmp");
}

void TestCommandLine::startingPicture()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, path);
    // The bf:: is needed: inside the class the plain name finds the test slot, which hides the
    // function.
    const std::optional<QString> picture =
        bf::startingPicture({CommandLine::Action::Open, {file}, {}}, folder);
    // QVERIFY leaves the slot on failure, so the optional is not dereferenced when empty.
    QVERIFY(picture);
    QCOMPARE(pathToBytes(*picture), path);
    // No picture results from Open without a file, nor from another action that carries one.
    QVERIFY(!bf::startingPicture({CommandLine::Action::Open, {}, {}}, folder));
    QVERIFY(!bf::startingPicture({CommandLine::Action::Help, {file}, {}}, folder));
}

// This main creates no application object, so the functions tested here must work without one.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
