#pragma once

#include <QLocale>
#include <QTranslator>
#include <memory>

namespace bf {

// Qt's own texts (the file dialog, the text boxes' context menu) in the
// language of locale, from the translations Qt was installed with; nothing
// when there are none for it.
std::unique_ptr<QTranslator> toolkitTranslator(const QLocale &locale);

} // namespace bf
