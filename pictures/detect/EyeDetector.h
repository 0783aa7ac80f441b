#pragma once
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>
#include <memory>

namespace qm {

// What the eye detector found in one picture, in picture pixels.
struct TEyeDetection {
    bool FaceFound = false;
    QRect Face;       // the dominant (largest) face
    int EyeCount = 0; // 0, 1 or 2 eye centres below
    QPointF Eyes[2];  // the first is the one on the picture's left
};

// Finds the two eyes of the dominant face of a picture.
class IEyeDetector {
public:
    virtual ~IEyeDetector() = default;
    virtual TEyeDetection DetectEyes(const QImage& picture) = 0;
    // Why the detector cannot look for faces at all (what is missing), for
    // the user; empty when it can.
    virtual QString Unavailable() const { return {}; }
};

// The detector the face editor uses: the installed one, else OpenCV's Haar
// cascades from the folder of the setting below. OpenCV's detector lives in
// the vision module (quillmere-vision.so beside the program), loaded on the
// first detection, so the program starts without OpenCV; a program that
// links it (a test) has it at once. Without either, a detector that finds
// no face (logged) and names the missing module (Unavailable). Tests
// install a fake; the caller keeps ownership and clears it (nullptr) before
// destroying it.
IEyeDetector& EyeDetector();
void SetEyeDetector(IEyeDetector* detector);

// Lets EyeDetector() load the vision module at path when it needs OpenCV's
// detector (app/ does it at start).
void EnableVisionModule(const QString& path);
QString DefaultVisionModulePath();
// The crop's words for a detector that cannot look for faces (empty when
// it can): what is missing, and what the user can do instead.
QString CropUnavailableText(const IEyeDetector& detector);
// Called by OpenCV's detector when its code is loaded or linked.
void OfferDefaultEyeDetector(IEyeDetector& (*detector)());

namespace EyeDetectorSettings {
// Folder of the Haar cascade files (Debian's opencv-data puts them here).
inline constexpr const char* CascadeFolderKey = "Pictures/HaarCascadeFolder";
inline constexpr const char* DefaultCascadeFolder = "/usr/share/opencv4/haarcascades";
QString CascadeFolder();
} // namespace EyeDetectorSettings

} // namespace qm
