#pragma once

// A canvas's picture shown by other canvases without being copied: what a
// viewer shows (PictureLink), its side of the sharing (ShownPicture) and the
// source's (Viewers).

#include "mosaic/changehandler.h"
#include "mosaic/rects.h"

#include <QImage>
#include <QRect>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace bf {

// What a canvas shows while its picture is another canvas's image, shared
// rather than copied: the source's pixels, and those pixels as they were when
// the picture was set, kept only where the source has drawn over them since.
// The source calls keep() before every write, so the viewer goes on showing
// the picture it was given until it is given it again (takeKept()).
class PictureLink
{
public:
    // source is the shown canvas's own pixels, which must outlive the link;
    // size and background are the viewer's.
    PictureLink(const QImage &source, QSize size, QRgb background);

    // The source is about to write area: keeps what of it is shown and not
    // kept yet. False when the keeping buffer cannot be allocated.
    [[nodiscard]] bool keep(const QRect &area);

    // Forgets what was kept, so the source shows through as it is now;
    // returns a box around where that differs from what was shown.
    QRect takeKept();

    // Draws the shown picture's part area at the same place on painter.
    void paint(QPainter &painter, const QRect &area) const;

    // The shown colour of a pixel inside the viewer's size.
    QRgb pixel(int x, int y) const;

private:
    QRect rect() const { return QRect(QPoint(), mSize); }
    void copyToKept(const QRect &r);

    const QImage *mSource;
    QSize mSize;
    QRgb mBackground;
    QImage mKept; // the source's pixels as they were when shown
    // Where mKept holds them: disjoint rectangles, most often one between two
    // takes, so a print costs no region arithmetic.
    std::vector<QRect> mKeptRects;
};

class Viewers;

// A canvas's side of showing another canvas's image as its picture: the link
// to the source's pixels, and whether it shows them as they are drawn
// (following) rather than as they were when shown.
class ShownPicture
{
public:
    // changed is the viewing canvas's change handler, told of the source's
    // writes while it follows; takeOwnPixels has that canvas take what it
    // shows into pixels of its own, which it must before the source goes.
    ShownPicture(const ChangeHandler &changed, std::function<void()> takeOwnPixels)
        : mChanged(changed), mTakeOwnPixels(std::move(takeOwnPixels))
    {
    }
    ~ShownPicture() { unlink(); }
    ShownPicture(const ShownPicture &) = delete;
    ShownPicture &operator=(const ShownPicture &) = delete;

    // Whether a picture is shown: tested at every print and every read.
    bool isSet() const { return mLink.has_value(); }
    bool shows(const Viewers &source) const { return mSource == &source; }

    // Shows pixels, the image of the canvas whose viewers source is, in a
    // viewer of size with background beyond them, as they are now. pixels
    // must stay where they are while shown.
    void show(Viewers &source, const QImage &pixels, QSize size, QRgb background);
    // Forgets what was kept, so the source shows through as it is now; a box
    // around where that differs from what was shown.
    QRect takeKept() { return mLink->takeKept(); }
    // Shows nothing any more, and is no viewer of the source.
    void unlink();

    bool isFollowing() const { return mFollowing; }
    // While following, the viewer keeps nothing and is told of every write.
    void setFollowing(bool following) { mFollowing = following; }

    // Draws the shown picture's part area at the same place on painter.
    void paint(QPainter &painter, const QRect &area) const { mLink->paint(painter, area); }
    // The shown colour of a pixel inside the viewer.
    QRgb pixel(int x, int y) const { return mLink->pixel(x, y); }

private:
    friend class Viewers;
    // The source is about to write area: keeps what is shown of it.
    void keep(const QRect &area) { (void)mLink->keep(area); }
    // The source writes area: tells the viewer of what it shows of it.
    void tell(const QRect &area) const { mChanged(intersection(area, mRect)); }

    Viewers *mSource = nullptr;
    std::optional<PictureLink> mLink; // set together with mSource
    QRect mRect;                      // the viewer's, which is not resized while it shows a picture
    bool mFollowing = false;
    const ChangeHandler &mChanged;
    std::function<void()> mTakeOwnPixels;
};

// A canvas's side of being shown by others: the canvases that show its image,
// each told of a write before it is made, so that it keeps what it shows of
// it or, following, repaints it.
class Viewers
{
public:
    Viewers() = default;
    Viewers(const Viewers &) = delete;
    Viewers &operator=(const Viewers &) = delete;

    // Whether a viewer shows part of area: tested at every print.
    bool showPartOf(const QRect &area) const { return !mViewers.empty() && overlaps(area, mViewedBox); }

    // The source is about to write area: a follower is told of it, any other
    // viewer keeps what it shows of it, once settle(part) has written the
    // source's background in the part it shows.
    template <typename Settle> void keep(const QRect &area, Settle &&settle);
    // The source is about to write its background in area: every viewer but
    // the followers keeps what it shows of it.
    void keepLinked(const QRect &area) const;
    // The source has cleared area or written its background there: every
    // follower is told of what it shows of it.
    void tellFollowers(const QRect &area) const;

    // Every viewer takes what it shows into pixels of its own: called by the
    // source before its pixels go.
    void letGo();

private:
    friend class ShownPicture;
    void add(ShownPicture *viewer);
    void remove(ShownPicture *viewer);
    void viewersChanged();

    std::vector<ShownPicture *> mViewers;
    QRect mViewedBox; // around what they show
};

template <typename Settle> void Viewers::keep(const QRect &area, Settle &&settle)
{
    // A viewer that cannot keep its pixels shows the new ones: a stale view
    // for a moment, nothing lost. A follower is told of the write before it
    // is made; a change handler only asks for a repaint.
    for (ShownPicture *viewer : mViewers) {
        if (viewer->mFollowing) {
            viewer->tell(area);
            continue;
        }
        settle(intersection(area, viewer->mRect));
        viewer->keep(area);
    }
}

} // namespace bf
