#pragma once

#include "program/commandline.h"

#include <QString>

namespace bf {

// What a command line that asks for no work is answered with.
enum class Answer {
    Help,   // help or the version, on standard output
    Misuse, // what is wrong with it, on standard error
};

// Prints text as the answer, in the locale's encoding (localBytes), and
// returns the exit status: 0 for help written whole; 1 when it could not be
// written, which is then said on standard error; 2 for a misuse. Both
// halves of the program answer through this one function, so that their
// texts reach the user in one encoding.
int printAnswer(Answer answer, const QString &text, Language language);

} // namespace bf
