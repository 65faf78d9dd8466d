#include "pictures/picturememory.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <vector>

namespace bf {

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;

// Below this, a malloc'd image is as fast and huge pages buy nothing.
constexpr std::size_t SmallestOwnMapping = HugePage;
// Where memory is kept (keepPictureMemory), pictures from this size to a
// huge page are mapped in small pages and their mappings kept: their first
// touch would cost as much as drawing them. Larger ones are not kept: their
// first touch is shared out and small beside their work, and a picture of
// memory kept would be resident whole from its start.
constexpr std::size_t SmallestKeptMapping = std::size_t(256) << 10;
constexpr std::size_t Page = 4096;

// Work on fewer bytes than this stays on the calling thread: starting
// threads costs more than it saves.
constexpr std::size_t SmallestSharedWork = std::size_t(16) << 20;

struct Mapping
{
    void *start;
    std::size_t length;
};

void unmap(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    ::munmap(mapping->start, mapping->length);
    delete mapping;
}

// The mappings of small pictures gone, kept for the next ones.
struct KeptMappings
{
    std::atomic<std::size_t> most = 0;
    std::mutex mutex; // over mappings
    std::vector<Mapping *> mappings;
};

KeptMappings &keptMappings()
{
    // Never destroyed: a picture let go while the process exits still finds
    // it, and what it keeps stays reachable to the end.
    static KeptMappings &kept = *new KeptMappings;
    return kept;
}

void unmapAll(const std::vector<Mapping *> &mappings)
{
    for (Mapping *mapping : mappings)
        unmap(mapping);
}

void keepOrUnmap(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    KeptMappings &kept = keptMappings();
    {
        const std::lock_guard lock(kept.mutex);
        if (kept.mappings.size() < kept.most) {
            kept.mappings.push_back(mapping);
            return;
        }
    }
    unmap(mapping);
}

// A kept mapping of length bytes up to twice as many, or a new one; null
// when there is none. When none of the kept ones fits, they go before a new
// one is mapped: pictures of their sizes no longer come, and the process
// then holds no more than the pictures it holds at once.
Mapping *keptMapping(std::size_t length)
{
    KeptMappings &kept = keptMappings();
    const auto fits = [&](const Mapping *m) { return m->length >= length && m->length <= 2 * length; };
    std::vector<Mapping *> going;
    {
        const std::lock_guard lock(kept.mutex);
        Mapping *best = nullptr;
        for (Mapping *m : kept.mappings) {
            if (fits(m) && (!best || m->length < best->length))
                best = m;
        }
        if (best) {
            kept.mappings.erase(std::find(kept.mappings.begin(), kept.mappings.end(), best));
            return best;
        }
        going.swap(kept.mappings);
    }
    unmapAll(going);
    void *start = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return nullptr;
    auto *mapping = new (std::nothrow) Mapping{start, length};
    if (!mapping)
        ::munmap(start, length);
    return mapping;
}

// An image of size over the mapping, which cleanup gives back; null (and
// the mapping given back) when it cannot be made.
QImage pictureOver(Mapping *mapping, QSize size, qsizetype bytesPerLine, QImageCleanupFunction cleanup)
{
    QImage image(static_cast<uchar *>(mapping->start), size.width(), size.height(), bytesPerLine,
                 QImage::Format_RGB32, cleanup, mapping);
    if (image.isNull())
        cleanup(mapping);
    return image;
}

// The most threads picture memory is worked on with, the calling one included.
std::atomic<int> mostThreads = 16;

std::size_t processors()
{
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, std::size_t(mostThreads.load()));
}

// Runs work(first, last) over [0, count) split into one band a thread, on
// threads threads; the calling thread takes a band too. A thread that cannot
// be started leaves its band to the calling thread.
template <typename Work> void inBands(std::size_t count, std::size_t threads, Work &&work)
{
    const std::size_t band = (count + threads - 1) / threads;
    std::vector<std::thread> started;
    std::vector<std::pair<std::size_t, std::size_t>> leftOver;
    for (std::size_t first = band; first < count; first += band) {
        const std::size_t last = std::min(first + band, count);
        try {
            started.emplace_back([&work, first, last] { work(first, last); });
        } catch (const std::system_error &) {
            leftOver.emplace_back(first, last);
        }
    }
    work(0, std::min(band, count));
    for (const auto &[first, last] : leftOver)
        work(first, last);
    for (std::thread &thread : started)
        thread.join();
}

// The same on as many threads as the machine has, for work on bytes bytes:
// little work stays on the calling thread.
template <typename Work> void onSeveralThreads(std::size_t count, std::size_t bytes, Work &&work)
{
    inBands(count, bytes < SmallestSharedWork ? 1 : processors(), std::forward<Work>(work));
}

} // namespace

QImage newPicture(QSize size)
{
    if (size.isEmpty())
        return QImage(size, QImage::Format_RGB32);
    const qint64 bytesPerLine = qint64(size.width()) * 4;
    if (bytesPerLine > std::numeric_limits<int>::max()
        || qint64(size.height()) > std::numeric_limits<qsizetype>::max() / bytesPerLine)
        return QImage();
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(size.height());
    if (keptMappings().most > 0 && bytes >= SmallestKeptMapping && bytes < HugePage) {
        Mapping *kept = keptMapping((bytes + Page - 1) / Page * Page);
        return kept ? pictureOver(kept, size, qsizetype(bytesPerLine), keepOrUnmap) : QImage();
    }
    if (bytes < SmallestOwnMapping)
        return QImage(size, QImage::Format_RGB32);

    // Mapped a huge page larger, then trimmed to start on a huge page: the
    // kernel gives huge pages only to whole aligned 2 MiB ranges.
    const std::size_t length = (bytes + HugePage - 1) / HugePage * HugePage;
    void *mapped =
        ::mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return QImage();
    auto *base = static_cast<unsigned char *>(mapped);
    const std::size_t head = (HugePage - reinterpret_cast<std::uintptr_t>(base) % HugePage) % HugePage;
    if (head > 0)
        ::munmap(base, head);
    ::munmap(base + head + length, HugePage - head);
    unsigned char *start = base + head;
    // Without huge pages (a kernel that has none, or has them off) the
    // memory is the same, only slower to touch first.
    (void)::madvise(start, length, MADV_HUGEPAGE);

    auto *mapping = new (std::nothrow) Mapping{start, length};
    if (!mapping) {
        ::munmap(start, length);
        return QImage();
    }
    return pictureOver(mapping, size, qsizetype(bytesPerLine), unmap);
}

void keepPictureMemory(int mappings)
{
    KeptMappings &kept = keptMappings();
    std::vector<Mapping *> going;
    {
        const std::lock_guard lock(kept.mutex);
        kept.most = std::size_t(std::max(mappings, 0));
        while (kept.mappings.size() > kept.most) {
            going.push_back(kept.mappings.back());
            kept.mappings.pop_back();
        }
    }
    unmapAll(going);
}

QImage newKeptPicture(QSize size, const KeptRows &kept)
{
    if (size.isEmpty())
        return newPicture(size);
    QImage image = newPicture(QSize(size.width(), int(kept.heldRows(size.height()))));
    if (!image.isNull() && kept.count(size.height()) == 0)
        image.fill(qRgb(0, 0, 0));
    return image;
}

void setPictureMemoryThreads(int most)
{
    mostThreads = std::max(most, 1);
}

void fillPicture(QImage &image, const QRect &area, QRgb colour)
{
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return;
    // Taken once: bits() checks for sharing, which threads must not do at once.
    uchar *const pixels = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const std::size_t rows = std::size_t(r.height());
    onSeveralThreads(rows, rows * std::size_t(r.width()) * 4, [&](std::size_t first, std::size_t last) {
        for (std::size_t y = first; y < last; ++y) {
            QRgb *row =
                reinterpret_cast<QRgb *>(pixels + (qsizetype(r.top()) + qsizetype(y)) * stride) + r.left();
            std::fill(row, row + r.width(), colour);
        }
    });
}

void touchPicture(QImage &image)
{
    if (image.isNull())
        return;
    uchar *const pixels = image.bits();
    const std::size_t bytes = std::size_t(image.sizeInBytes());
    const std::size_t pages = (bytes + Page - 1) / Page;
    onSeveralThreads(pages, bytes, [&](std::size_t first, std::size_t last) {
        for (std::size_t page = first; page < last; ++page)
            reinterpret_cast<volatile uchar *>(pixels)[page * Page] = 0;
    });
}

void onEveryProcessor(int count, const std::function<void(int part)> &work)
{
    inBands(std::size_t(std::max(count, 0)), processors(), [&](std::size_t first, std::size_t last) {
        for (std::size_t part = first; part < last; ++part)
            work(int(part));
    });
}

void setSurfaceResolution(QImage &image)
{
    if (image.dotsPerMeterX() != SurfaceDotsPerMeter)
        image.setDotsPerMeterX(SurfaceDotsPerMeter);
    if (image.dotsPerMeterY() != SurfaceDotsPerMeter)
        image.setDotsPerMeterY(SurfaceDotsPerMeter);
}

} // namespace bf
