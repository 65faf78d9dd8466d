#include "program/localtext.h"

#include <cerrno>
#include <clocale>
#include <iconv.h>
#include <langinfo.h>
#include <libintl.h>
#include <mutex>

namespace bf {

void adoptEnvironmentLocale()
{
    std::setlocale(LC_ALL, "");
    ::bind_textdomain_codeset("libc", "UTF-8");
}

namespace {

// The encoder of the locale's encoding, or none where it is UTF-8 (or ASCII,
// which the program's own texts are in under the C locale).
struct LocaleEncoder
{
    std::mutex mutex;
    iconv_t converter = iconv_t(-1);

    LocaleEncoder()
    {
        const QByteArray codeset(::nl_langinfo(CODESET));
        if (codeset != "UTF-8" && codeset != "ANSI_X3.4-1968")
            converter = ::iconv_open((codeset + "//TRANSLIT").constData(), "UTF-8");
    }
};

} // namespace

QByteArray localBytes(const QString &text)
{
    static LocaleEncoder encoder;
    QByteArray utf8 = text.toUtf8();
    if (encoder.converter == iconv_t(-1))
        return utf8;
    const std::lock_guard lock(encoder.mutex);
    QByteArray out(utf8.size() * 4 + 16, '\0');
    char *in = utf8.data();
    std::size_t inLeft = std::size_t(utf8.size());
    char *to = out.data();
    std::size_t outLeft = std::size_t(out.size());
    ::iconv(encoder.converter, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        if (::iconv(encoder.converter, &in, &inLeft, &to, &outLeft) != std::size_t(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // A character the encoding has no form for: one "?" for its bytes.
        do {
            ++in;
            --inLeft;
        } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
        if (outLeft > 0) {
            *to++ = '?';
            --outLeft;
        }
    }
    out.truncate(to - out.data());
    return out;
}

} // namespace bf
