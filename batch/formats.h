#pragma once

// The file formats the batch writes its results in. Each is a type that says
// everything about it in one place: its name and extension, what it can
// hold, what it is drawn on, what it books, and how it is written.

#include "mosaic/mosaic.h"
#include "mosaic/svgwrite.h"
#include "pictures/bmpfile.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QStringView>
#include <memory>
#include <optional>

namespace bf {

// What drawing and writing a result came to: a file written (or failed on the
// way) whose sync and rename are still to come.
struct WrittenResult
{
    std::unique_ptr<PendingSave> pending;
    qsizetype characters = 0; // the text elements of an SVG
};

// A result as a format's writer draws it: the rows of the source the walk
// reads, the canvas's rows split into bands, and the canvas itself for a
// format that holds it whole. The picture job's drawing is one; a format
// knows it only through this, so that it stands below the looks that name it.
class ResultDrawing
{
public:
    virtual MosaicSource source() const = 0;
    virtual QSize canvasSize() const = 0;
    // The canvas held whole; null for a format that holds none.
    virtual const QImage &canvas() const = 0;
    virtual int bandCount() const = 0;
    // The first row of band; bandTop(bandCount()) is the canvas's height.
    virtual int bandTop(int band) const = 0;
    // Clears rows top to bottom - 1 of the canvas to the background and
    // draws them, into rows, which hold them.
    virtual void drawRows(const PixelRows &rows, int top, int bottom) const = 0;
    // Clears and draws band on the canvas held whole.
    virtual void drawBand(int band) = 0;
    // Lets the source go once nothing more is drawn from it.
    virtual void releaseSource() = 0;
    // The looks of the result as an SVG document.
    virtual MosaicSvgLooks svgLooks() const = 0;

protected:
    ~ResultDrawing() = default;
};

// What a format draws its result on before it is written.
enum class CanvasUse {
    None,    // nothing: the result is written from the walk
    InBands, // a canvas a band at a time, each band in rows of its own
    Whole,   // a canvas held whole until the result is written
};

class OutputFormat
{
public:
    // The name --format takes: "bmp".
    virtual QStringView name() const = 0;
    // The result's extension, with its dot: ".bmp".
    virtual QStringView extension() const = 0;
    // Whether a transparent background can be held.
    virtual bool holdsTransparency() const = 0;
    // The most pixels a result may have; nothing for a result without
    // pixels, of which only the coordinates must fit in an int.
    virtual std::optional<qint64> pixelLimit() const = 0;
    virtual CanvasUse canvasUse() const = 0;
    // The bytes booked for a picture while its result is made: held is what
    // is held of the source, result the result's pixels.
    virtual qint64 bookedBytes(QSize held, QSize result) const = 0;
    // Draws the result of drawing and writes it to path (the file system's
    // bytes), through inBands where it draws in bands. The file comes back
    // written, or failed with its reason, and still to be committed.
    virtual WrittenResult write(ResultDrawing &drawing, const QByteArray &path,
                                const PartRunner &inBands) const = 0;

protected:
    // The formats are the three objects formats.cpp makes, never deleted.
    ~OutputFormat() = default;
};

// The format --format names: "bmp", "png" or "svg"; nullptr for any other text.
const OutputFormat *formatNamed(QStringView name);

// The window's format, and the batch's unless --format says otherwise.
const OutputFormat &bitmapFormat();

} // namespace bf
