/*
 * Loads one of Qt's translation catalogues and returns it without installing it.
 */
#include "gui/qttexts.h"

#include <QLibraryInfo>

namespace bf {

std::unique_ptr<QTranslator> toolkitTranslator(const QLocale &locale)
{
    auto translator = std::make_unique<QTranslator>();
    // For de_AT, load tries qtbase_de_AT before qtbase_de.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}

} // namespace bf
