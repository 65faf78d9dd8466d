/*
 * Streams a mosaic as SVG text, so that the whole document need not be in memory. The writer's
 * constructor puts the opening tags in a buffer, each added character appends one text element,
 * and the buffer goes to the sink whenever it reaches the piece size. A refused piece is
 * remembered rather than reported at once: the walk over the characters runs on, and finish()
 * returns the failure.
 */
#include "mosaic/svgwrite.h"

#include "mosaic/fonts.h"
#include "mosaic/mosaic.h"
#include "pictures/descriptor.h"
#include "pictures/picturememory.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>

namespace bf {

namespace {

// The document goes to its sink in pieces of about this size.
constexpr qsizetype PieceBytes = qsizetype(1) << 20;

QByteArray attributeText(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        // xmlText leaves quotes alone, as they are harmless between tags; here one would end the
        // attribute.
        if (c == u'"')
            out += "&quot;";
        else
            out += xmlText(c).toUtf8();
    }
    return out;
}

} // namespace

QString xmlText(QChar character)
{
    const char16_t c = character.unicode();
    if (c == u'&')
        return QStringLiteral("&amp;");
    if (c == u'<')
        return QStringLiteral("&lt;");
    if (c == u'>')
        return QStringLiteral("&gt;");
    // XML 1.0 cannot hold the other units even as numeric references, and a single one would make
    // the document ill-formed. Each unit is judged alone, so a surrogate is replaced whatever
    // stands beside it.
    const bool allowed =
        c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && !QChar::isSurrogate(c) && c < 0xFFFE);
    return allowed ? QString(character) : QString(QChar::ReplacementCharacter);
}

QByteArray svgColour(QRgb colour)
{
    const int channels[] = {qRed(colour), qGreen(colour), qBlue(colour)};
    // The short form needs both hex digits equal in all three channels: 0x88 gives 8 and 8, but
    // 0x12 gives 1 and 2, so ff, 88, 12 is written in full as #ff8812.
    const bool doubled =
        std::all_of(std::begin(channels), std::end(channels), [](int v) { return v >> 4 == (v & 15); });
    QByteArray text = "#";
    for (int v : channels)
        text += doubled ? QByteArray::number(v & 15, 16) : QByteArray::number(v, 16).rightJustified(2, '0');
    return text;
}

SvgWriter::SvgWriter(Sink sink, QSize size, QRgb background, const QFont &font) : mSink(std::move(sink))
{
    // Never drawn on: it only lends its resolution to the font measurements.
    QImage probe(1, 1, QImage::Format_RGB32);
    setSurfaceResolution(probe);
    const QFont drawn = surfaceFont(font);
    mAscent = QFontMetrics(drawn, &probe).ascent();
    // The whole pixel size the glyphs were drawn in: Qt rounds points at 96 dpi.
    const QFontInfo info(QFont(drawn, &probe));
    // A font the engine cannot make at its size has no pixel size and no
    // family; the document then says what was asked for, never -1 or "".
    const int pixels =
        info.pixelSize() > 0 ? info.pixelSize() : qMax(1, qRound(drawn.pointSizeF() * 96 / 72));
    const QString family = info.family().isEmpty() ? drawn.family() : info.family();

    mBuffer.reserve(PieceBytes + 4096);
    mBuffer += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + QByteArray::number(size.width())
               + "\" height=\"" + QByteArray::number(size.height()) + "\">\n";
    if (qAlpha(background) != 0)
        mBuffer += "<rect width=\"100%\" height=\"100%\" fill=\"" + svgColour(background) + "\"/>\n";
    // The family the font database resolved, so that another renderer finds
    // the font that was drawn with, not the name it was asked for.
    mBuffer += "<g font-family=\"" + attributeText(family) + "\" font-size=\"" + QByteArray::number(pixels)
               + "\" xml:space=\"preserve\">\n";
}

SvgWriter::~SvgWriter() = default;

void SvgWriter::add(QPoint cell, QChar character, QRgb colour)
{
    // SVG places text by its baseline, not its top, so the ascent is added: a cell at y 32 with an
    // ascent of 13 is written as y 45.
    mBuffer += "<text x=\"" + QByteArray::number(cell.x()) + "\" y=\""
               + QByteArray::number(cell.y() + mAscent) + '"';
    // Black is SVG's own fill.
    if ((colour & 0xFFFFFFu) != 0)
        mBuffer += " fill=\"" + svgColour(colour) + '"';
    mBuffer += '>' + xmlText(character).toUtf8() + "</text>\n";
    ++mCharacters;
    flushIfFull();
}

void SvgWriter::flushIfFull()
{
    if (mBuffer.size() >= PieceBytes)
        flush();
}

void SvgWriter::flush()
{
    if (!mFailed && !mBuffer.isEmpty() && !mSink(mBuffer))
        mFailed = true;
    // Emptied after a failure too, so that the buffer stays small while characters go on being
    // added.
    mBuffer.clear();
}

bool SvgWriter::finish()
{
    // To be called once, after the last add(): the destructor hands out nothing, so without this
    // the closing tags and the last piece are lost.
    mBuffer += "</g>\n</svg>\n";
    flush();
    return !mFailed;
}

bool writeMosaicSvg(int fd, const MosaicSource &source, const MosaicSvgLooks &looks, qsizetype *characters)
{
    SvgWriter writer([fd](QByteArrayView piece) { return writeAll(fd, piece); },
                     QSize(source.size.width() * looks.scale, source.size.height() * looks.scale),
                     looks.background, looks.printFont);
    forEachShownCharacter(source, looks.glyphs, looks.spacing, looks.pen, looks.scale,
                          [&](QPoint cell, qsizetype position, QRgb colour) {
                              // Positions in the text count from 1.
                              writer.add(cell, looks.text[position - 1], colour);
                          });
    if (characters)
        *characters = writer.characters();
    return writer.finish();
}

SaveResult saveMosaicSvg(const QByteArray &path, const QImage &source, const QString &text,
                         const MosaicGlyphs &glyphs, int spacing, int scale, const QFont &printFont, QRgb pen,
                         QRgb background)
{
    // Holds references to the arguments, and the lambda refers to it in turn, so neither may be
    // used after this call returns.
    const MosaicSvgLooks looks{text, glyphs, spacing, scale, printFont, pen, background};
    return saveSafely(path, [&](int fd) { return writeMosaicSvg(fd, source, looks); });
}

} // namespace bf
