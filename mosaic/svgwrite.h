#pragma once

// A mosaic as an SVG document: every printed character as text at its place,
// in its colour, in the font and size it was drawn in, on the background, so
// that a renderer shows the picture and the text stays text.

#include "pictures/safesave.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRgb>
#include <QSize>
#include <functional>

namespace bf {

class MosaicGlyphs;
struct MosaicSource;

class SvgWriter
{
public:
    // Takes the document's bytes in pieces; false stops the writing.
    using Sink = std::function<bool(QByteArrayView)>;

    // A document of size pixels on background (no background drawn when its
    // alpha is 0), in font (its family as installed, its size at the
    // surfaces' 96 dots per inch).
    SvgWriter(Sink sink, QSize size, QRgb background, const QFont &font);
    ~SvgWriter();
    SvgWriter(const SvgWriter &) = delete;
    SvgWriter &operator=(const SvgWriter &) = delete;

    // One character printed with its cell's top-left at cell, in colour.
    void add(QPoint cell, QChar character, QRgb colour);

    // The characters added so far.
    qsizetype characters() const { return mCharacters; }

    // Closes the document and hands out what is left; false when the sink
    // refused a piece (then nothing more was given to it).
    [[nodiscard]] bool finish();

private:
    void flushIfFull();
    void flush();

    Sink mSink;
    QByteArray mBuffer;
    int mAscent = 0;
    qsizetype mCharacters = 0;
    bool mFailed = false;
};

// What an SVG mosaic is drawn with, as saveMosaicSvg takes it.
struct MosaicSvgLooks
{
    const QString &text;
    const MosaicGlyphs &glyphs;
    int spacing;
    int scale;
    const QFont &printFont;
    QRgb pen;
    QRgb background;
};

// The document saveMosaicSvg writes, into fd; false with errno set when it
// could not be written. characters, when given, gets the count of text
// elements: renderers that stop at a million elements do not show past it.
// The source's size times the scale must fit in an int.
bool writeMosaicSvg(int fd, const MosaicSource &source, const MosaicSvgLooks &looks,
                    qsizetype *characters = nullptr);

// The mosaic that drawMosaicRows draws of source at scale with glyphs (of
// text, in printFont, already scale times the size) and pen, as an SVG
// document written to path (the file system's bytes) through saveSafely:
// every character that shows on the canvas, in the walk's order.
SaveResult saveMosaicSvg(const QByteArray &path, const QImage &source, const QString &text,
                         const MosaicGlyphs &glyphs, int spacing, int scale, const QFont &printFont, QRgb pen,
                         QRgb background);

// What stands for character inside an XML text element: itself, or its
// entity for & < >, or U+FFFD for a unit XML cannot hold (a control
// character, a lone surrogate, U+FFFE and U+FFFF).
QString xmlText(QChar character);

// A colour as SVG reads it, in its shortest hexadecimal form: #f80 for #ff8800.
QByteArray svgColour(QRgb colour);

} // namespace bf
