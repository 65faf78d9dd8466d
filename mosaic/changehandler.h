#pragma once

#include <QRect>
#include <functional>

namespace bf {

// What a canvas tells of a box around the part of its persistent image that
// changed, by its own drawing or by that of a canvas it follows.
class ChangeHandler
{
public:
    void set(std::function<void(const QRect &)> handler) { mHandler = std::move(handler); }

    // Tells the handler of area; nothing when area is empty or no handler is set.
    void operator()(const QRect &area) const
    {
        if (mHandler && !area.isEmpty())
            mHandler(area);
    }

private:
    std::function<void(const QRect &)> mHandler;
};

} // namespace bf
