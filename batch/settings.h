#pragma once

#include "core/looks.h"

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
    int size = 14; // points
    OutputFormat format = OutputFormat::Bmp;
    QRgb background = qRgb(255, 255, 255); // the window's canvas; Transparent for PNG and SVG only
    QString font;                          // an installed family; empty: the window's Gothic
    int scale = 1;                         // the result at scale times the source's width and height
};

// Everything the batch's command line sets.
struct BatchOptions
{
    Looks looks;
    int jobs = 0;         // pictures worked on at once; 0: one per processor
    QByteArray outputDir; // empty: beside each source
    bool skipExisting = false;
    bool quiet = false;
    QList<QByteArray> files; // as given, the file system's bytes
    QByteArray filesFrom;    // --files0-from; "-" for standard input
    bool filesFromGiven = false;
};

} // namespace bf
