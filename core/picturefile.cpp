/*
 * Tells BMP, PNG and JPEG apart by their first bytes, whatever the file is called, then loads
 * them, reads their size or saves an image as PNG. BMP data goes to the project's own decoder,
 * while PNG and JPEG share readWithQt, which checks the size before decoding and brings the pixels
 * to one opaque format. A load that fails returns a null image with the reason. Saving runs as a
 * callback inside saveSafely, with errno carrying a failure out of it.
 */
#include "core/picturefile.h"

#include "core/bmpdecode.h"
#include "core/descriptor.h"
#include "core/fonts.h"
#include "core/safesave.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bf {

namespace {

LoadResult failedLoad(const QString &why)
{
    return {QImage(), why};
}

const char *qtFormat(PictureKind kind)
{
    // Anything but Png counts as JPEG here, so callers sort out Bmp and Unknown first.
    return kind == PictureKind::Png ? "png" : "jpeg";
}

QString kindName(PictureKind kind)
{
    return kind == PictureKind::Png ? QStringLiteral("PNG") : QStringLiteral("JPEG");
}

// Qt's readers refuse to allocate more than their limit, in MiB. The limit is
// what the declared size needs at 8 bytes a pixel (16-bit PNGs decode to 64-bit
// pixels), so that a picture within the pixel limit is never refused for it.
int allocationLimitMiB(QSize size)
{
    const qint64 bytes = qint64(size.width()) * size.height() * 8;
    // The division rounds down and the 1 makes up for it: 1000 x 1000 pixels need 8000000 bytes,
    // which gives 7 + 1 = 8 MiB. It also keeps the result above 0, which Qt takes as no limit at
    // all.
    return int(bytes / (1 << 20)) + 1;
}

// The surfaces' pixels: RGB32 at 96 dpi, alpha ignored as the BMP reader ignores it.
QImage asSurfacePicture(QImage decoded)
{
    if (!decoded.hasAlphaChannel()) {
        QImage image = std::move(decoded).convertToFormat(QImage::Format_RGB32);
        setSurfaceResolution(image);
        return image;
    }
    QImage image = std::move(decoded).convertToFormat(QImage::Format_ARGB32);
    // A failed allocation shows as a null image, which readWithQt reports as lack of memory.
    if (image.isNull())
        return image;
    // RGB32 expects 0xFF in the top byte, and the reinterpretation below relabels the pixels
    // without changing them, so the alpha has to be overwritten first.
    for (int y = 0; y < image.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    setSurfaceResolution(image);
    return image;
}

LoadResult readWithQt(QIODevice &device, PictureKind kind)
{
    QImageReader reader(&device, qtFormat(kind));
    reader.setDecideFormatFromContent(true);
    // The picture as cameras and phones mean it to be seen.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return failedLoad(
            QStringLiteral("not a readable %1 picture: %2").arg(kindName(kind), reader.errorString()));
    // Checked before read() allocates the pixels; the product is taken in 64 bits so that large
    // declared sides cannot overflow it.
    if (qint64(size.width()) * size.height() > bmp::MaxPixels)
        return failedLoad(QStringLiteral("picture larger than the pixel limit"));
    reader.setAllocationLimit(allocationLimitMiB(size));
    QImage decoded;
    if (!reader.read(&decoded))
        return failedLoad(
            QStringLiteral("cannot decode the %1 picture: %2").arg(kindName(kind), reader.errorString()));
    // Taken before the move empties decoded, because the message below still needs it.
    const QSize decodedSize = decoded.size();
    const QImage image = asSurfacePicture(std::move(decoded));
    if (image.isNull())
        return {QImage(),
                QStringLiteral("not enough memory for a %1 x %2 picture")
                    .arg(decodedSize.width())
                    .arg(decodedSize.height()),
                true};
    return {image, QString()};
}

LoadResult unknownKind()
{
    return failedLoad(QStringLiteral("not a BMP, PNG or JPEG picture"));
}

// A descriptor as Qt's writers write to it: straight through write(2), the
// system's reason for a failure kept for the save's message. After a failure
// it takes the rest without writing it: Qt's PNG writer, told of a failed
// write, leaves libpng by a long jump that leaks its row table.
class DescriptorDevice : public QIODevice
{
public:
    explicit DescriptorDevice(int fd) : mFd(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    int failure() const { return mErrno; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Reports success even after a failure, so the writer's result alone proves nothing: failure()
    // must be asked once writing ends. Only the first error is kept.
    qint64 writeData(const char *data, qint64 n) override
    {
        if (mErrno == 0 && !writeAll(mFd, QByteArrayView(data, n)))
            mErrno = errno;
        return n;
    }

private:
    int mFd;
    int mErrno = 0;
};

} // namespace

std::optional<QSize> declaredPictureSize(const QByteArray &path)
{
    // open() would stop at the zero byte and look at a different, shorter path.
    if (path.contains('\0'))
        return std::nullopt;
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the check for a regular
    // file then turns such a path away.
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st
    {
    };
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::uint8_t head[bmp::HeadBytes];
    const qsizetype headSize = readAllAt(fd.get(), head, sizeof head, 0);
    if (headSize < 0)
        return std::nullopt;
    const PictureKind kind = pictureKind(QByteArrayView(head, headSize));
    if (kind == PictureKind::Bmp) {
        const bmp::ParseResult parsed =
            bmp::parse(std::span(head, std::size_t(headSize)), std::uint64_t(st.st_size));
        if (!parsed.ok)
            return std::nullopt;
        return QSize(int(parsed.layout.width), int(parsed.layout.height));
    }
    if (kind == PictureKind::Unknown)
        return std::nullopt;
    QFile file;
    // The Descriptor owns fd and closes it, so QFile must leave it open.
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    // The size as stored, without decoding the pixels. The orientation that readWithQt applies is
    // not counted: a 400 x 300 JPEG marked for a quarter turn loads as 300 x 400 but gives 400 x
    // 300 here.
    const QSize size = QImageReader(&file, qtFormat(kind)).size();
    if (!size.isValid())
        return std::nullopt;
    return size;
}

SaveResult savePng(const QImage &image, const QByteArray &path)
{
    if (image.isNull())
        return {QStringLiteral("there is no picture to save")};
    QString encoderError;
    SaveResult saved = saveSafely(path, [&](int fd) {
        DescriptorDevice device(fd);
        QImageWriter writer(&device, "png");
        const bool encoded = writer.write(image);
        // Both are needed, since the device hides write errors from the encoder.
        if (encoded && device.failure() == 0)
            return true;
        if (!encoded)
            encoderError = writer.errorString();
        // A failed write passes on its own error. An encoder that failed with no write error has
        // none to give, so ENOMEM stands in, and its own text is added to the message after the
        // save.
        errno = device.failure() != 0 ? device.failure() : ENOMEM;
        return false;
    });
    if (!saved.ok() && !encoderError.isEmpty())
        saved.error += QStringLiteral(" (") + encoderError + u')';
    return saved;
}

// A head shorter than a signature does not match it, so empty or cut-off input ends as Unknown.
PictureKind pictureKind(QByteArrayView head)
{
    if (head.startsWith("BM"))
        return PictureKind::Bmp;
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return PictureKind::Png;
    if (head.startsWith("\xff\xd8\xff"))
        return PictureKind::Jpeg;
    return PictureKind::Unknown;
}

LoadResult decodePicture(QByteArrayView bytes)
{
    const PictureKind kind = pictureKind(bytes);
    if (kind == PictureKind::Unknown)
        return unknownKind();
    if (kind == PictureKind::Bmp)
        return decodeBitmap(bytes);
    // Wraps the caller's bytes without copying them; they have to stay valid until readWithQt
    // returns.
    QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return readWithQt(buffer, kind);
}

LoadResult loadPictureFile(const QByteArray &path, const PartRunner &inParts)
{
    return readRegularFile(path, [&](int fd, std::uint64_t fileSize) {
        // Eight bytes hold the longest signature pictureKind compares, that of PNG.
        char head[8];
        const qsizetype headSize = readAllAt(fd, head, sizeof head, 0);
        if (headSize < 0)
            return failedLoad(systemError("cannot read the file"));
        const PictureKind kind = pictureKind(QByteArrayView(head, headSize));
        switch (kind) {
        case PictureKind::Unknown: return unknownKind();
        case PictureKind::Bmp: return readBitmap(fd, fileSize, inParts);
        case PictureKind::Png:
        case PictureKind::Jpeg: break;
        }
        QFile file;
        // The descriptor is lent by readRegularFile for this callback, so QFile does not close it.
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return failedLoad(QStringLiteral("cannot read the file: ") + file.errorString());
        return readWithQt(file, kind);
    });
}

} // namespace bf
