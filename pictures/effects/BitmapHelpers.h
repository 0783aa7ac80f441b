#pragma once
#include <QImage>
#include <QSize>

namespace qm {

// The size a picture of size source takes when scaled by one factor to fit
// inside width x height (maximum false) or to cover it (maximum true); each
// side rounded half to even, at least 1. An empty source gives an empty size.
QSize ResizedSize(const QSize& source, int width, int height, bool maximum);

// A new picture: bitmap scaled by one factor so that it fits inside (or,
// with maximum, covers) width x height, enlarging as well as reducing, with
// smooth interpolation, on a transparent background. A null picture for a
// missing or empty bitmap. The source is left untouched.
QImage ResizeBitmap(const QImage& bitmap, int width, int height, bool maximum);

// An independent copy of the same size and content (a null picture for a
// null one).
QImage CopyBitmap(const QImage& bitmap);

} // namespace qm
