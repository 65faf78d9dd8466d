/*
 * Makes the pictures, damaged image headers and message texts that tests feed in or compare
 * against, and measures how far two pictures differ. colourCoded supplies the pixels for
 * writePicture and for both functions that forge a header. gridWalk fixes the places and
 * characters of a run, expectedPrint draws them, and expectedMosaic is expectedPrint with fixed
 * looks. A fixture that cannot be made stops the program through qFatal, while the comparisons
 * hand their result back to the caller. The last part works on the process and the file system: a
 * temporary write limit, tree removal that ScratchFolder relies on, and an atomic count of live
 * images.
 */
#include "testkit.h"

#include "core/bmpfile.h"
#include "core/fonts.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <csignal>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace testkit {

using namespace Qt::Literals::StringLiterals;

QImage colourCoded(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // Red and green repeat every 256 pixels, so blue carries the number of the 256-pixel tile:
    // (44, 5) gives 44, 5, 40 and (300, 5) gives 44, 5, 56. The sixteen steps per tile column keep
    // colours distinct up to 4096 by 4096 pixels; beyond that they repeat.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256 * 16 + y / 256 + 40) % 256));
    return image;
}

QByteArray encoded(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("cannot encode a test picture as %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

QString writePicture(const QString &path, QSize size)
{
    // The fixture goes through bf::SavePicture, so tests that use it also depend on that function
    // working.
    const bf::SaveResult saved = bf::SavePicture(colourCoded(size), QFile::encodeName(path));
    if (!saved.ok())
        qFatal("cannot write the fixture %s: %s", qPrintable(path), qPrintable(saved.error));
    return path;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    // A missing file and an empty one both give an empty array, so a caller that must tell them
    // apart has to check for the file itself.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString fixedMessage(qint16 code)
{
    // Only codes whose text never varies belong here; any other code ends the program, so a new
    // fixed message needs its own case.
    switch (code) {
    case bf::DropPrompt: return u"左側の四角に処理したい画像（*.bmp）をドラッグ＆ドロップしてくださいね！"_s;
    case bf::ReadyToRun: return u"詳細を設定して、RUNボタンを押してね♪"_s;
    case bf::Stopped:
        return u"ストップしました。設定でも変えるんですか？\r\n設定が完了したら、RUNをクリックです♪"_s;
    case bf::NoMosaicText: return u"あれ！？１点の文字が決められてないよ？ちゃんと決めてね？"_s;
    case bf::MosaicTextTooLong:
        return u"あれ！？１点の文字が２文字以上になっちゃてるよ？１文字にしてよね？"_s;
    case bf::NotABitmap:
        return u"あれ！？画像ファイルがおかしいよ？\r\nBMP画像のファイル形式以外はつかえないから注意してね！"_s;
    default: qFatal("message %d tells a figure or a path", int(code));
    }
}

QString progressMessage(int percent)
{
    // Only %1 is a place marker; the percent sign after it is followed by no digit and stays, so
    // 40 reads as 40%.
    return u"ただいま%1%完成です・・・\r\n止めたいときは、STOPですよ？"_s.arg(percent);
}

QString savedMessage(const QString &path)
{
    return u"おまちどおさま、完成です♪\r\n"_s + path + u"に保存しました♪"_s;
}

QString notSavedMessage(const QString &path)
{
    return u"あれ！？保存できなかったよ？\r\n"_s + path + u"に書き込めるか確かめてね！"_s;
}

namespace {

// The CRC-32 that PNG chunks carry, worked bit by bit from the low end, with the register inverted
// at the start and again at the end.
std::uint32_t crc32(QByteArrayView bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char b : bytes) {
        crc ^= std::uint8_t(b);
        // The subtraction turns the low bit into a mask: 1 becomes all ones and applies the
        // polynomial, 0 becomes zero and leaves a plain shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

QByteArray pngDeclaring(QSize size)
{
    QByteArray bytes = encoded(colourCoded(QSize(4, 3)), "png");
    // The signature, then IHDR: length, type, width, height, ...
    qToBigEndian<std::uint32_t>(std::uint32_t(size.width()), bytes.data() + 16);
    qToBigEndian<std::uint32_t>(std::uint32_t(size.height()), bytes.data() + 20);
    // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes from offset 12, and is
    // stored right behind them at 29. It has to be computed after both sizes are written, or a
    // reader would reject the chunk for its checksum before looking at the size.
    qToBigEndian<std::uint32_t>(crc32(QByteArrayView(bytes).sliced(12, 17)), bytes.data() + 29);
    return bytes;
}

QByteArray jpegDeclaring(QSize size)
{
    QByteArray bytes = encoded(colourCoded(QSize(4, 3)), "jpeg");
    // After the two marker bytes come a two-byte length and one byte of precision, which puts the
    // height at 5 and the width at 7. Both fields hold 16 bits, so a side above 65535 cannot be
    // declared.
    const qsizetype frame = bytes.indexOf("\xff\xc0");
    if (frame < 0)
        qFatal("Qt's JPEG writer wrote no baseline frame header");
    qToBigEndian<std::uint16_t>(std::uint16_t(size.height()), bytes.data() + frame + 5);
    qToBigEndian<std::uint16_t>(std::uint16_t(size.width()), bytes.data() + frame + 7);
    return bytes;
}

// Points lie one spacing beyond each step's start, so the last in a row or column can fall outside
// the source: width 10 with spacing 4 steps through 1, 5, 9 and gives x = 5, 9, 13. A side of 1 or
// less gives no points. The spacing must be positive for the loops to end.
std::vector<GridPoint> gridWalk(QSize size, const QString &text, int spacing)
{
    std::vector<GridPoint> points;
    qsizetype n = 0;
    for (int rowBefore = 1; rowBefore < size.height(); rowBefore += spacing) {
        const int y = rowBefore + spacing;
        for (int columnBefore = 1; columnBefore < size.width(); columnBefore += spacing) {
            // The cycle is one longer than the text, and its first place prints nothing: "ab"
            // gives empty, a, b, empty, and so on. The counter runs on from row to row, and an
            // empty text makes every point empty.
            const qsizetype position = n++ % (text.size() + 1);
            points.push_back({columnBefore + spacing, y, position ? text.mid(position - 1, 1) : QString()});
        }
    }
    return points;
}

QImage expectedMosaic(const QImage &source, const QString &text, int spacing, double points,
                      qsizetype pointCount)
{
    return expectedPrint(source, text, spacing, bf::gothicFont(points), 1, qRgb(255, 255, 255), pointCount);
}

QImage expectedPrint(const QImage &source, const QString &text, int spacing, const QFont &font, int scale,
                     QRgb background, qsizetype pointCount)
{
    // An opaque background needs no alpha channel; any other keeps its transparency in ARGB32.
    QImage out(source.size() * scale,
               qAlpha(background) == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    out.fill(background);
    // This comes before the painter is opened, because a font sized in points, and its metrics,
    // follow the resolution of the device painted on.
    bf::setSurfaceResolution(out);
    QPainter painter(&out);
    QFont scaled = font;
    scaled.setPointSizeF(font.pointSizeF() * scale);
    painter.setFont(bf::surfaceFont(scaled));
    // drawText places the baseline, so adding the ascent makes the grid point the top of the
    // character's cell. It is measured on the scaled font and must not be multiplied by scale
    // again.
    const int ascent = painter.fontMetrics().ascent();
    std::vector<GridPoint> walk = gridWalk(source.size(), text, spacing);
    if (pointCount >= 0 && qsizetype(walk.size()) > pointCount)
        walk.resize(std::size_t(pointCount));
    // A point outside the source has no colour, so the pen stays as it was; its
    // character is printed all the same, and a glyph that reaches above or left
    // of its cell (Å, ƒ) shows on the canvas.
    QRgb pen = qRgb(0, 0, 0); // a canvas's pen before its first run
    for (const GridPoint &p : walk) {
        // The colour is taken before the test for an empty character, so a point that prints
        // nothing still sets the pen for later points outside the source.
        if (source.rect().contains(p.x, p.y))
            pen = source.pixel(p.x, p.y);
        if (p.character.isEmpty())
            continue;
        painter.setPen(QColor::fromRgb(pen));
        painter.drawText(p.x * scale, p.y * scale + ascent, p.character);
    }
    return out;
}

QString firstDifference(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            // Forcing alpha to ff on both sides leaves only colour to compare, which is why
            // reported values begin with ff.
            const QRgb a = actual.pixel(x, y) | 0xFF000000;
            const QRgb e = expected.pixel(x, y) | 0xFF000000;
            if (a != e)
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(a, 8, 16, QChar(u'0'))
                    .arg(e, 8, 16, QChar(u'0'));
        }
    return QString();
}

int largestChannelDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

double shareBeyondEdges(const QImage &rendered, const QImage &bitmap)
{
    constexpr int Slack = 8;
    const QRect area = bitmap.rect();
    qsizetype beyond = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            // The range starts inverted so that the first pixel read sets both ends; the centre
            // pixel always lies inside the area, so the range is never left unset.
            int low[3] = {255, 255, 255};
            int high[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!area.contains(x + dx, y + dy))
                        continue;
                    const QRgb p = bitmap.pixel(x + dx, y + dy);
                    const int channels[3] = {qRed(p), qGreen(p), qBlue(p)};
                    for (int c = 0; c < 3; ++c) {
                        low[c] = std::min(low[c], channels[c]);
                        high[c] = std::max(high[c], channels[c]);
                    }
                }
            const QRgb r = rendered.pixel(x, y);
            const int channels[3] = {qRed(r), qGreen(r), qBlue(r)};
            // With neighbours spanning 100 to 140, values from 92 to 148 pass and 91 or 149
            // counts. The break keeps a pixel that is off in several channels from being counted
            // more than once.
            for (int c = 0; c < 3; ++c)
                if (channels[c] < low[c] - Slack || channels[c] > high[c] + Slack) {
                    ++beyond;
                    break;
                }
        }
    return area.isEmpty() ? 0.0 : double(beyond) / double(area.width() * area.height());
}

QImage renderedSvg(const QString &svgPath)
{
    const QString renderer = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (renderer.isEmpty())
        return QImage();
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("rendered.png"));
    QProcess render;
    render.start(renderer, {QStringLiteral("--format=png"), QStringLiteral("--output"), png, svgPath});
    // A renderer that does not start, runs past 60 seconds, crashes or returns a non-zero code all
    // end here.
    if (!render.waitForFinished(60000) || render.exitStatus() != QProcess::NormalExit
        || render.exitCode() != 0)
        qFatal("rsvg-convert cannot render %s: %s", qPrintable(svgPath),
               render.readAllStandardError().constData());
    // The picture is loaded into memory here, before the temporary folder and its file go away on
    // return.
    const QImage rendered(png);
    if (rendered.isNull())
        qFatal("rsvg-convert rendered %s into no picture", qPrintable(svgPath));
    return rendered;
}

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2a, 0x2e, 0x32));
    dark.setColor(QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x20));
    dark.setColor(QPalette::Text, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Button, QColor(0x31, 0x36, 0x3b));
    dark.setColor(QPalette::ButtonText, QColor(0xfc, 0xfc, 0xfc));
    return dark;
}

void withFileSizeLimit(qint64 bytes, const std::function<void()> &work)
{
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. Keeping the hard limit lets a process without privileges
    // raise the soft one again afterwards.
    const rlimit small{rlim_t(bytes), old.rlim_max};
    // By default this signal ends the process, so it is ignored before the limit is set and its
    // handler restored only after the limit is lifted. Both settings are process-wide, so other
    // threads' writes are limited too while work runs.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
    setrlimit(RLIMIT_FSIZE, &small);
    work();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

bool removeTree(const QByteArray &path)
{
    // First every folder writable, so that what is in it can go; then
    // everything, each folder after its contents.
    nftw(
        path.constData(),
        [](const char *name, const struct stat *st, int type, FTW *) {
            // Adds read, write and search rights for the owner and keeps the other mode bits: 0555
            // becomes 0755. FTW_DNR is a folder that could not be read. FTW_PHYS keeps the walk
            // from following symbolic links out of the tree.
            if (type == FTW_D || type == FTW_DNR)
                chmod(name, (st->st_mode & 07777) | S_IRWXU);
            return 0;
        },
        16, FTW_PHYS);
    nftw(
        path.constData(),
        [](const char *name, const struct stat *, int, FTW *) {
            // A failed removal does not stop the walk; the check at the end tells whether the path
            // is gone.
            remove(name);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
    struct stat st
    {
    };
    // lstat looks at the path itself, so a dangling symbolic link still counts as left. A path
    // that never existed gives true.
    return lstat(path.constData(), &st) != 0;
}

namespace {

// Owns the pixels behind one counted image and points at the counter to lower, so the AliveCount
// must outlive every image it gave out.
struct Counted
{
    QImage image;
    std::atomic<int> *alive;
};

// QImage calls this when the last image sharing the pixels is destroyed, possibly on another
// thread, hence the atomic counter.
void uncount(void *info)
{
    auto *counted = static_cast<Counted *>(info);
    --*counted->alive;
    delete counted;
}

} // namespace

QImage AliveCount::counted(const QImage &image)
{
    auto *kept = new Counted{image.copy(), &mAlive};
    QImage &own = kept->image;
    // The pixels stay the copy's, so that the last copy of the image given
    // back is what lets them go.
    QImage shown(own.bits(), own.width(), own.height(), own.bytesPerLine(), own.format(), uncount, kept);
    const int alive = ++mAlive;
    // Raises the peak without losing another thread's higher one. A failed exchange reloads most:
    // with alive 3 and a stored 2 that has just become 4, most becomes 4 and the loop ends.
    for (int most = mMost; alive > most && !mMost.compare_exchange_weak(most, alive);) {
    }
    return shown;
}

void ScratchFolder::empty()
{
    // removeTree takes the folder itself too, so it is made again at the same path, which mDir
    // still holds.
    removeTree(QFile::encodeName(mDir.path()));
    QDir().mkpath(mDir.path());
}

} // namespace testkit
