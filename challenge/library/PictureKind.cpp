/*
 * Decides whether a picture looks like a photograph rather than a drawing, by the share of
 * interior pixels whose brightness barely bends across and down. SampleOf gathers a library's
 * loaded, undamaged bitmaps into a TSample. PhotographsAmongDrawings then tells whether some own
 * face is a photograph while no decoy is, classifying each image through a mutex-guarded cache
 * keyed by QImage::cacheKey.
 */
#include "challenge/library/PictureKind.h"
#include "challenge/library/LibraryManager.h"

#include <QHash>
#include <QMutex>
#include <cstdlib>
#include <vector>

namespace qm::PictureKind {

namespace {

// Each picture's kind, by the cache key of its pixels (a changed picture
// has a new key). Bounded: a vault holds some hundred faces.
QMutex gKindsLock;
QHash<qint64, bool> gKinds;
constexpr int kKindsKept = 4096;

bool PhotographCached(const QImage& picture)
{
    const qint64 key = picture.cacheKey();
    {
        QMutexLocker hold(&gKindsLock);
        const auto it = gKinds.constFind(key);
        if (it != gKinds.constEnd())
            return it.value();
    }
    // Computed outside the lock, so two callers may both classify the same image; both store the
    // same answer.
    const bool photograph = LooksLikePhotograph(picture);
    QMutexLocker hold(&gKindsLock);
    // The whole cache is dropped at the limit instead of single entries being evicted.
    if (gKinds.size() >= kKindsKept)
        gKinds.clear();
    gKinds.insert(key, photograph);
    return photograph;
}

} // namespace

double SmoothShare(const QImage& picture)
{
    // A null image or one under 3 pixels a side counts as wholly smooth, so never as a photograph.
    if (picture.isNull() || picture.width() < 3 || picture.height() < 3)
        return 1.0;
    // Other formats are converted so each scan line reads as QRgb.
    const QImage rgb = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width();
    const int h = rgb.height();
    std::vector<int> luma(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x)
            luma[size_t(y) * w + x] = (qRed(line[x]) * 299 + qGreen(line[x]) * 587 + qBlue(line[x]) * 114) / 1000;
    }
    qint64 smooth = 0;
    qint64 all = 0;
    for (int y = 1; y < h - 1; ++y) {
        const int* row = &luma[size_t(y) * w];
        const int* up = row - w;
        const int* down = row + w;
        for (int x = 1; x < w - 1; ++x) {
            // Second differences: 10,12,14 gives 0, which is smooth, while 10,20,10 gives 20,
            // which is not.
            const int across = std::abs(row[x - 1] - 2 * row[x] + row[x + 1]);
            const int downward = std::abs(up[x] - 2 * row[x] + down[x]);
            smooth += across <= 1 && downward <= 1;
            ++all;
        }
    }
    return all > 0 ? double(smooth) / double(all) : 1.0;
}

bool LooksLikePhotograph(const QImage& picture)
{
    return !picture.isNull() && SmoothShare(picture) < PhotographSmoothShare;
}

bool PhotographsAmongDrawings(const TSample& sample)
{
    // A look-alike without a loaded bitmap makes the answer false.
    if (sample.DecoysUnknown)
        return false;
    bool ownPhotograph = false;
    for (const QImage& face : sample.OwnFaces)
        if (PhotographCached(face)) {
            ownPhotograph = true;
            break;
        }
    if (!ownPhotograph)
        return false;
    for (const QImage& decoy : sample.Decoys)
        if (PhotographCached(decoy))
            return false;
    // Also false when there are no decoys and the library is not in use.
    return sample.LibraryInUse || !sample.Decoys.isEmpty();
}

TSample SampleOf(const TLibraryManager& library)
{
    TSample sample;
    for (const TImageObjectPtr& face : library.Personal())
        if (face && !face->Image().isNull() && !face->Damaged())
            sample.OwnFaces << face->Image();
    for (const TImageObjectPtr& decoy : library.Community()) {
        if (!decoy || decoy->Damaged())
            continue;
        if (decoy->Image().isNull())
            sample.DecoysUnknown = true;
        else
            sample.Decoys << decoy->Image();
    }
    for (const TImageObjectPtr& decoy : library.Main())
        if (decoy && !decoy->Image().isNull() && !decoy->Damaged())
            sample.Decoys << decoy->Image();
    sample.LibraryInUse = library.GetMainCount() > 0;
    return sample;
}

} // namespace qm::PictureKind
