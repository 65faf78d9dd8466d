#pragma once

#include <QRect>
#include <algorithm>

namespace bf {

// QRect's own tests are calls into Qt; these run at every print.
inline bool overlaps(const QRect &a, const QRect &b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// QRect::intersected is one as well; empty when they do not meet.
inline QRect intersection(const QRect &a, const QRect &b)
{
    return QRect(QPoint(std::max(a.left(), b.left()), std::max(a.top(), b.top())),
                 QPoint(std::min(a.right(), b.right()), std::min(a.bottom(), b.bottom())));
}

} // namespace bf
