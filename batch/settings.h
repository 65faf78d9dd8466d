#pragma once

#include "batch/formats.h"
#include "mosaic/looks.h"

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QString>

namespace bf {

// How a result looks: what the window's option panel sets. Everything that
// changes the result's pixels or its file belongs here, so that a picture job
// needs nothing else.
struct Looks
{
    QString text = QStringLiteral("Fernquill");
    int spacing = 10;
    int size = 14;                                // points
    const OutputFormat *format = &bitmapFormat(); // never null
    QRgb background = qRgb(255, 255, 255);        // the window's canvas; Transparent for PNG and SVG only
    QString font;                                 // an installed family; empty: the window's Gothic
    int scale = 1;                                // the result at scale times the source's width and height
};

// Everything the batch's command line sets.
struct BatchOptions
{
    Looks looks;
    int jobs = 0;         // threads that draw; 0: one per processor the process may use
    QByteArray outputDir; // empty: beside each source
    bool skipExisting = false;
    bool quiet = false;
    bool nulEnded = false;   // --null: a result's path ends in NUL, not a newline
    QList<QByteArray> files; // as given, the file system's bytes
    QList<QByteArray> lists; // of --files0-from, in their order; "-" for standard input
};

} // namespace bf
