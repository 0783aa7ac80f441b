#pragma once
#include <QImage>
#include <QList>

namespace qm {

class TLibraryManager;

// Whether a face picture is a photograph or a drawing, from the picture
// alone. A drawing (the bundled decoys, drawn by the program) is made of
// flat fills and smooth gradients, so almost every pixel continues its
// neighbours in a straight line; a photograph has grain and texture almost
// everywhere. The measure is the share of pixels whose brightness has no
// curvature (second difference at most 1, across and down): above
// PhotographSmoothShare for every bundled decoy (at least 0.76), below it
// for photographs (at most 0.38, JPEG or PNG, downscaled or not).
namespace PictureKind {

inline constexpr double PhotographSmoothShare = 0.6;

double SmoothShare(const QImage& picture);
bool LooksLikePhotograph(const QImage& picture);

// The pictures a verdict is made from: the own faces and the decoys that
// are at hand (already decoded: nothing is read or decoded for it).
struct TSample {
    QList<QImage> OwnFaces;
    QList<QImage> Decoys;
    // Library decoys count as the bundled drawings unless one at hand is
    // not: the program ships no photographs.
    bool LibraryInUse = true;
    // Look-alikes of the user not at hand (not decoded yet): their kind is
    // unknown, so no verdict is made.
    bool DecoysUnknown = false;
};

// True while the own faces and the decoys plainly differ in kind: an own
// face at hand is a photograph and no decoy at hand is one. Then anyone
// who picks the photograph in each grid passes the challenge. Cheap (a
// quarter of a millisecond a picture, each picture's kind remembered by its
// pixels' cache key) and safe to run off the UI thread.
bool PhotographsAmongDrawings(const TSample& sample);

// What the library has at hand now (UI thread): own faces and look-alikes
// whose pictures are loaded, and the loaded library decoys.
TSample SampleOf(const TLibraryManager& library);

} // namespace PictureKind
} // namespace qm
