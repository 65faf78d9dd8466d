/*
 * Registers substitutes for the Gothic family and builds fonts with it, plain in style or set up
 * for drawing without antialiasing.
 */
#include "mosaic/fonts.h"

#include <QStringList>

namespace bf {

void installFontStandIns()
{
    // Qt keeps substitutions for the whole process; any already there for this family are left
    // alone.
    if (!QFont::substitutes(GothicFamily.toString()).isEmpty())
        return;
    QFont::insertSubstitutions(
        GothicFamily.toString(),
        {QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"), QStringLiteral("Noto Sans CJK JP")});
}

QFont gothicFont(double points)
{
    installFontStandIns();
    QFont font(GothicFamily.toString());
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

QFont surfaceFont(QFont font)
{
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

} // namespace bf
