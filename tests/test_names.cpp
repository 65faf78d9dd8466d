// File names as the picture files carry them: the window's extension test
// and base name, names as the file system's bytes, file URLs, and the folder
// a name lies in.

#include "pictures/names.h"

#include <QTest>
#include <QUrl>

using namespace bf;
using namespace Qt::Literals::StringLiterals;

// Checks how picture paths are cut, classified and converted between file system bytes, QString
// and file URLs. Qt Test runs each test slot once per row of the _data slot that shares its name,
// and the slot fetches its columns by name, so column names and types must agree in both. The
// slots share no state, and the conversion tests go there and back, so a name that is not valid
// UTF-8 must come out with the bytes it went in with.
class TestNames : public QObject
{
    Q_OBJECT

private slots:
    void cutName_data();
    void cutName();
    void bitmapExtension_data();
    void bitmapExtension();
    void namesAsBytes_data();
    void namesAsBytes();
    void fileUrls_data();
    void fileUrls();
    void folderOf_data();
    void folderOf();
};

void TestNames::cutName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("base");
    QTest::newRow("file") << u"/pics/cat.bmp"_qs << true << u"/pics/cat"_qs;
    // Exactly four characters can be cut: the result is an empty string that still counts as a
    // value, unlike the refusal in the next row.
    QTest::newRow("four characters") << u"/a.b"_qs << true << QString();
    QTest::newRow("three characters") << u"/ab"_qs << false << QString();
    // The cut counts UTF-16 units: 1 for the slash, 2 for the emoji and 4 for ".bmp" make 7, and
    // taking 4 off leaves 3, the pair whole.
    QTest::newRow("surrogates count as two") << QString(u"/"_qs + QString::fromUcs4(U"😀") + u".bmp"_qs)
                                             << true << QString(u"/"_qs + QString::fromUcs4(U"😀"));
}

void TestNames::cutName()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(QString, base);
    const std::optional<QString> cut = CutName(path);
    QCOMPARE(cut.has_value(), ok);
    // A refused path holds no value, so the optional is read only in rows that expect one.
    if (ok)
        QCOMPARE(*cut, base);
}

void TestNames::bitmapExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow(".bmp") << u"/a/cat.bmp"_qs << true;
    QTest::newRow(".BMP") << u"/a/cat.BMP"_qs << true;
    // Only the all-lower and all-upper spellings pass; this is no case-insensitive comparison.
    QTest::newRow(".Bmp") << u"/a/cat.Bmp"_qs << false;
    QTest::newRow(".bmP") << u"/a/cat.bmP"_qs << false;
    QTest::newRow(".png") << u"/a/cat.png"_qs << false;
    QTest::newRow("bmp without dot") << u"/a/catbmp"_qs << false;
    QTest::newRow("short") << u"bmp"_qs << false;
}

void TestNames::bitmapExtension()
{
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    QCOMPARE(bf::hasBitmapExtension(path), accepted);
}

void TestNames::namesAsBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown"); // as the caption and messages show it
    QTest::newRow("ascii") << QByteArray("/pics/cat.bmp") << u"/pics/cat.bmp"_qs;
    QTest::newRow("utf-8") << QByteArray("/\xe5\x86\x99\xe7\x9c\x9f/\xe3\x81\xad\xe3\x81\x93.bmp")
                           << u"/写真/ねこ.bmp"_qs;
    QTest::newRow("four-byte utf-8") << QByteArray("/\xf0\x9f\x98\x80.bmp")
                                     << QString(u"/"_qs + QString::fromUcs4(U"😀") + u".bmp"_qs);
    // 画像 in Shift-JIS: 89 E6 is no UTF-8, E6 91 9C happens to be (摜).
    QTest::newRow("shift-jis") << QByteArray("/\x89\xe6\x91\x9c.bmp") << u"/\uFFFD摜.bmp"_qs;
    // E9 would open a three-byte sequence, but a dot follows, so that one byte is shown as one
    // U+FFFD.
    QTest::newRow("latin-1") << QByteArray("/caf\xe9.bmp") << u"/caf\uFFFD.bmp"_qs;
    QTest::newRow("overlong slash") << QByteArray("/a\xc0\xaf.bmp") << u"/a\uFFFD\uFFFD.bmp"_qs;
    // ED A0 80 would encode the surrogate U+D800, which UTF-8 forbids; each of the three bytes
    // gets its own U+FFFD.
    QTest::newRow("encoded surrogate") << QByteArray("/\xed\xa0\x80.bmp") << u"/\uFFFD\uFFFD\uFFFD.bmp"_qs;
    QTest::newRow("cut sequence") << QByteArray("/\xe3\x81") << u"/\uFFFD\uFFFD"_qs;
}

void TestNames::namesAsBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QString path = bf::pathFromBytes(bytes);
    // The path has to keep bytes that are not UTF-8 recoverable; the shown form below loses them
    // to U+FFFD and cannot lead back to the file.
    QCOMPARE(bf::pathToBytes(path), bytes);
    QCOMPARE(bf::displayPath(path), shown);
    QVERIFY(bf::hasBitmapExtension(path) == bytes.endsWith(".bmp"));
}

void TestNames::fileUrls_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<bool>("local");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << QByteArray("file:///tmp/cat.bmp") << true << QByteArray("/tmp/cat.bmp");
    QTest::newRow("utf-8") << QByteArray("file:///tmp/%E3%81%AD.bmp") << true
                           << QByteArray("/tmp/\xe3\x81\xad.bmp");
    QTest::newRow("shift-jis") << QByteArray("file:///tmp/%89%E6%91%9C.bmp") << true
                               << QByteArray("/tmp/\x89\xe6\x91\x9c.bmp");
    QTest::newRow("in a shift-jis folder")
        << QByteArray("file:///tmp/%89%E6/a.bmp") << true << QByteArray("/tmp/\x89\xe6/a.bmp");
    // %25 is decoded once, to a bare percent sign, and must be escaped again on the way back for
    // the URL to match.
    QTest::newRow("space and percent")
        << QByteArray("file:///tmp/a%20b%25.bmp") << true << QByteArray("/tmp/a b%.bmp");
    QTest::newRow("localhost") << QByteArray("file://localhost/tmp/a.bmp") << true
                               << QByteArray("/tmp/a.bmp");
    QTest::newRow("another host") << QByteArray("file://elsewhere/tmp/a.bmp") << false << QByteArray();
    QTest::newRow("http") << QByteArray("http://example.invalid/a.bmp") << false << QByteArray();
    // As a C string this path would end at the NUL and name /tmp/photo.bmp.bak, another file, so
    // the URL is refused.
    QTest::newRow("a NUL inside") << QByteArray("file:///tmp/photo.bmp.bak%00.bmp") << false << QByteArray();
}

void TestNames::fileUrls()
{
    QFETCH(QByteArray, url);
    QFETCH(bool, local);
    QFETCH(QByteArray, bytes);
    const std::optional<QString> path = bf::pathFromFileUrl(QUrl::fromEncoded(url));
    QCOMPARE(path.has_value(), local);
    if (!local)
        return;
    QCOMPARE(bf::pathToBytes(*path), bytes);
    // And back: the URL a dragged result carries names the same bytes.
    const QUrl back = bf::fileUrlOf(*path);
    QVERIFY(back.isLocalFile());
    // If the way back fails, value_or gives an empty path, which fails the comparison instead of
    // reading an empty optional.
    QCOMPARE(bf::pathToBytes(bf::pathFromFileUrl(back).value_or(QString())), bytes);
    if (!url.startsWith("file://localhost"))
        QCOMPARE(back.toEncoded(), url);
}

void TestNames::folderOf_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("folder");
    QTest::newRow("a file in a folder") << QByteArray("/home/u/cat") << QByteArray("/home/u");
    // The root keeps its slash; an empty result would look the same as that of a bare name, which
    // has no folder.
    QTest::newRow("a file at the root") << QByteArray("/cat") << QByteArray("/");
    QTest::newRow("a bare name") << QByteArray("cat") << QByteArray();
    QTest::newRow("nothing") << QByteArray() << QByteArray();
    QTest::newRow("bytes that are not UTF-8") << QByteArray("/\x89\xE6/cat") << QByteArray("/\x89\xE6");
}

void TestNames::folderOf()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, folder);
    // The bf:: is needed: inside this class the plain name finds the test slot folderOf first.
    QCOMPARE(bf::folderOf(path), folder);
}

QTEST_APPLESS_MAIN(TestNames)
#include "test_names.moc"
