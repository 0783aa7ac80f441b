#pragma once
#include <QImage>
#include <QPixmap>

namespace qm {

// The lock screen's brand picture: the mark and the program's name, drawn at
// twice its size (236 x 64) for sharp edges.
QImage DrawBrandPicture();

// Draws the picture once, on any thread, for the first BrandPicture(): the
// start begins it on its warm-up thread, where the text's font is set up
// beside the main thread's work.
void PrepareBrandPicture();

// The picture for the UI thread: the prepared one when there is one (a
// drawing under way is waited for), else drawn here.
QPixmap BrandPicture();

} // namespace qm
