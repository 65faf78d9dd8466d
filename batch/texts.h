#pragma once

#include "batch/options.h"
#include "program/commandline.h"

#include <QString>

// Every text the batch prints, in English and in Japanese, in one place; the
// options' own lines of the help are in the table of options beside their
// names (options.cpp).

namespace bf {

// Why one picture gave no result.
enum class Reason {
    CannotRead,        // detail: the reader's reason
    CannotSave,        // detail: the writer's reason
    SameResult,        // detail: the result's path
    EmptyName,         // a name in --files0-from's list is empty
    LongName,          // detail: the start of a name longer than any path
    CannotMakeFolder,  // detail: the system's reason
    CannotReadList,    // detail: the system's reason
    CannotWriteOutput, // detail: the system's reason; the line is about standard output
};

// A reason as the program's core gives it, always in English, in the
// language: each fixed text of the readers and writers has its Japanese, and
// a text it carries after it (the system's reason, already in the locale's
// language, or libpng's and libjpeg's own) is taken the same way. A text it
// does not know stays as it is.
QString localizedReason(Language language, const QString &english);

// An SVG of more characters than this is beyond what some renderers load.
inline constexpr qsizetype LargeSvgCharacters = 1000000;
// The note for such an SVG, of characters text elements.
QString largeSvgNote(Language language, qsizetype characters);

// The lines said once at the end of a batch for the names passed over:
// results of the batch itself, and files given more than once.
QString ownResultsText(Language language, qsizetype count, const QString &pattern);
QString givenBeforeText(Language language, qsizetype count);

// A name (the file system's bytes) as a terminal may show it: every control
// character (C0, DEL, and C1 as UTF-8) written as \xHH, so that no escape
// sequence in a name reaches the terminal; the other bytes unchanged.
QByteArray terminalSafe(const QByteArray &name);

// The help of --batch --help, its list of options made from their table.
QString batchUsageText(Language language);

// The line printed for a wrong command line, and the hint that follows it.
QString batchMisuseText(Language language, Misuse misuse, const QByteArray &argument);

// The reason of a failure line "NAME: reason".
QString reasonText(Language language, Reason reason, const QString &detail = {});

// The reason of a line "NAME: ..." for a result left alone by --skip-existing.
QString skippedText(Language language);

// Where a batch stands, as the progress bar shows it.
struct ProgressFigures
{
    qsizetype done = 0;  // pictures written, skipped or failed
    qsizetype total = 0; // known so far
    double fraction = 0; // of the whole work, 0 to 1
    qint64 elapsedMs = 0;
    qint64 remainingMs = -1; // negative: not known yet
    bool more = false;       // more pictures may come than total
};

// "12/56  21%  0:05 elapsed  0:19 left", without a line break; "12/56+" while
// more may come.
QString progressText(Language language, const ProgressFigures &figures);

// m:ss, or h:mm:ss from an hour on; "-:--" for a negative duration.
QString durationText(qint64 ms);

} // namespace bf
