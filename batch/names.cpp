/*
 * Turns command line names and NUL-separated lists into one stream of items. The constructor opens
 * the lists, next() gives the command line names first, then has openNextList() and readMore()
 * bring in list bytes and cuts names out of mPending at mAt. Failures to open or read go into
 * mError, which next() turns into an item before it moves on to the following list.
 */
#include "batch/names.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace bf {

namespace {
// A list is read this much at a time.
constexpr qsizetype ReadBytes = 64 * 1024;
} // namespace

NameSource::NameSource(QList<QByteArray> names, QList<QByteArray> lists) : mNames(std::move(names))
{
    for (const QByteArray &list : lists) {
        const int fd = list == "-" ? STDIN_FILENO : ::open(list.constData(), O_RDONLY | O_CLOEXEC);
        mLists.push_back({list, fd, fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QString()});
    }
}

NameSource::~NameSource()
{
    if (mOwnFd)
        ::close(mFd);
    // Lists before mNextList have passed through mFd, which closes them when they end, fail or are
    // replaced, so only those not yet begun are left to close. Standard input is left open.
    for (std::size_t i = std::size_t(mNextList); i < mLists.size(); ++i) {
        if (mLists[i].fd > STDIN_FILENO)
            ::close(mLists[i].fd);
    }
}

std::optional<NameItem> NameSource::firstUnopened() const
{
    // This only looks: the position of next() is unchanged, and next() would still give the same
    // error when it comes to that list.
    for (const List &list : mLists) {
        if (list.fd < 0)
            return NameItem{NameItem::Kind::ListError, {}, list.name, list.error};
    }
    return std::nullopt;
}

bool NameSource::openNextList()
{
    if (mOwnFd)
        ::close(mFd);
    mFd = -1;
    mOwnFd = false;
    mPending.clear();
    mAt = 0;
    mInEmptyRun = false;
    mSkippingLong = false;
    if (mNextList >= qsizetype(mLists.size()))
        return false;
    const List &list = mLists[std::size_t(mNextList++)];
    mList = list.name;
    mFd = list.fd;
    mOwnFd = mFd > STDIN_FILENO;
    // A list that did not open still counts as the next one, hence the true below: next() reports
    // mError, then asks for the list after it.
    if (mFd < 0)
        mError = list.error;
    return true;
}

bool NameSource::readMore()
{
    // What was given goes, and what is left moves to the front of the one
    // buffer, so that the backlog is one piece and one name at most.
    const qsizetype left = mPending.size() - mAt;
    if (mAt > 0) {
        std::memmove(mPending.data(), mPending.constData() + mAt, std::size_t(left));
        mPending.truncate(left);
        mAt = 0;
    }
    // next() calls this with at most MaxNameBytes left over, so the largest fill is 4096 + 65536 =
    // 69632 bytes, which fits the 69633 reserved.
    if (mPending.capacity() < ReadBytes + MaxNameBytes + 1)
        mPending.reserve(ReadBytes + MaxNameBytes + 1);
    mPending.resize(left + ReadBytes);
    ssize_t got;
    do {
        got = ::read(mFd, mPending.data() + left, std::size_t(ReadBytes));
    } while (got < 0 && errno == EINTR);
    mPending.truncate(left + std::max<ssize_t>(got, 0));
    if (got < 0)
        mError = QString::fromLocal8Bit(std::strerror(errno));
    // False stands for both the end of the list and a failed read; only mError tells them apart.
    return got > 0;
}

std::optional<NameItem> NameSource::next()
{
    if (mNextName < mNames.size())
        return NameItem{NameItem::Kind::Name, mNames[mNextName++], {}, {}};
    for (;;) {
        if (mError) {
            NameItem failed{NameItem::Kind::ListError, {}, mList, *mError};
            mError.reset();
            if (mFd >= 0 && mOwnFd)
                ::close(mFd);
            mFd = -1;
            mOwnFd = false;
            return failed;
        }
        if (mFd < 0 && !openNextList())
            return std::nullopt;
        if (mFd < 0)
            continue; // the list could not be opened: its error comes next
        const qsizetype end = mPending.indexOf('\0', mAt);
        // No NUL yet, but the name may still fit. With exactly 4096 bytes waiting, the NUL may be
        // the next byte, so more is read; from 4097 on the name is too long.
        if (end < 0 && mPending.size() - mAt <= MaxNameBytes) {
            if (readMore())
                continue;
            // A failed read gives up the partial name: the error is returned next, and
            // openNextList() then clears mPending.
            if (mError)
                continue;
            // The list's end: what is left is its last name.
            const QByteArray last = mPending.mid(mAt);
            const bool skipped = mSkippingLong;
            mFd = mOwnFd ? (::close(mFd), -1) : -1;
            mOwnFd = false;
            mPending.clear();
            mAt = 0;
            if (!last.isEmpty() && !skipped)
                return NameItem{NameItem::Kind::Name, last, mList, {}};
            continue;
        }
        if (end < 0 || end - mAt > MaxNameBytes) {
            // Longer than any path: told once, and passed over to its NUL.
            const QByteArray start = mPending.mid(mAt, 64);
            const bool told = mSkippingLong;
            mSkippingLong = true;
            mInEmptyRun = false;
            mAt = end < 0 ? mPending.size() : end + 1;
            // If the NUL is in the buffer the long name ends here; otherwise the flag stays set,
            // and later pieces are dropped without a second item.
            if (end >= 0)
                mSkippingLong = false;
            if (!told)
                return NameItem{NameItem::Kind::LongName, start, mList, {}};
            continue;
        }
        const QByteArray name = mPending.mid(mAt, end - mAt);
        mAt = end + 1;
        if (mSkippingLong) {
            mSkippingLong = false;
            continue; // the end of the long name
        }
        if (name.isEmpty()) {
            // The flag lasts until a name or another list comes, so "a", NUL, NUL, NUL, "b" gives
            // a, one EmptyName and b.
            if (mInEmptyRun)
                continue;
            mInEmptyRun = true;
            return NameItem{NameItem::Kind::EmptyName, {}, mList, {}};
        }
        mInEmptyRun = false;
        return NameItem{NameItem::Kind::Name, name, mList, {}};
    }
}

} // namespace bf
