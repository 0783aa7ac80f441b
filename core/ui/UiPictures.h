#pragma once
#include <QImage>
#include <QPixmap>
#include <QString>

namespace qm {

// The pictures that ship beside the program in images/ (SVG or PNG), drawn
// at the size asked for. A missing or broken file gives a null picture and
// one log line.
QPixmap UiPicture(const QString& name, const QSize& size, qreal devicePixelRatio = 2.0);
QImage UiImage(const QString& name, const QSize& size);

// The three shared window pictures every window copies at creation: the
// top-bar title, the top-bar background and the window background. The
// splash window may replace them; the defaults come from images/.
enum TMainBitmapIndex { mbTopTitle = 0, mbTopBackground = 1, mbBackground = 2 };
namespace MainBitmaps {
// Begins drawing a default picture on a thread of the pool, so that the
// window that needs it first finds it drawn (the partner picture of the
// start draws the top-bar title, an SVG picture whose library is loaded on
// its first drawing); Get waits for the rest. Nothing when it is drawn or
// set already.
void Prefetch(TMainBitmapIndex index);
QImage Get(TMainBitmapIndex index);
void Set(TMainBitmapIndex index, const QImage& image);
void Reset(); // back to the pictures of images/
} // namespace MainBitmaps

} // namespace qm
