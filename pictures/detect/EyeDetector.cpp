/*
 * Chooses the eye detector the editors use. A detector set by SetEyeDetector comes first, then one
 * offered through OfferDefaultEyeDetector, then a fallback that finds nothing. The offer is made
 * when OpenCV's detector code is linked, or when the vision module whose path EnableVisionModule
 * records is loaded on the first EyeDetector call that needs it.
 */
#include "pictures/detect/EyeDetector.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace qm {
namespace {

IEyeDetector* gInstalled = nullptr;
IEyeDetector& (*gOffered)() = nullptr;
QString gModulePath;
// Set before the first load attempt, so a module that fails to load is tried only once per run.
bool gModuleTried = false;

// In force when OpenCV's detector cannot be had: it finds no face, so the
// editors leave the picture as it is, and says which file is missing.
class TNoEyeDetector final : public IEyeDetector {
public:
    TEyeDetection DetectEyes(const QImage&) override { return {}; }
    QString Unavailable() const override
    {
        const QString path = gModulePath.isEmpty() ? DefaultVisionModulePath() : gModulePath;
        return QStringLiteral("%1, the part of Quillmere that finds eyes, is missing or damaged beside the program")
            .arg(QFileInfo(path).fileName());
    }
};

} // namespace

void OfferDefaultEyeDetector(IEyeDetector& (*detector)()) { gOffered = detector; }

void EnableVisionModule(const QString& path) { gModulePath = path; }

QString DefaultVisionModulePath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/quillmere-vision.so"); }

IEyeDetector& EyeDetector()
{
    if (gInstalled)
        return *gInstalled;
    // Loads only when nothing is offered yet and a path was given.
    if (!gOffered && !gModulePath.isEmpty() && !gModuleTried) {
        gModuleTried = true;
        // Loading runs the module's own start-up, which offers its detector.
        QLibrary module(gModulePath);
        // Keeps the module loaded after the local QLibrary is gone, so the offered function stays
        // callable.
        module.setLoadHints(QLibrary::PreventUnloadHint);
        if (!module.load())
            LogFileAdd(QStringLiteral("EyeDetector: cannot load ") + gModulePath + QStringLiteral(": ") + module.errorString());
    }
    if (gOffered)
        return gOffered();
    // Logs once per run, on the first fallback use.
    static TNoEyeDetector none;
    static bool told = false;
    if (!told) {
        told = true;
        LogFileAdd(QStringLiteral("EyeDetector: no eye detector is available; pictures are not cropped on the eyes"));
    }
    return none;
}

void SetEyeDetector(IEyeDetector* detector) { gInstalled = detector; }

QString CropUnavailableText(const IEyeDetector& detector)
{
    const QString missing = detector.Unavailable();
    // An empty Unavailable means the detector can look for faces, so no crop text is needed.
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("CROP cannot look for faces: %1. Frame the face with Zoom and the arrows.").arg(missing);
}

QString EyeDetectorSettings::CascadeFolder()
{
    // The setting's value when set, otherwise the default cascade folder.
    return AppSettings::Value(QLatin1String(CascadeFolderKey), QLatin1String(DefaultCascadeFolder)).toString();
}

} // namespace qm
