/*
 * Turns option texts into output settings and picks the font for the mosaic. The parsers share one
 * contract: a text they do not accept gives nullopt, and no default is put in its place. The
 * choice of format also decides the file extension and whether transparency can be kept.
 */
#include "core/looks.h"

#include "core/fonts.h"

#include <QColor>
#include <QFontDatabase>

namespace bf {

std::optional<OutputFormat> parseFormat(QStringView text)
{
    // The comparison is case-sensitive, so "PNG" is refused.
    if (text == u"bmp")
        return OutputFormat::Bmp;
    if (text == u"png")
        return OutputFormat::Png;
    if (text == u"svg")
        return OutputFormat::Svg;
    return std::nullopt;
}

QStringView formatExtension(OutputFormat format)
{
    switch (format) {
    case OutputFormat::Bmp: return u".bmp";
    case OutputFormat::Png: return u".png";
    case OutputFormat::Svg: return u".svg";
    }
    // Reached only by a value outside the enumerators.
    return u".bmp";
}

std::optional<QRgb> parseBackground(QStringView text)
{
    // Tested before QColor, which knows this name too: its rgb() drops the alpha and would give
    // opaque black.
    if (text.compare(u"transparent", Qt::CaseInsensitive) == 0)
        return Transparent;
    // QColor also reads #rgb, #rrrgggbbb and #aarrggbb; the option promises
    // names and #rrggbb only, so that what it takes stays what it documents.
    if (text.startsWith(u'#') && text.size() != 7)
        return std::nullopt;
    const QColor colour = QColor::fromString(text);
    if (!colour.isValid())
        return std::nullopt;
    return colour.rgb();
}

bool holdsTransparency(OutputFormat format)
{
    return format != OutputFormat::Bmp;
}

std::optional<int> parseScale(QStringView text)
{
    // Five digits reach 99999 at most, so the sum below cannot overflow an int.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        // Signs and spaces are refused as well. "12" goes 0 * 10 + 1 = 1, then 1 * 10 + 2 = 12;
        // leading zeros are accepted within the five characters.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < 1 || value > MaxScale)
        return std::nullopt;
    return value;
}

bool isInstalledFamily(const QString &family)
{
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.begin(), families.end(), [&](const QString &installed) {
        return installed.compare(family, Qt::CaseInsensitive) == 0;
    });
}

QFont mosaicFont(const QString &family, double points)
{
    if (family.isEmpty())
        return gothicFont(points);
    QFont font(family);
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

} // namespace bf
