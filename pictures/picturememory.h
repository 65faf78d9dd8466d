#pragma once

#include "pictures/keptrows.h"

#include <QImage>
#include <QRect>
#include <functional>

namespace bf {

// Pictures are held at 96 dots per inch, whatever the screen says: the
// surfaces measure fonts at that resolution, and a saved file declares it.
inline constexpr int SurfaceDotsPerMeter = 3780;
void setSurfaceResolution(QImage &image);

// An RGB32 image in memory of its own, asked for in transparent huge pages:
// its first touch then faults once every 2 MiB instead of once every 4 kB.
// The pixels are not set: fresh memory reads as 0, kept memory
// (keepPictureMemory) as the picture before left it. Null when the memory
// cannot be had or the size cannot be an image.
QImage newPicture(QSize size);

// Keeps the memory of up to mappings small pictures gone (0 at first: none;
// from 256 KiB to 2 MiB) for the small pictures after them, so that a
// program that works through many of them neither maps, first-touches nor
// unmaps theirs again (an unmap costs every thread of the process). A small
// picture takes a kept mapping of its size up to twice it; when none fits,
// every kept one goes before a new one is mapped, so that what the process
// holds grows no larger than the pictures it holds at once would make it.
void keepPictureMemory(int mappings);

// newPicture for the kept rows of a picture of size: its width, and the
// rows kept.heldRows() holds. A held row that is no kept one (where none is)
// is black.
QImage newKeptPicture(QSize size, const KeptRows &kept);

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
