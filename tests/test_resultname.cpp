// The name of a run's result: beside its source, the text in brackets, cut
// to fit the file system, whatever the source's name and extension.

#include "mosaic/resultname.h"
#include "pictures/names.h"

#include <QTest>

using namespace bf;
using namespace Qt::Literals::StringLiterals;

// Checks how a result's path is put together from a source's path, a bracketed text and an
// extension, by comparing finished paths with literal ones. Qt Test calls the slot ending in _data
// first and then runs its partner once per row, which fetches the columns by name. The two slots
// without rows deal with the length limit and with names that are not UTF-8, where bytes count and
// not characters. The slots share no state, so they can run alone or in any order.
class TestResultName : public QObject
{
    Q_OBJECT

private slots:
    void outputPath_data();
    void outputPath();
    void outputPathFitsTheFileSystem();
    void resultNameOfAnySource_data();
    void resultNameOfAnySource();
    void outputPathOfABytesName();
};

void TestResultName::outputPath_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << u"/pics/cat"_qs << u"Fernquill"_qs << u"/pics/cat(Fernquill).bmp"_qs;
    QTest::newRow("japanese") << u"/pics/猫"_qs << u"あい"_qs << u"/pics/猫(あい).bmp"_qs;
    QTest::newRow("blanks stay") << u"/p/a"_qs << u"  "_qs << u"/p/a(  ).bmp"_qs;
    // Only the slashes are replaced. The dots can stay, since without a separator ".." is no step
    // to a parent folder: "../x/y" becomes ".._x_y" within one file name.
    QTest::newRow("slash and dots") << u"/p/a"_qs << u"../x/y"_qs << u"/p/a(.._x_y).bmp"_qs;
    QTest::newRow("backslash") << u"/p/a"_qs << u"a\\b"_qs << u"/p/a(a_b).bmp"_qs;
    QTest::newRow("nul") << u"/p/a"_qs << QString(u"a"_qs + QChar(0) + u"b"_qs) << u"/p/a(a_b).bmp"_qs;
    QTest::newRow("pasted line break") << u"/p/t"_qs << u"a\r\nb"_qs << u"/p/t(a__b).bmp"_qs;
    QTest::newRow("tab") << u"/p/t"_qs << u"\t"_qs << u"/p/t(_).bmp"_qs;
    // Replacement goes by character, not by byte: U+0085 takes two bytes in UTF-8 but leaves a
    // single underscore.
    QTest::newRow("delete and a C1 control") << u"/p/t"_qs << u"a\u007f\u0085b"_qs << u"/p/t(a__b).bmp"_qs;
    QTest::newRow("no folder") << u"cat"_qs << u"F"_qs << u"cat(F).bmp"_qs;
}

void TestResultName::outputPath()
{
    QFETCH(QString, base);
    QFETCH(QString, text);
    QFETCH(QString, path);
    QCOMPARE(bf::outputPath(base, text), path);
}

void TestResultName::outputPathFitsTheFileSystem()
{
    const QString base = u"/tmp/photo"_qs;
    // "photo(" and ").bmp" take 11 bytes and leave 244 of the 255. 81 characters fill 243 of them,
    // so the name ends at 254 bytes; the lower bound below fails if the cut drops more than it
    // must.
    const QString text = QString(300, u'字'); // 3 bytes each in UTF-8
    const QString path = bf::outputPath(base, text);
    // The limit holds for one name and not for the whole path, so the five characters of "/tmp/"
    // are taken off before counting.
    const QString name = path.mid(5);
    QVERIFY(name.toUtf8().size() <= 255);
    QVERIFY(name.toUtf8().size() > 255 - 3);
    QVERIFY(path.startsWith(u"/tmp/photo("));
    QVERIFY(path.endsWith(u").bmp"));

    // A pair of surrogates is never cut in half.
    QString pairs;
    for (int i = 0; i < 100; ++i)
        pairs += QString::fromUcs4(U"😀");
    const QString cut = bf::outputPath(base, pairs);
    QVERIFY(!cut.isEmpty());
    QVERIFY(cut.mid(5).toUtf8().size() <= 255);
    QVERIFY(cut.mid(5).toUtf8().size() > 255 - 4);
    // Half a pair has no UTF-8 form and would come back as another character, so the round trip
    // shows a bad cut. Here 61 whole pairs of 4 bytes fill the 244 exactly.
    QCOMPARE(QString::fromUtf8(cut.toUtf8()), cut);

    // One- and two-byte characters count as such.
    const QString mixed = bf::outputPath(base, QString(2, u'a') + QString(300, u'é'));
    // The two letters and 121 accented ones make 2 + 242 = 244 bytes, which with the 11 around
    // them reach the limit exactly.
    QCOMPARE(mixed.mid(5).toUtf8().size(), 255);
}

void TestResultName::resultNameOfAnySource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("path");
    QTest::newRow("bmp as the window names it") << u"/p/cat.bmp"_qs << u".bmp"_qs << u"/p/cat(F).bmp"_qs;
    QTest::newRow("upper-case bmp") << u"/p/cat.BMP"_qs << u".bmp"_qs << u"/p/cat(F).bmp"_qs;
    QTest::newRow("bmp to png") << u"/p/cat.bmp"_qs << u".png"_qs << u"/p/cat(F).png"_qs;
    QTest::newRow("jpeg to svg") << u"/p/photo.jpeg"_qs << u".svg"_qs << u"/p/photo(F).svg"_qs;
    QTest::newRow("last dot only") << u"/p/a.tar.png"_qs << u".png"_qs << u"/p/a.tar(F).png"_qs;
    QTest::newRow("no extension") << u"/p/scan"_qs << u".png"_qs << u"/p/scan(F).png"_qs;
    QTest::newRow("dot in the folder only") << u"/p.d/scan"_qs << u".png"_qs << u"/p.d/scan(F).png"_qs;
    // The only dot opens the name, so nothing is left of it and the brackets follow the slash
    // directly.
    QTest::newRow("all extension") << u"/p/.bmp"_qs << u".bmp"_qs << u"/p/(F).bmp"_qs;
    QTest::newRow("hidden with extension") << u"/p/.scan.jpg"_qs << u".png"_qs << u"/p/.scan(F).png"_qs;
    QTest::newRow("trailing dot") << u"/p/scan."_qs << u".png"_qs << u"/p/scan(F).png"_qs;
    QTest::newRow("bare name") << u"scan.jpg"_qs << u".png"_qs << u"scan(F).png"_qs;
}

void TestResultName::resultNameOfAnySource()
{
    QFETCH(QString, source);
    QFETCH(QString, extension);
    QFETCH(QString, path);
    QCOMPARE(bf::outputPath(bf::withoutExtension(source), u"F"_qs, extension), path);
    // What the window names its result stays as it was.
    if (bf::hasBitmapExtension(source))
        QCOMPARE(bf::withoutExtension(source), *bf::CutName(source));
}

void TestResultName::outputPathOfABytesName()
{
    // 0x89 cannot start a UTF-8 character, while the three bytes after it form a valid one. The
    // odd byte has to survive the way into a QString and back, or the result would lie under
    // another name.
    const QString base = bf::pathFromBytes("/tmp/\x89\xe6\x91\x9c");
    const QString path = bf::outputPath(base, u"字"_qs);
    QCOMPARE(bf::pathToBytes(path), QByteArray("/tmp/\x89\xe6\x91\x9c(\xe5\xad\x97).bmp"));
    // A byte that is no UTF-8 takes one byte of the name, not three.
    const QString longest = bf::outputPath(base, QString(300, u'a'));
    // Four bytes of the source and six of "(" and ").bmp" leave room for 245 letters.
    QCOMPARE(bf::pathToBytes(longest).mid(5).size(), 255);
    // A lone surrogate typed into the text cannot pass for a byte of the name.
    const QString typed = bf::outputPath(u"/tmp/a"_qs, QString(QChar(0xDC89)));
    QCOMPARE(bf::pathToBytes(typed), QByteArray("/tmp/a(\xef\xbf\xbd).bmp"));
}

// The class is declared in a .cpp file, so its moc output must be included after it, or the test
// does not link.
QTEST_APPLESS_MAIN(TestResultName)
#include "test_resultname.moc"
