#include "batch/picturejob.h"

#include "core/fonts.h"
#include "core/runrules.h"

#include <QFontMetrics>

namespace bf {

namespace {
// The canvas font the window starts with; the run then sets its size.
constexpr double CanvasPoints = 14.25;
} // namespace

MosaicSetup::MosaicSetup(const Looks &looks) : mLooks(looks)
{
    installFontStandIns();
    mFont = gothicFont(CanvasPoints);
    mFont.setPointSizeF(looks.size);
    QImage probe(1, 1, QImage::Format_RGB32);
    setSurfaceResolution(probe);
    mMinimumBandRows = std::max(128, 8 * QFontMetrics(surfaceFont(mFont), &probe).height());
}

SaveResult writeResult(const QImage &result, const QByteArray &path)
{
    return SavePicture(result, path);
}

PictureJob::PictureJob(const MosaicSetup &setup, QByteArray source, QByteArray result)
    : mSetup(setup), mSourcePath(std::move(source)), mResultPath(std::move(result))
{
}

PictureJob::~PictureJob() = default;

std::optional<QString> PictureJob::load()
{
    LoadResult loaded = LoadPicture(mSourcePath);
    if (!loaded.ok())
        return loaded.error;
    mSource = loaded.image;
    auto canvas = std::make_unique<Canvas>(mSource.size());
    if (canvas->snapshot().isNull() && !mSource.size().isEmpty()) {
        mSource = QImage();
        return QStringLiteral("not enough memory for the canvas");
    }
    canvas->setFont(gothicFont(CanvasPoints));
    canvas->setFontSize(mSetup.looks().size);
    mCanvas = std::move(canvas);
    return std::nullopt;
}

void PictureJob::splitInto(int count)
{
    mBandCount = std::max(count, 1);
}

void PictureJob::drawBand(int band)
{
    if (band != 0)
        return;
    Canvas source(mSource.size());
    (void)source.setPicture(mSource, true);
    Canvas &canvas = *mCanvas;
    const QString &text = mSetup.looks().text;
    const double s = mSetup.looks().spacing;
    double GridY = 1;
    int CharPos = 0;
    while (GridY < source.ScaleHeight()) {
        GridY += s;
        double GridX = 1;
        while (GridX < source.ScaleWidth()) {
            GridX += s;
            canvas.CurrentX = float(GridX);
            canvas.CurrentY = float(GridY);
            canvas.setForeColor(source.Point(float(GridX), float(GridY)));
            if (CharPos > 0)
                canvas.Print(text.mid(CharPos - 1, 1));
            CharPos = nextCharPos(CharPos, text.size());
        }
    }
}

SaveResult PictureJob::save()
{
    mSource = QImage();
    const SaveResult saved = writeResult(mCanvas->snapshot(), mResultPath);
    mCanvas.reset();
    return saved;
}

} // namespace bf
