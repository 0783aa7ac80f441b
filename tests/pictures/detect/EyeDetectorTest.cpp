/*
 * Tests the OpenCV eye detector and the framing built on its result. The astronaut photograph
 * checks where the face and eyes are found, and missing or damaged cascade folders check that
 * failure gives an empty result and a message. Decoy portraits are checked against eye positions
 * worked out from their drawing description. SpecOf rebuilds that description from the seed and
 * index, and DrawnEyes works out where the eyes were painted. The last two tests pass a detection
 * to FramePlacement::CropTarget and to the editor's CropOnEyes, and check that the eyes' midpoint
 * lands at the frame centre.
 */
#include "Astronaut.h"
#include "TempHome.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "challenge/decoys/PortraitSpec.h"
#include "core/AppSettings.h"
#include "pictures/detect/OpenCvEyeDetector.h"
#include "core/ui/ManualUiClock.h"
#include "pictures/editor/AcquireEditor.h"
#include "pictures/editor/FramePlacement.h"

#include <QFileInfo>
#include <QLineF>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qm;

namespace {

using test::Astronaut;
using test::AstronautPath;

// The description a decoy of seed 1 was drawn from (the generator seeds each
// picture this way).
TPortraitSpec SpecOf(const TDecoyGenerator& generator, quint32 seed, int index)
{
    // Equal seed and index always give the same random sequence, so the spec can be compared with
    // the picture Generate(index) returns.
    QRandomGenerator rng(seed * 2654435761u + quint32(index) * 40503u + 1u);
    return PlanPortrait(generator.TagFor(index), rng);
}

// Where PortraitPainter draws the eyes of a non-selfie.
void DrawnEyes(const TPortraitSpec& s, QPointF& left, QPointF& right)
{
    const bool child = s.Age == QLatin1Char('C');
    // A child's eye line sits below the head centre and an adult's above it: with HeadY 100 and
    // FaceHeight 50, an adult's eyes are at y 97 and a child's at y 101.
    const double eyeY = s.HeadY - s.FaceHeight * (child ? -0.02 : 0.06);
    // The eyes are symmetric about HeadX, so the drawn eye distance is 2 * FaceWidth * EyeSpacing.
    left = QPointF(s.HeadX - s.FaceWidth * s.EyeSpacing, eyeY);
    right = QPointF(s.HeadX + s.FaceWidth * s.EyeSpacing, eyeY);
}

} // namespace

TEST(EyeDetector, AstronautEyesAndFramingPoint)
{
    const QImage img = Astronaut();
    ASSERT_FALSE(img.isNull());
    TOpenCvEyeDetector detector;
    ASSERT_TRUE(detector.IsReady());
    const TEyeDetection found = detector.DetectEyes(img);
    ASSERT_TRUE(found.FaceFound);
    // 93 / 2 is integer division (46), so the face box centre is expected within 6 px of (223,
    // 113).
    EXPECT_NEAR(found.Face.center().x(), 177 + 93 / 2, 6);
    EXPECT_NEAR(found.Face.center().y(), 67 + 93 / 2, 6);
    ASSERT_EQ(found.EyeCount, 2);
    // The eyes come back ordered from left to right; the portrait test relies on this when it
    // pairs Eyes[0] with the left eye.
    EXPECT_LT(found.Eyes[0].x(), found.Eyes[1].x());
    const QPointF mid = (found.Eyes[0] + found.Eyes[1]) / 2;
    EXPECT_LE(QLineF(mid, QPointF(224, 101)).length(), 8.0);
    const double distance = QLineF(found.Eyes[0], found.Eyes[1]).length();
    EXPECT_GE(distance, 38.0);
    EXPECT_LE(distance, 54.0);
}

TEST(EyeDetector, LargePictureIsSearchedReducedWithPointsInItsOwnPixels)
{
    const QImage img = Astronaut();
    ASSERT_FALSE(img.isNull());
    // The picture is enlarged five times (512 to 2560 on the editor's evidence of a 512-wide
    // astronaut), so the expected midpoint and its tolerance are both multiplied by 5. This shows
    // the points are in the large picture's pixels, not in the reduced copy that was searched.
    const QImage large = img.scaled(2560, 2560, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const TEyeDetection found = TOpenCvEyeDetector().DetectEyes(large);
    ASSERT_TRUE(found.FaceFound);
    ASSERT_EQ(found.EyeCount, 2);
    const QPointF mid = (found.Eyes[0] + found.Eyes[1]) / 2;
    EXPECT_LE(QLineF(mid, QPointF(224 * 5, 101 * 5)).length(), 8.0 * 5);
}

TEST(EyeDetector, FlatGreyTinyAndNullPicturesHaveNoFace)
{
    QImage grey(400, 300, QImage::Format_RGB32);
    grey.fill(QColor(128, 128, 128));
    TOpenCvEyeDetector detector;
    EXPECT_FALSE(detector.DetectEyes(grey).FaceFound);
    EXPECT_FALSE(detector.DetectEyes(QImage(10, 10, QImage::Format_RGB32)).FaceFound);
    // A null image must give an empty result rather than fail.
    EXPECT_FALSE(detector.DetectEyes(QImage()).FaceFound);
}

TEST(EyeDetector, EmptyCascadeFolderFindsNoFaceAndDoesNotFail)
{
    QTemporaryDir empty;
    TOpenCvEyeDetector detector(empty.path());
    // A detector built on a folder without cascades is still usable: IsReady is false and
    // DetectEyes returns no face and zero eyes.
    EXPECT_FALSE(detector.IsReady());
    const QImage img = Astronaut();
    const TEyeDetection found = detector.DetectEyes(img);
    EXPECT_FALSE(found.FaceFound);
    EXPECT_EQ(found.EyeCount, 0);
    // a folder holding a damaged cascade file is no better and no worse
    QFile bad(empty.filePath(QStringLiteral("haarcascade_frontalface_default.xml")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<opencv_storage><cascade>broken");
    bad.close();
    QTemporaryDir other;
    QFile::copy(bad.fileName(), other.filePath(QStringLiteral("haarcascade_frontalface_default.xml")));
    TOpenCvEyeDetector damaged(other.path());
    EXPECT_FALSE(damaged.IsReady());
    EXPECT_FALSE(damaged.DetectEyes(img).FaceFound);
    // the crop names what is missing, and where it looked
    for (const TOpenCvEyeDetector* d : {&detector, &damaged}) {
        const QString text = CropUnavailableText(*d);
        EXPECT_TRUE(text.startsWith(QStringLiteral("CROP cannot look for faces: "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("haarcascade_frontalface_default.xml"))) << text.toStdString();
        EXPECT_TRUE(text.contains(d->Folder())) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(EyeDetectorSettings::CascadeFolderKey))) << text.toStdString();
    }
    // The default folder must hold working cascades, so the other tests here depend on them being
    // installed.
    EXPECT_TRUE(TOpenCvEyeDetector().Unavailable().isEmpty()); // Debian's cascades are there
}

TEST(EyeDetector, FolderComesFromTheSetting)
{
    // The temporary home starts with no setting stored, so CascadeFolder() returns the default.
    test::TTempHome home;
    EXPECT_EQ(EyeDetectorSettings::CascadeFolder(), QLatin1String(EyeDetectorSettings::DefaultCascadeFolder));
    QTemporaryDir empty;
    AppSettings::SetValue(QLatin1String(EyeDetectorSettings::CascadeFolderKey), empty.path());
    EXPECT_EQ(TOpenCvEyeDetector().Folder(), empty.path());
    EXPECT_FALSE(EyeDetector().DetectEyes(Astronaut()).FaceFound);
    AppSettings::Remove(QLatin1String(EyeDetectorSettings::CascadeFolderKey));
    // EyeDetector() follows the setting from call to call: once the key is removed, the same call
    // finds the face again.
    EXPECT_TRUE(EyeDetector().DetectEyes(Astronaut()).FaceFound);
}

// Non-selfie portraits of seed 1 whose face and both eyes the cascades find
// (checked once with Debian's OpenCV 4.6 cascades; the others are drawn too
// softly or too small for them).
TEST(EyeDetector, DrawnPortraitsEyesWhereTheyWereDrawn)
{
    const int checked[] = {0,  4,  5,  9,  16, 18, 21, 22, 25, 26, 28, 37,  38,  41,  44,  46,  52,  54,  56,
                           58, 60, 64, 65, 66, 77, 80, 82, 85, 89, 96, 98, 101, 104, 109, 112, 113, 116, 117};
    const TDecoyGenerator generator(1);
    TOpenCvEyeDetector detector;
    for (int index : checked) {
        const TPortraitSpec spec = SpecOf(generator, 1, index);
        // DrawnEyes only models non-selfie portraits, so every listed index must be a non-selfie.
        ASSERT_FALSE(spec.Selfie) << index;
        const TEyeDetection found = detector.DetectEyes(generator.Generate(index).Image);
        QPointF left, right;
        DrawnEyes(spec, left, right);
        ASSERT_TRUE(found.FaceFound) << index;
        ASSERT_EQ(found.EyeCount, 2) << index;
        EXPECT_LE(QLineF(found.Eyes[0], left).length(), 6.0) << index;
        EXPECT_LE(QLineF(found.Eyes[1], right).length(), 6.0) << index;
        // The midpoint of the drawn eyes must also fall inside the reported face box.
        EXPECT_TRUE(found.Face.contains(((left + right) / 2).toPoint())) << index;
    }
}

TEST(EyeDetector, CropFramesTheDrawnEyesInTheFrameCentre)
{
    const TDecoyGenerator generator(1);
    const TPortraitSpec spec = SpecOf(generator, 1, 0);
    QPointF left, right;
    DrawnEyes(spec, left, right);
    const auto target = FramePlacement::CropTarget(TOpenCvEyeDetector().DetectEyes(generator.Generate(0).Image));
    ASSERT_TRUE(target.has_value());
    EXPECT_LE(QLineF(QPointF(target->X, target->Y), (left + right) / 2).length(), 6.0);
    // The target square is about five drawn eye distances wide, with 30 px of leeway.
    EXPECT_NEAR(target->Size, 5 * QLineF(left, right).length(), 30);
}

TEST(EyeDetector, EditorCropsTheAstronautOnHerEyes)
{
    TManualUiClock clock;
    // The manual clock is installed before the editor is built, and it is cleared only after the
    // inner scope has destroyed the editor.
    SetUiClock(&clock);
    {
        TAcquireEditor ed;
        ASSERT_TRUE(ed.AddImageFromLibraryActionDidFinishTaking(Astronaut()));
        ed.SetCurrentAcquireSubTab(casPosition);
        ASSERT_EQ(ed.CropOnEyes(EyeDetector()), TAcquireEditor::coEyes);
        // five eye distances fill the frame; the eyes' midpoint is its
        // centre across, but her eyes lie less than two and a half eye
        // distances below the picture's top: the frame is moved down to
        // stay inside the picture (one row clear of its edge)
        EXPECT_GT(ed.Scale(), 140.0f / (5 * 54));
        EXPECT_LT(ed.Scale(), 140.0f / (5 * 38));
        const QRectF place =
            FramePlacement::PictureRect(ed.FrameDeviceSize(), 1, ed.FullImage().size(), ed.ShiftX(), ed.ShiftY(), ed.Scale());
        EXPECT_NEAR(place.left() + 224 * ed.Scale(), 70, 8 * ed.Scale() + 1);
        // The picture's top lies about one picture pixel above the frame's top.
        EXPECT_NEAR(place.top(), -ed.Scale(), ed.Scale());
        EXPECT_LT(place.top() + 101 * ed.Scale(), 70 - 8 * ed.Scale());
        EXPECT_TRUE(FramePlacement::Covers(ed.FrameDeviceSize(), 1, ed.FullImage().size(), ed.ShiftX(), ed.ShiftY(),
                                           ed.Scale()));
        ed.UndoImageTransformationFromHistory();
        // Undo brings back the fitted scale of a 512 px picture in the 140 px frame.
        EXPECT_FLOAT_EQ(ed.Scale(), 140.0f / 512);
    }
    SetUiClock(nullptr);
}
