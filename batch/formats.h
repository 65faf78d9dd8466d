#pragma once

// The file formats the batch writes its results in. Each is a type that says
// everything about it in one place: its name and extension, what it can
// hold, what it is drawn on, what it books, and how it is written.

#include "pictures/bmpfile.h"

#include <QByteArray>
#include <QSize>
#include <QStringView>
#include <optional>

namespace bf {

class ResultDrawing;
struct WrittenResult;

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
