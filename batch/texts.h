#pragma once

#include "batch/options.h"
#include "core/commandline.h"

#include <QString>

// Every text the batch prints, in English and in Japanese, in one place.

namespace bf {

// The language of the batch's texts: the window's rule (core/commandline.h)
// for the process's locale.
Language environmentLanguage();

// Why one picture gave no result.
enum class Reason {
    CannotRead,       // detail: the reader's reason
    CannotSave,       // detail: the writer's reason
    SameResult,       // detail: the result's path
    EmptyName,        // a name in --files0-from's list is empty
    CannotMakeFolder, // detail: the system's reason
    CannotReadList,   // detail: the system's reason
};

// The help of --batch --help.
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
    qsizetype done = 0; // pictures written, skipped or failed
    qsizetype total = 0;
    double fraction = 0; // of the whole work, 0 to 1
    qint64 elapsedMs = 0;
    qint64 remainingMs = -1; // negative: not known yet
};

// "12/56  21%  0:05 elapsed  0:19 left", without a line break.
QString progressText(Language language, const ProgressFigures &figures);

// m:ss, or h:mm:ss from an hour on; "-:--" for a negative duration.
QString durationText(qint64 ms);

} // namespace bf
