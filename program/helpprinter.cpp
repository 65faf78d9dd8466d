#include "program/helpprinter.h"

#include "pictures/descriptor.h"
#include "program/localtext.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace bf {

int printAnswer(Answer answer, const QString &text, Language language)
{
    if (answer == Answer::Misuse) {
        (void)writeAll(STDERR_FILENO, localBytes(text));
        return 2;
    }
    // A closed or full standard output is an error the user hears of, not a
    // silent success.
    if (writeAll(STDOUT_FILENO, localBytes(text)))
        return 0;
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    (void)writeAll(STDERR_FILENO, localBytes(QStringLiteral("brindlecap-fernquill: ")
                                             + notWrittenReason(reason, language) + u'\n'));
    return 1;
}

} // namespace bf
