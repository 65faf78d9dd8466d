#pragma once

#include <QImage>
#include <QRect>
#include <functional>

namespace bf {

// An RGB32 image in memory of its own, asked for in transparent huge pages:
// its first touch then faults once every 2 MiB instead of once every 4 kB.
// The pixels are not set (they read as 0 until written). Null when the
// memory cannot be had or the size cannot be an image.
QImage newPicture(QSize size);

// Sets the part area of an RGB32 image to colour; a large area is split into
// bands of rows filled on several threads at once, which also share the
// first touch of fresh memory.
void fillPicture(QImage &image, const QRect &area, QRgb colour);

// The most threads fillPicture, touchPicture and onEveryProcessor use, the calling one
// included (16 at first): a program that shares out its own threads sets 1.
void setPictureMemoryThreads(int most);

// Runs work(0) to work(count - 1) in bands of parts in order, one band a
// processor (the calling thread takes one too), and returns once all have
// returned: for parts each worth more than starting a thread.
void onEveryProcessor(int count, const std::function<void(int part)> &work);

// Touches every page of a fresh newPicture's pixels on several threads, so
// that writing them afterwards on one thread (a decoder) runs at memory speed.
void touchPicture(QImage &image);

} // namespace bf
