#pragma once
#include "pictures/detect/EyeDetector.h"

namespace qm {

// Eye detection with OpenCV's Haar cascades: the largest frontal face of the
// equalised grey picture, then the eyes in the upper 60 % of that face, one
// on each half (the eyeglasses cascade is the second try for a half the
// plain eye cascade left empty). Large pictures are searched at a reduced
// size; points come back in the picture's own pixels.
//
// The cascades of a folder are read once per run and shared; a folder
// without them gives no face (logged once), never a failure.
class TOpenCvEyeDetector final : public IEyeDetector {
public:
    // An empty folder: the folder of the setting, read at each use.
    explicit TOpenCvEyeDetector(QString cascadeFolder = {});
    TEyeDetection DetectEyes(const QImage& picture) override;
    // Names the folder when its face cascade cannot be read.
    QString Unavailable() const override;
    // True when the face cascade of the folder could be read.
    bool IsReady() const;
    QString Folder() const;

private:
    QString FFolder;
};

} // namespace qm
