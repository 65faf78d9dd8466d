#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace bf {

// One thing the names of a batch say, in their order.
struct NameItem
{
    enum class Kind {
        Name,      // name: a picture's name
        EmptyName, // a run of empty names in the list named list: told once
        LongName,  // a name in list longer than any path; name: its start
        ListError, // list cannot be read; error: the system's reason
    };
    Kind kind = Kind::Name;
    QByteArray name;
    QByteArray list; // the list the item comes from; empty for a name of the command line
    QString error;
};

// The names of a batch as a stream: those of the command line, then those of
// each --files0-from list in turn ("-" for standard input), read a piece at
// a time as they are needed, so that an endless list (/dev/zero) takes no
// more memory than a long one. A list ends at its end; a last NUL ends its
// last name.
class NameSource
{
public:
    // Opens every list at once (standard input is open already).
    NameSource(QList<QByteArray> names, QList<QByteArray> lists);
    ~NameSource();
    NameSource(const NameSource &) = delete;
    NameSource &operator=(const NameSource &) = delete;

    // The next item; nothing once every name was given. May wait for a list
    // that is still being written (a pipe).
    std::optional<NameItem> next();

    // The first list that could not be opened, as its ListError item.
    std::optional<NameItem> firstUnopened() const;

private:
    bool openNextList();
    // Reads more of the open list; false at its end or on an error (then in mError).
    bool readMore();

    struct List
    {
        QByteArray name;
        int fd; // -1 when it could not be opened
        QString error;
    };

    QList<QByteArray> mNames;
    std::vector<List> mLists;
    qsizetype mNextName = 0;
    qsizetype mNextList = 0;
    int mFd = -1;
    bool mOwnFd = false;
    QByteArray mList;    // the list being read
    QByteArray mPending; // read, not yet given
    qsizetype mAt = 0;   // where the next name starts in mPending
    bool mInEmptyRun = false;
    bool mSkippingLong = false;
    std::optional<QString> mError;
};

// The longest name a list may hold: the longest path the system opens.
inline constexpr qsizetype MaxNameBytes = 4096;

} // namespace bf
