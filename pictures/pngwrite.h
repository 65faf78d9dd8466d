#pragma once

// The program's PNG writer: rows compressed a part at a time as soon as they
// are final, on the thread that made them final, and written in order, so
// that neither the filtered picture nor the compressed stream is ever held
// whole. Filter None at zlib level 4: what the program draws is runs of one
// colour (the background, and glyphs each in the colour of one point), for
// which that gives smaller files than libpng's adaptive filters at zlib's
// default level, in a fraction of their time. (A smooth gradient drawn
// densely is the exception: the filters would find its steps.)

#include "pictures/safesave.h"

#include <QImage>
#include <memory>

namespace bf {

class PngWriter
{
public:
    // A PNG of image (RGB32, or ARGB32 with its alpha kept) into fd from its
    // position. The rows are read as they are told final, so the image must
    // live until finish; rows not yet final may be drawn meanwhile.
    PngWriter(int fd, const QImage &image);
    ~PngWriter();
    PngWriter(const PngWriter &) = delete;
    PngWriter &operator=(const PngWriter &) = delete;

    // Writes the signature and the header; false with errno set.
    [[nodiscard]] bool start();
    // Rows top to bottom - 1 are final. Any thread, any order; each row is
    // told once. The file's bytes depend on the picture alone, not on how
    // its rows were told.
    void rowsFinal(int top, int bottom);
    // After every row was told: writes the end. False with errno set when a
    // write failed or memory was short on the way.
    [[nodiscard]] bool finish();

private:
    struct State;
    void compressPart(int part);
    void writeInOrder(int part, std::unique_ptr<unsigned char[]> bytes, std::size_t size,
                      unsigned long adler);
    std::unique_ptr<State> d;
};

// Writes image as a PNG under path (the file system's bytes) through
// saveSafely: on any failure the name is left as it was. An image with an
// alpha channel keeps it.
SaveResult savePng(const QImage &image, const QByteArray &path);

} // namespace bf
