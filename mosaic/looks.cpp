#include "mosaic/looks.h"

#include "mosaic/fonts.h"

#include <QColor>
#include <QFontDatabase>
#include <fontconfig/fontconfig.h>

namespace bf {

std::optional<QRgb> parseBackground(QStringView text)
{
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

std::optional<int> parseScale(QStringView text)
{
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < 1 || value > MaxScale)
        return std::nullopt;
    return value;
}

namespace {

// The names fontconfig stands for a kind of font rather than one family:
// they are resolved to the family it matches for them.
constexpr QStringView GenericFamilies[] = {u"sans-serif", u"sans",    u"serif",     u"monospace", u"mono",
                                           u"cursive",    u"fantasy", u"system-ui", u"emoji",     u"math"};

// Every family name of a font (in each language it has one), as fontconfig keeps them.
QStringList familiesOf(FcPattern *font)
{
    QStringList names;
    FcChar8 *name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        names << QString::fromUtf8(reinterpret_cast<const char *>(name));
    return names;
}

// The one of a font's names that the toolkit's font database knows it by.
std::optional<QString> toolkitName(const QStringList &names)
{
    const QStringList known = QFontDatabase::families();
    for (const QString &name : names) {
        for (const QString &family : known) {
            if (family.compare(name, Qt::CaseInsensitive) == 0)
                return family;
        }
    }
    return std::nullopt;
}

// The families of the font fontconfig matches for the generic name.
QStringList matchedFamilies(const QString &generic)
{
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(generic.toUtf8().constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *font = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!font)
        return {};
    const QStringList names = familiesOf(font);
    FcPatternDestroy(font);
    return names;
}

} // namespace

std::optional<QString> resolveFamily(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    for (QStringView generic : GenericFamilies) {
        if (name.compare(generic, Qt::CaseInsensitive) == 0)
            return toolkitName(matchedFamilies(generic.toString()));
    }
    // Every family every installed font names, as fc-list : family prints them.
    FcPattern *any = FcPatternCreate();
    FcObjectSet *families = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet *fonts = FcFontList(nullptr, any, families);
    FcObjectSetDestroy(families);
    FcPatternDestroy(any);
    std::optional<QString> found;
    for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
        const QStringList names = familiesOf(fonts->fonts[i]);
        const bool named = std::any_of(names.begin(), names.end(), [&](const QString &family) {
            return family.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (named)
            found = toolkitName(names);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    return found;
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
