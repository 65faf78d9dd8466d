#pragma once

#include "pictures/bmpdecode.h"
#include "pictures/safesave.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace bf {

// An open file read through pread, so the read position never matters and
// parts of it may be read on several threads at once.
class FileInput : public bmp::Input
{
public:
    explicit FileInput(int fd) : mFd(fd) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t *to, std::size_t n) override;
    bool failed() const override { return mErrno != 0; }
    // The system's reason for the first failed read; 0 without one.
    int error() const { return mErrno; }

private:
    int mFd;
    std::atomic<int> mErrno = 0;
};

// A picture read, or why none was.
struct [[nodiscard]] LoadResult
{
    LoadResult() = default;
    // A whole picture, or a failure.
    LoadResult(QImage picture, QString reason, bool forMemory = false)
        : image(std::move(picture)), error(std::move(reason)), outOfMemory(forMemory), size(image.size())
    {
    }
    // No picture, for reason.
    static LoadResult failed(QString reason) { return {QImage(), std::move(reason)}; }
    // No picture, for want of memory for one of size.
    static LoadResult noMemoryFor(QSize size)
    {
        return {
            QImage(),
            QStringLiteral("not enough memory for a %1 x %2 picture").arg(size.width()).arg(size.height()),
            true};
    }
    // The rows kept of a picture of pictureSize.
    static LoadResult ofRows(QImage rows, QSize pictureSize, KeptRows keptRows)
    {
        LoadResult loaded(std::move(rows), QString());
        loaded.size = pictureSize;
        loaded.kept = keptRows;
        return loaded;
    }

    QImage image;  // RGB32 at the surfaces' resolution; null on failure
    QString error; // the reason, when image is null
    // The failure was memory that could not be had: the same file may load
    // when less else is held.
    bool outOfMemory = false;
    // The picture's size, as it is meant to be seen, and the rows of it that
    // image holds (every row unless fewer were asked for).
    QSize size;
    KeptRows kept;

    bool ok() const { return !image.isNull(); }
};

// Decodes BMP bytes with the program's own reader, keeping the kept rows.
// Alpha is ignored.
LoadResult decodeBitmap(QByteArrayView bytes, const KeptRows &kept = {});

// Runs work(0) to work(count - 1), perhaps on several threads at once, and
// returns once every one has returned.
using PartRunner = std::function<void(int count, const std::function<void(int part)> &work)>;

// Reads the BMP file at path, a file name as the file system's bytes. Opens
// it first and checks what was opened: a regular file only (a pipe or a
// device is refused without waiting). Reads the headers, then only what the
// pixels need, a chunk at a time, straight into the picture. With inParts,
// an uncompressed picture is decoded in parts of rows through it.
LoadResult LoadPicture(const QByteArray &path, const PartRunner &inParts = {});

// Opens the file at path (the file system's bytes) for reading, then checks
// what was opened, since a name checked first could be swapped for a pipe,
// whose open would wait: a regular file only. Then hands it to read with its
// size in bytes; the reason when the file cannot be had.
LoadResult readRegularFile(const QByteArray &path,
                           const std::function<LoadResult(int fd, std::uint64_t fileSize)> &read);

// The same for a regular file already opened and checked, of fileSize bytes;
// reads through pread, so the descriptor's position does not matter. Only
// the kept rows are decoded (of an uncompressed picture, only they are read).
LoadResult readBitmap(int fd, std::uint64_t fileSize, const PartRunner &inParts = {},
                      const KeptRows &kept = {});

// Writes image as a 24-bit BMP under path (the file system's bytes), through
// saveSafely: on any failure the name is left as it was.
SaveResult SavePicture(const QImage &image, const QByteArray &path);

// The file SavePicture writes for an RGB32 image, in parts that threads may
// write at once into one file (fd, a regular file): the header, and rows top
// to bottom - 1 at their own place. False with errno set on a failure. The
// file system lets one write into a file at a time: writers that share turns
// take them there, so that they wait asleep and convert their rows meanwhile.
bool writeBitmapHeader(int fd, const QImage &image);
bool writeBitmapRows(int fd, const QImage &image, int top, int bottom, std::mutex *turns = nullptr);
// The same for an image of size at the resolution given, of which only the
// rows written need be held: rows is row top's first pixel, the rows stride
// pixels apart.
bool writeBitmapHeader(int fd, QSize size, int dotsPerMeterX, int dotsPerMeterY);
bool writeBitmapRows(int fd, QSize size, const QRgb *rows, qsizetype stride, int top, int bottom,
                     std::mutex *turns = nullptr);

} // namespace bf
