/*
 * Tells a picture's format from its leading bytes and hands it to the matching decoder.
 * pictureKind makes that choice for three entry points: decodePicture works on bytes in memory,
 * loadPictureFile on an opened file, and declaredPicture reads the headers alone. The two that
 * take a path look at the start of the file through kindAtStart, then pass the same input on,
 * since reads name their own offset and nothing needs rewinding.
 */
#include "pictures/picturefile.h"

#include "pictures/descriptor.h"
#include "pictures/jpegread.h"
#include "pictures/pngread.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bf {

namespace {

LoadResult unknownKind()
{
    return LoadResult::failed(QStringLiteral("not a BMP, PNG or JPEG picture"));
}

PictureKind kindAtStart(bmp::Input &input)
{
    // Eight bytes hold the longest signature tested, PNG's. The view covers just the bytes read,
    // so a 1-byte or empty file matches no signature and comes out as Unknown.
    std::uint8_t head[8];
    const std::size_t got = input.readAt(0, head, sizeof head);
    return pictureKind(QByteArrayView(head, qsizetype(got)));
}

} // namespace

std::optional<DeclaredPicture> declaredPicture(const QByteArray &path)
{
    // open() stops at the first null byte, so such a path would name a different file.
    if (path.contains('\0'))
        return std::nullopt;
    // Without O_NONBLOCK, opening a pipe that has no writer would block here, before fstat can
    // turn it away.
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st
    {
    };
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    FileInput input(fd.get());
    switch (kindAtStart(input)) {
    case PictureKind::Unknown: return std::nullopt;
    case PictureKind::Png:
        if (const std::optional<QSize> size = pngSize(input))
            return DeclaredPicture{*size};
        return std::nullopt;
    case PictureKind::Jpeg:
        if (const std::optional<JpegHeader> header = jpegHeader(input))
            return DeclaredPicture{header->size, header->coefficientBytes};
        return std::nullopt;
    case PictureKind::Bmp: break;
    }
    std::uint8_t head[bmp::HeadBytes];
    const std::size_t headSize = input.readAt(0, head, sizeof head);
    const bmp::ParseResult parsed = bmp::parse(std::span(head, headSize), std::uint64_t(st.st_size));
    if (input.failed() || !parsed.ok)
        return std::nullopt;
    return DeclaredPicture{QSize(int(parsed.layout.width), int(parsed.layout.height))};
}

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

LoadResult decodePicture(QByteArrayView bytes, const KeptRows &kept)
{
    bmp::SpanInput input(
        std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), std::size_t(bytes.size())));
    switch (pictureKind(bytes)) {
    case PictureKind::Unknown: return unknownKind();
    case PictureKind::Bmp: return decodeBitmap(bytes, kept);
    case PictureKind::Png: return decodePng(input, kept);
    case PictureKind::Jpeg: return decodeJpeg(input, kept);
    }
    return unknownKind();
}

LoadResult loadPictureFile(const QByteArray &path, const PartRunner &inParts, const KeptRows &kept)
{
    return readRegularFile(path, [&](int fd, std::uint64_t fileSize) {
        FileInput input(fd);
        const PictureKind kind = kindAtStart(input);
        // Asked before the kind is used: a failed read leaves a short head, which would otherwise
        // be reported as an unknown format.
        if (input.failed())
            return LoadResult::failed(QStringLiteral("cannot read the file: ")
                                      + QString::fromLocal8Bit(std::strerror(input.error())));
        LoadResult loaded;
        switch (kind) {
        case PictureKind::Unknown: return unknownKind();
        case PictureKind::Bmp: return readBitmap(fd, fileSize, inParts, kept);
        case PictureKind::Png: loaded = decodePng(input, kept); break;
        case PictureKind::Jpeg: loaded = decodeJpeg(input, kept); break;
        }
        // The decoder's reason gains the system's, as in "the file could not be read: Input/output
        // error". BMP has already returned above and gets no such suffix here.
        if (!loaded.ok() && input.failed())
            loaded.error += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(input.error()));
        return loaded;
    });
}

} // namespace bf
