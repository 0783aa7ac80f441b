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

// Says that PrepareBrandPicture will follow, on the thread that sets the
// fonts up, once that set-up is done: BrandPicture() waits for it from now
// on instead of setting up the fonts a second time beside it (fontconfig's
// first set-up, when two threads ask at once, is made by both). False when
// a drawing was begun or reserved already. A reservation that will not be
// drawn is given back with ReleaseBrandPicture().
bool ReserveBrandPicture();
void ReleaseBrandPicture();

// The picture for the UI thread: the prepared one when there is one (a
// drawing under way or reserved is waited for), else drawn here.
QPixmap BrandPicture();

} // namespace qm
