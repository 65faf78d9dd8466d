#pragma once

// Shared by the run's tests and its benchmark: a window with a picture dropped
// on it, and the mosaic the run should make of it.

#include "gui/form1.h"

#include <QImage>
#include <QString>

namespace runfixture {

// A picture whose every pixel has its own colour.
QImage colourCoded(QSize size);

// Drops the file at path on form's left view, as a real drop does.
void dropFile(bf::Form1 &form, const QString &path);

// What a mosaic run makes of source: at every grid point, in the order of the
// walk, the next character of text drawn with drawText in the source's colour;
// only the first pointCount points when it is not negative.
QImage expectedMosaic(const QImage &source, const QString &text, int spacing, double points,
                      qsizetype pointCount = -1);

} // namespace runfixture
