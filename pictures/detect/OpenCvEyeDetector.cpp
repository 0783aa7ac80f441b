#include "pictures/detect/OpenCvEyeDetector.h"
#include "core/LogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <algorithm>
#include <cmath>

namespace qm {
namespace {

constexpr const char* kFaceCascade = "haarcascade_frontalface_default.xml";
constexpr const char* kEyeCascade = "haarcascade_eye.xml";
constexpr const char* kGlassesCascade = "haarcascade_eye_tree_eyeglasses.xml";

// The search runs on pictures whose longer side is at most this; faces
// smaller than the cascade's 24 px window at that size are not found anyway.
constexpr int kSearchSide = 1024;
constexpr double kScaleStep = 1.1;
constexpr int kNeighbours = 3;
// The eyes are looked for in this upper part of the face.
constexpr double kEyeBand = 0.6;
// Faces tried for their eyes, largest first.
constexpr int kFacesTried = 4;

// The three cascades of one folder. A classifier is not safe to share
// between threads while it detects, so every use takes the set's lock.
struct TCascadeSet {
    QMutex Lock;
    cv::CascadeClassifier Face;
    cv::CascadeClassifier Eye;
    cv::CascadeClassifier Glasses;
};

bool LoadCascade(cv::CascadeClassifier& cascade, const QString& folder, const char* name)
{
    const QString path = QDir(folder).filePath(QLatin1String(name));
    if (!QFileInfo::exists(path))
        return false;
    try {
        return cascade.load(QFile::encodeName(path).toStdString());
    } catch (const cv::Exception& e) {
        LogFileAdd(QStringLiteral("TOpenCvEyeDetector.LoadCascade: %1: %2").arg(path, QString::fromStdString(e.what())));
        return false;
    }
}

// The cascades of a folder, read on first use and kept for the run.
TCascadeSet& CascadesOf(const QString& folder)
{
    static QMutex mapLock;
    static QHash<QString, TCascadeSet*> sets; // kept until the program ends
    QMutexLocker lock(&mapLock);
    auto it = sets.find(folder);
    if (it != sets.end())
        return **it;
    auto* set = new TCascadeSet;
    const bool face = LoadCascade(set->Face, folder, kFaceCascade);
    LoadCascade(set->Eye, folder, kEyeCascade);
    LoadCascade(set->Glasses, folder, kGlassesCascade);
    if (!face)
        LogFileAdd(QStringLiteral("TOpenCvEyeDetector: no face cascade in %1; the crop finds no face").arg(folder));
    sets.insert(folder, set);
    return *set;
}

// The picture as an equalised 8-bit grey matrix, reduced so that its longer
// side is at most kSearchSide; factor is picture pixels per matrix pixel.
cv::Mat GreyForSearch(const QImage& picture, double& factor)
{
    const QImage src = picture.convertToFormat(QImage::Format_ARGB32); // blue, green, red, alpha in memory
    const cv::Mat view(src.height(), src.width(), CV_8UC4, const_cast<uchar*>(src.constBits()), size_t(src.bytesPerLine()));
    cv::Mat grey;
    cv::cvtColor(view, grey, cv::COLOR_BGRA2GRAY);
    factor = 1.0;
    const int longer = std::max(src.width(), src.height());
    if (longer > kSearchSide) {
        const double k = double(kSearchSide) / longer;
        cv::Mat reduced;
        cv::resize(grey, reduced, cv::Size(), k, k, cv::INTER_AREA);
        factor = double(src.width()) / reduced.cols;
        grey = reduced;
    }
    cv::Mat equalised;
    cv::equalizeHist(grey, equalised);
    return equalised;
}

double Area(const cv::Rect& r) { return double(r.width) * r.height; }

// The largest candidate whose centre lies in [from, to) horizontally.
bool LargestInHalf(const std::vector<cv::Rect>& found, int from, int to, cv::Rect& best)
{
    bool any = false;
    for (const cv::Rect& r : found) {
        const int cx = r.x + r.width / 2;
        if (cx < from || cx >= to)
            continue;
        if (!any || Area(r) > Area(best)) {
            best = r;
            any = true;
        }
    }
    return any;
}

std::vector<cv::Rect> Detect(cv::CascadeClassifier& cascade, const cv::Mat& grey, cv::Size minSize, cv::Size maxSize)
{
    std::vector<cv::Rect> found;
    if (cascade.empty() || grey.empty())
        return found;
    cascade.detectMultiScale(grey, found, kScaleStep, kNeighbours, 0, minSize, maxSize);
    return found;
}

// The eyes of one face: in the upper band of the face, one on each half,
// the eyeglasses cascade trying the halves the eye cascade left empty.
TEyeDetection EyesOfFace(TCascadeSet& set, const cv::Mat& grey, const cv::Rect& face, double factor, const QRect& bounds)
{
    TEyeDetection result;
    result.FaceFound = true;
    result.Face = QRect(int(std::lround(face.x * factor)), int(std::lround(face.y * factor)),
                        int(std::lround(face.width * factor)), int(std::lround(face.height * factor)))
                      .intersected(bounds);
    const cv::Rect band(face.x, face.y, face.width, std::max(1, int(face.height * kEyeBand)));
    const cv::Mat eyes = grey(band);
    const int minSide = std::max(5, face.width / 10);
    const int maxSide = std::max(minSide + 1, face.width / 2);
    const int half = face.width / 2;
    cv::Rect left, right;
    bool haveLeft = false, haveRight = false;
    for (cv::CascadeClassifier* cascade : {&set.Eye, &set.Glasses}) {
        if (haveLeft && haveRight)
            break;
        const std::vector<cv::Rect> found = Detect(*cascade, eyes, cv::Size(minSide, minSide), cv::Size(maxSide, maxSide));
        if (!haveLeft)
            haveLeft = LargestInHalf(found, 0, half, left);
        if (!haveRight)
            haveRight = LargestInHalf(found, half, face.width, right);
    }
    auto centre = [&](const cv::Rect& r) {
        return QPointF((band.x + r.x + r.width / 2.0) * factor, (band.y + r.y + r.height / 2.0) * factor);
    };
    if (haveLeft)
        result.Eyes[result.EyeCount++] = centre(left);
    if (haveRight)
        result.Eyes[result.EyeCount++] = centre(right);
    return result;
}

} // namespace

TOpenCvEyeDetector::TOpenCvEyeDetector(QString cascadeFolder) : FFolder(std::move(cascadeFolder)) {}

QString TOpenCvEyeDetector::Folder() const
{
    return FFolder.isEmpty() ? EyeDetectorSettings::CascadeFolder() : FFolder;
}

bool TOpenCvEyeDetector::IsReady() const
{
    TCascadeSet& set = CascadesOf(Folder());
    QMutexLocker lock(&set.Lock);
    return !set.Face.empty();
}

QString TOpenCvEyeDetector::Unavailable() const
{
    if (IsReady())
        return QString();
    return QStringLiteral("OpenCV's face cascade (%1) is missing in %2 (the setting %3)")
        .arg(QLatin1String(kFaceCascade), Folder(), QLatin1String(EyeDetectorSettings::CascadeFolderKey));
}

TEyeDetection TOpenCvEyeDetector::DetectEyes(const QImage& picture)
{
    if (picture.isNull() || picture.width() < 24 || picture.height() < 24)
        return {};
    TCascadeSet& set = CascadesOf(Folder());
    QMutexLocker lock(&set.Lock);
    if (set.Face.empty())
        return {};
    try {
        double factor = 1.0;
        const cv::Mat grey = GreyForSearch(picture, factor);
        std::vector<cv::Rect> faces = Detect(set.Face, grey, cv::Size(24, 24), cv::Size());
        // The largest face whose two eyes show: a larger box without them is
        // more often a false find in the background than a face.
        std::stable_sort(faces.begin(), faces.end(), [](const cv::Rect& a, const cv::Rect& b) { return Area(a) > Area(b); });
        if (faces.size() > size_t(kFacesTried))
            faces.resize(size_t(kFacesTried));
        TEyeDetection best;
        for (const cv::Rect& face : faces) {
            const TEyeDetection one = EyesOfFace(set, grey, face, factor, picture.rect());
            if (!best.FaceFound || one.EyeCount == 2)
                best = one;
            if (one.EyeCount == 2)
                break;
        }
        return best;
    } catch (const cv::Exception& e) {
        LogFileAdd(QStringLiteral("TOpenCvEyeDetector.DetectEyes: %1").arg(QString::fromStdString(e.what())));
        return {};
    }
}

// Linked into a program (a test) or loaded as the vision module, this file
// offers OpenCV's detector as the default one (pictures/detect/EyeDetector.h).
namespace {
IEyeDetector& SharedOpenCvDetector()
{
    static TOpenCvEyeDetector detector; // the folder of the setting at each use
    return detector;
}
const bool gOffered = (OfferDefaultEyeDetector(&SharedOpenCvDetector), true);
} // namespace

} // namespace qm
