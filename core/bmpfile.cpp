/*
 * Turns BMP files into pictures and back, handing the reason for a failure on in the result.
 * Loading reads the file into memory, has the bytes checked by bmp::parse, and only then allocates
 * the picture that decode fills. Saving goes through a temporary file, so the target name changes
 * only at the commit.
 */
#include "core/bmpfile.h"

#include "core/bmpdecode.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace bf {

namespace {

// No valid bitmap within the pixel limit needs more bytes than this, so a huge
// file is never read whole.
constexpr qint64 MaxFileBytes = bmp::MaxPixels * 4 + 64 * 1024 * 1024;

LoadResult failed(const QString &why)
{
    return {QImage(), why};
}

} // namespace

LoadResult decodeBitmap(QByteArrayView bytes)
{
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                             std::size_t(bytes.size()));
    const bmp::ParseResult parsed = bmp::parse(data);
    if (!parsed.ok)
        return failed(QString::fromStdString(parsed.error));
    const bmp::Layout &layout = parsed.layout;
    QImage image(int(layout.width), int(layout.height), QImage::Format_RGB32);
    if (image.isNull())
        return failed(QStringLiteral("not enough memory for the picture"));
    // The decoder counts its stride in pixels, not bytes; an RGB32 pixel takes four bytes, hence
    // the division.
    decode(data, layout, reinterpret_cast<std::uint32_t *>(image.bits()),
           std::size_t(image.bytesPerLine() / 4));
    return {image, QString()};
}

LoadResult LoadPicture(const QString &path)
{
    // Only a regular file: opening a pipe or a device could wait for ever.
    if (!QFileInfo(path).isFile())
        return failed(QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    // A longer file is cut at 1 GiB + 64 MiB, and parsing sees only that front part.
    const QByteArray bytes = file.read(std::min(file.size(), MaxFileBytes));
    if (file.error() != QFileDevice::NoError)
        return failed(file.errorString());
    return decodeBitmap(bytes);
}

SaveResult SavePicture(const QImage &image, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {file.errorString()};
    QImageWriter writer(&file, "bmp");
    // RGB888 has no alpha channel, which makes the written file 24-bit.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) {
        file.cancelWriting();
        return {writer.errorString()};
    }
    if (!file.commit())
        return {file.errorString()};
    return {};
}

} // namespace bf
