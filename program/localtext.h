#pragma once

#include <QByteArray>
#include <QString>

namespace bf {

// Takes the locale of the process's environment (LANG, LC_ALL, ...), as
// the program's first step in either half: the system's reasons then come
// in its language, and in UTF-8 as every other text is until it is written
// out.
void adoptEnvironmentLocale();

// The bytes of text in the encoding of the process's locale (its LC_CTYPE),
// which a terminal or a script of that locale reads; UTF-8 where the locale
// says UTF-8 or plain ASCII. A character the encoding lacks becomes its
// nearest form or "?".
QByteArray localBytes(const QString &text);

} // namespace bf
