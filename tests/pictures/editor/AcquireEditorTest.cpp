#include "Astronaut.h"
#include "PictureBytes.h"
#include "TempHome.h"
#include "pictures/detect/OpenCvEyeDetector.h"
#include "core/ui/ManualUiClock.h"
#include "pictures/detect/EyeDetector.h"
#include "pictures/editor/AcquireEditor.h"
#include "pictures/editor/FramePlacement.h"

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qm;

namespace {

// A detector that reports what the test tells it.
class TFakeDetector final : public IEyeDetector {
public:
    TEyeDetection Result;
    int Calls = 0;
    TEyeDetection DetectEyes(const QImage&) override
    {
        ++Calls;
        return Result;
    }
};

TEyeDetection Found(QRect face, std::initializer_list<QPointF> eyes)
{
    TEyeDetection d;
    d.FaceFound = true;
    d.Face = face;
    for (const QPointF& e : eyes)
        d.Eyes[d.EyeCount++] = e;
    return d;
}

// A picture whose four quarters have four colours, so turns and flips show.
QImage Quarters(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, QColor(200, 30, 30));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(30, 200, 30));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(30, 30, 200));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(200, 200, 30));
    p.end();
    return img;
}

// Every editor test runs on the manual clock.
class AcquireEditorTest : public ::testing::Test {
protected:
    void SetUp() override { SetUiClock(&Clock); }
    void TearDown() override { SetUiClock(nullptr); }
    TManualUiClock Clock;
};

} // namespace

TEST_F(AcquireEditorTest, WidePictureFitsCentredAtItsScale)
{
    TAcquireEditor ed;
    QString label;
    QObject::connect(&ed, &TAcquireEditor::LabelChanged, [&](const QString& t) { label = t; });
    QImage wide(1000, 400, QImage::Format_RGB32);
    wide.fill(QColor(220, 20, 20));
    ed.AssingFullImage(wide);
    EXPECT_FLOAT_EQ(ed.Scale(), 0.14f);
    EXPECT_FLOAT_EQ(ed.ScaleZero(), 0.14f);
    EXPECT_EQ(label, QStringLiteral("14%"));
    const QImage frame = ed.FrameBitmap();
    ASSERT_EQ(frame.size(), QSize(140, 140));
    // 140 x 56, from row 42 to 97
    EXPECT_EQ(QColor(frame.pixel(70, 70)), QColor(220, 20, 20));
    EXPECT_EQ(QColor(frame.pixel(1, 43)), QColor(220, 20, 20));
    EXPECT_EQ(QColor(frame.pixel(70, 40)), QColor(Qt::white));
    EXPECT_EQ(QColor(frame.pixel(70, 99)), QColor(Qt::white));
}

TEST_F(AcquireEditorTest, ScaleNeverBelowOnePercent)
{
    TAcquireEditor ed;
    ed.AssingFullImage(QImage(30000, 20, QImage::Format_RGB32));
    EXPECT_FLOAT_EQ(ed.Scale(), 0.01f);
    ed.SetPlacement(0, 0, 0.0101f);
    ed.HoldStep(TAcquireEditor::haZoomOut);
    EXPECT_FLOAT_EQ(ed.Scale(), 0.01f);
    EXPECT_EQ(ed.ScalePercentText(), QStringLiteral("1%"));
}

// Eyes at (100, 120) and (160, 120): a square of 300 px around their
// midpoint (130, 120) would reach 20 px past the left edge and 30 px past the
// top; the crop keeps it inside the picture, one pixel clear of the edges,
// and makes it smaller only where the picture is narrower than it.
TEST_F(AcquireEditorTest, FramingOnTheEyes)
{
    struct TCase {
        QSize Picture;
        TAcquireEditor::TCropOutcome Outcome;
        int Size;       // the square framed (picture pixels)
        QPoint Centre;  // the picture point at the frame's centre
    };
    const TCase cases[] = {
        {{400, 400}, TAcquireEditor::coEyes, 300, {151, 151}}, // moved off the top left corner
        {{400, 300}, TAcquireEditor::coEyes, 298, {150, 150}}, // one row too short: zoomed in a little
        {{600, 600}, TAcquireEditor::coEyes, 300, {151, 151}},
        {{400, 170}, TAcquireEditor::coNotFramed, 0, {}},      // under three eye distances: too small
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Picture.width() << "x" << c.Picture.height());
        TAcquireEditor ed;
        ed.AssingFullImage(Quarters(c.Picture.width(), c.Picture.height()));
        const float before = ed.Scale();
        TFakeDetector detector;
        detector.Result = Found(QRect(80, 60, 110, 130), {{100, 120}, {160, 120}});
        EXPECT_EQ(ed.CropOnEyes(detector), c.Outcome);
        if (c.Outcome != TAcquireEditor::coEyes) {
            EXPECT_FLOAT_EQ(ed.Scale(), before);
            EXPECT_EQ(ed.History().Count(), 0);
            continue;
        }
        EXPECT_FLOAT_EQ(ed.Scale(), 140.0f / c.Size);
        EXPECT_EQ(ed.History().Count(), 1);
        const QRectF place = FramePlacement::PictureRect(ed.FrameDeviceSize(), 1, c.Picture, ed.ShiftX(),
                                                         ed.ShiftY(), ed.Scale());
        EXPECT_NEAR(place.left() + c.Centre.x() * ed.Scale(), 70, ed.Scale());
        EXPECT_NEAR(place.top() + c.Centre.y() * ed.Scale(), 70, ed.Scale());
        EXPECT_TRUE(FramePlacement::Covers(ed.FrameDeviceSize(), 1, c.Picture, ed.ShiftX(), ed.ShiftY(), ed.Scale()));
    }
}

TEST_F(AcquireEditorTest, CropWithoutTwoEyesFramesTheFaceBoxOrNothing)
{
    struct TCase {
        const char* Name;
        TEyeDetection Result;
        TAcquireEditor::TCropOutcome Outcome;
    };
    const QRect face(100, 100, 100, 100);
    const TCase cases[] = {
        {"no face", TEyeDetection{}, TAcquireEditor::coNoFace},
        {"one eye", Found(face, {{130, 137}}), TAcquireEditor::coFaceBox},
        {"coinciding eyes", Found(face, {{130, 137}, {130, 137}}), TAcquireEditor::coFaceBox},
        {"eyes 3 px apart", Found(face, {{130, 137}, {133, 137}}), TAcquireEditor::coFaceBox},
        {"no eyes", Found(face, {}), TAcquireEditor::coFaceBox},
    };
    for (const TCase& c : cases) {
        TAcquireEditor ed;
        ed.AssingFullImage(Quarters(600, 600));
        TFakeDetector detector;
        detector.Result = c.Result;
        EXPECT_EQ(ed.CropOnEyes(detector), c.Outcome) << c.Name;
        if (c.Outcome == TAcquireEditor::coNoFace) {
            EXPECT_FLOAT_EQ(ed.Scale(), 140.0f / 600) << c.Name;
            EXPECT_EQ(ed.History().Count(), 0) << c.Name;
            continue;
        }
        // eyes at 37 % of the box's height, 27 % and 73 % of its width:
        // midpoint (150, 137), five times 46 px
        EXPECT_FLOAT_EQ(ed.Scale(), 140.0f / 230) << c.Name;
        EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), QPoint(300 - 150, 300 - 137)) << c.Name;
    }
    // the empty frame asks no detector
    TAcquireEditor empty;
    TFakeDetector detector;
    EXPECT_EQ(empty.CropOnEyes(detector), TAcquireEditor::coNoPicture);
    EXPECT_EQ(detector.Calls, 0);
}

// A square of five eye distances under 120 picture pixels would be enlarged
// more than twice into the stored 240 x 240 face: the crop refuses it and
// changes nothing; a square that shows the picture as it is shown already
// changes nothing either, and says so.
TEST_F(AcquireEditorTest, CropRefusesASquareTooSmallForASharpFaceAndOneThatChangesNothing)
{
    struct TCase {
        const char* Name;
        QSize Picture;
        double EyeDistance;
        TAcquireEditor::TCropOutcome Outcome;
    };
    const TCase cases[] = {
        {"119 px square", {600, 600}, 23.8, TAcquireEditor::coTooSmall},
        {"120 px square", {600, 600}, 24.0, TAcquireEditor::coEyes},
        {"20 px square", {600, 600}, 4.0, TAcquireEditor::coTooSmall},
        {"the whole picture already", {150, 150}, 30.0, TAcquireEditor::coUnchanged},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAcquireEditor ed;
        ed.AssingFullImage(Quarters(c.Picture.width(), c.Picture.height()));
        const float before = ed.Scale();
        const QPointF mid(c.Picture.width() / 2.0, c.Picture.height() / 2.0);
        TFakeDetector detector;
        detector.Result = Found(QRect(mid.toPoint() - QPoint(40, 40), QSize(80, 80)),
                                {mid - QPointF(c.EyeDistance / 2, 0), mid + QPointF(c.EyeDistance / 2, 0)});
        EXPECT_EQ(ed.CropOnEyes(detector), c.Outcome);
        if (c.Outcome == TAcquireEditor::coEyes) {
            EXPECT_FLOAT_EQ(ed.Scale(), 140.0f / 120);
            EXPECT_EQ(ed.History().Count(), 1);
        } else {
            EXPECT_FLOAT_EQ(ed.Scale(), before);
            EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), QPoint(0, 0));
            EXPECT_EQ(ed.History().Count(), 0);
        }
    }
}

TEST_F(AcquireEditorTest, PositioningRefusesPointsOutsideAndSizesOutOfRange)
{
    TAcquireEditor ed;
    ed.AssingFullImage(Quarters(400, 300));
    for (const QList<int>& args : {QList<int>{-1, 10, 50}, QList<int>{400, 10, 50}, QList<int>{10, 300, 50},
                                  QList<int>{10, 10, 0}, QList<int>{10, 10, -5}, QList<int>{10, 10, 300}})
        EXPECT_FALSE(ed.PositioningImageOnFace(args[0], args[1], args[2]));
    EXPECT_EQ(ed.History().Count(), 0);
    // a square around a corner point is moved inside: the frame shows no white
    EXPECT_TRUE(ed.PositioningImageOnFace(399, 299, 299));
    EXPECT_TRUE(FramePlacement::Covers(ed.FrameDeviceSize(), 1, QSize(400, 300), ed.ShiftX(), ed.ShiftY(), ed.Scale()));
}

// Whatever square is asked for, at any screen scale, the picture covers the
// whole frame: the rounding of the shift never leaves a white row or column.
TEST_F(AcquireEditorTest, TheFramedSquareAlwaysCoversTheFrame)
{
    for (const float screenScale : {1.0f, 1.25f, 1.5f, 2.0f}) {
        for (const QSize picture : {QSize(512, 512), QSize(97, 131), QSize(1000, 240), QSize(3, 3)}) {
            const int shorter = std::min(picture.width(), picture.height());
            for (int size : {1, shorter / 3, shorter / 2, shorter - 2, shorter - 1}) {
                if (size < 1)
                    continue;
                for (const QPoint at : {QPoint(0, 0), QPoint(picture.width() - 1, picture.height() - 1),
                                        QPoint(picture.width() / 2, 0), QPoint(picture.width() / 3, picture.height() / 2)}) {
                    TAcquireEditor ed(QSizeF(140, 140), screenScale);
                    ed.AssingFullImage(Quarters(picture.width(), picture.height()));
                    ASSERT_TRUE(ed.PositioningImageOnFace(at.x(), at.y(), size));
                    EXPECT_TRUE(FramePlacement::Covers(ed.FrameDeviceSize(), screenScale, picture, ed.ShiftX(),
                                                       ed.ShiftY(), ed.Scale()))
                        << screenScale << " " << picture.width() << "x" << picture.height() << " size " << size
                        << " at " << at.x() << "," << at.y();
                }
            }
        }
    }
}

TEST_F(AcquireEditorTest, RotateLeftTwiceUndoTwice)
{
    TAcquireEditor ed;
    const QImage src = Quarters(300, 200);
    ed.AssingFullImage(src);
    ed.SetPlacement(10, 20, 0.5f);
    ed.RotateLeft();
    EXPECT_EQ(ed.FullImage().size(), QSize(200, 300));
    EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), QPoint(20, -10));
    // the top-right quarter (green) is now top-left
    EXPECT_EQ(QColor(ed.FullImage().pixel(10, 10)), QColor(30, 200, 30));
    ed.RotateLeft();
    EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), QPoint(-10, -20));
    EXPECT_EQ(ed.History().Count(), 2);
    ed.UndoImageTransformationFromHistory();
    ed.UndoImageTransformationFromHistory();
    EXPECT_EQ(ed.FullImage(), src.convertToFormat(ed.FullImage().format()));
    EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), QPoint(10, 20));
    EXPECT_EQ(ed.History().Count(), 0);
    ed.UndoImageTransformationFromHistory(); // nothing left: nothing happens
    EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), QPoint(10, 20));
}

TEST_F(AcquireEditorTest, RightTurnAndFlipAreUndone)
{
    TAcquireEditor ed;
    const QImage src = Quarters(300, 200);
    ed.AssingFullImage(src);
    ed.SetPlacement(7, 3, 0.5f);
    ed.RotateRight();
    EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), QPoint(-3, 7));
    EXPECT_EQ(QColor(ed.FullImage().pixel(10, 10)), QColor(30, 30, 200)); // bottom-left came up
    ed.Flip();
    EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), QPoint(3, 7));
    ed.UndoImageTransformationFromHistory();
    EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), QPoint(-3, 7));
    ed.UndoImageTransformationFromHistory();
    EXPECT_EQ(ed.FullImage(), src.convertToFormat(ed.FullImage().format()));
    EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), QPoint(7, 3));
    // not user-caused: nothing recorded
    ed.Flip(false);
    EXPECT_EQ(ed.History().Count(), 0);
}

TEST_F(AcquireEditorTest, HoldingAnArrowMovesEveryHundredMilliseconds)
{
    TAcquireEditor ed;
    ed.AssingFullImage(Quarters(400, 400));
    ed.SetPlacement(0, 0, 0.5f);
    ed.HoldStart(TAcquireEditor::haRight);
    EXPECT_EQ(ed.History().Count(), 1); // recorded at the press
    Clock.Advance(99);
    EXPECT_EQ(ed.ShiftX(), 0);
    Clock.Advance(1);
    EXPECT_EQ(ed.ShiftX(), 10); // 5 device pixels at scale 0.5
    Clock.Advance(200);
    EXPECT_EQ(ed.ShiftX(), 30);
    ed.HoldStop();
    Clock.Advance(1000);
    EXPECT_EQ(ed.ShiftX(), 30);
    ed.UndoImageTransformationFromHistory();
    EXPECT_EQ(ed.ShiftX(), 0);

    struct TCase {
        TAcquireEditor::THoldAction Action;
        QPoint Shift;
    };
    for (const TCase c : {TCase{TAcquireEditor::haUp, {0, -10}}, TCase{TAcquireEditor::haDown, {0, 10}},
                          TCase{TAcquireEditor::haLeft, {-10, 0}}}) {
        ed.SetPlacement(0, 0, 0.5f);
        ed.HoldStep(c.Action);
        EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), c.Shift);
    }
}

TEST_F(AcquireEditorTest, ZoomPressRecordsOnceAndReleaseStops)
{
    TAcquireEditor ed;
    ed.AssingFullImage(Quarters(200, 200)); // 0.7
    QStringList labels;
    QObject::connect(&ed, &TAcquireEditor::LabelChanged, [&](const QString& t) { labels << t; });
    ed.HoldStart(TAcquireEditor::haZoomIn);
    EXPECT_EQ(ed.History().Count(), 0);
    Clock.Advance(300);
    EXPECT_EQ(ed.History().Count(), 1);
    EXPECT_NEAR(ed.Scale(), 0.7 * 1.02 * 1.02 * 1.02, 1e-5);
    EXPECT_EQ(labels.last(), QStringLiteral("74%"));
    ed.HoldStop();
    ed.HoldStart(TAcquireEditor::haZoomOut);
    Clock.Advance(100);
    ed.HoldStop();
    EXPECT_EQ(ed.History().Count(), 2);
    ed.UndoImageTransformationFromHistory();
    ed.UndoImageTransformationFromHistory();
    EXPECT_FLOAT_EQ(ed.Scale(), 0.7f);
    // nothing happens with an empty frame
    TAcquireEditor empty;
    empty.HoldStart(TAcquireEditor::haZoomIn);
    EXPECT_FALSE(empty.IsHolding());
}

TEST_F(AcquireEditorTest, DraggingOnlyInThePositionSubTab)
{
    TAcquireEditor ed;
    ed.AssingFullImage(Quarters(400, 400));
    for (TCurrentAcquireSubTab tab : {casAcquire, casEnhance, casStudio, casTrackBarEnhance}) {
        ed.SetCurrentAcquireSubTab(tab);
        ed.MouseDown({70, 70});
        ed.MouseMove({90, 100});
        ed.MouseUp();
        EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), QPoint(0, 0)) << int(tab);
    }
    ed.SetCurrentAcquireSubTab(casPosition);
    ed.SetPlacement(0, 0, 0.5f);
    ed.MouseDown({70, 70});
    ed.MouseMove({90, 100});
    EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), QPoint(40, 60)); // follows the pointer one to one
    ed.MouseUp();
    ed.MouseMove({0, 0});
    EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), QPoint(40, 60));
    ed.UndoImageTransformationFromHistory();
    EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), QPoint(0, 0));
}

TEST_F(AcquireEditorTest, ScreenScaleDoublesTheFrameBitmapAndKeepsTheFraming)
{
    TAcquireEditor ed(QSizeF(140, 140), 2.0f);
    ed.AssingFullImage(Quarters(400, 400));
    EXPECT_EQ(ed.FrameBitmap().size(), QSize(280, 280));
    ASSERT_TRUE(ed.PositioningImageOnFace(100, 100, 200));
    EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), QPoint(200, 200));
    // (100, 100) is the red quarter's corner... its neighbourhood fills the centre
    const QImage frame = ed.FrameBitmap();
    EXPECT_EQ(QColor(frame.pixel(130, 130)), QColor(200, 30, 30));
    EXPECT_EQ(QColor(frame.pixel(150, 150)), QColor(200, 30, 30));
}

TEST_F(AcquireEditorTest, SharedPicturesAreReducedOnlyWhenBothSidesExceed500)
{
    struct TCase {
        QSize Source;
        int Orient;
        QSize Expected;
    };
    for (const TCase c : {TCase{{1200, 900}, 0, {667, 500}}, TCase{{800, 400}, 0, {800, 400}},
                          TCase{{1200, 900}, 90, {500, 667}}, TCase{{300, 200}, 270, {200, 300}},
                          TCase{{300, 200}, 180, {300, 200}}, TCase{{300, 200}, 45, {300, 200}}}) {
        const QImage out = FramePlacement::PrepareSharedPicture(Quarters(c.Source.width(), c.Source.height()), c.Orient);
        EXPECT_EQ(out.size(), c.Expected) << c.Source.width() << "x" << c.Source.height() << " " << c.Orient;
    }
    // turned by 180 degrees: the red top-left quarter is now bottom-right
    const QImage half = FramePlacement::PrepareSharedPicture(Quarters(300, 200), 180);
    EXPECT_EQ(QColor(half.pixel(290, 190)), QColor(200, 30, 30));
}

TEST_F(AcquireEditorTest, PictureFilesThatCannotBeReadLeaveTheEditorAsItWas)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("face.png"));
    ASSERT_TRUE(Quarters(320, 240).save(good));
    const QString garbage = dir.filePath(QStringLiteral("garbage.jpg"));
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, 'x'));
    f.close();

    TAcquireEditor ed;
    ASSERT_TRUE(ed.ImportImageFile(good));
    EXPECT_EQ(ed.FullImage().size(), QSize(320, 240));
    EXPECT_EQ(ed.EditedImageOriginal().size(), QSize(320, 240));
    ed.SetCurrentAcquireSubTab(casPosition);
    ed.RotateLeft();
    const QImage before = ed.FullImage();
    // a header announcing 60000 x 60000 pixels is refused before any pixel
    // memory is taken, like one of 20000 x 1 (too wide)
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    const QString wide = dir.filePath(QStringLiteral("wide.png"));
    for (const auto& [path, bytes] : {std::pair{huge, test::PngHeaderOnly(60000, 60000)},
                                      std::pair{wide, test::PngHeaderOnly(20000, 1)}}) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    for (const QString& bad : {garbage, dir.filePath(QStringLiteral("missing.png")), dir.path(), huge, wide}) {
        EXPECT_FALSE(ed.ImportImageFile(bad)) << bad.toStdString();
        EXPECT_FALSE(ed.AfterGallery(bad, 90));
        EXPECT_EQ(ed.FullImage(), before);
        EXPECT_EQ(ed.EditedImageOriginal().size(), QSize(320, 240));
        EXPECT_EQ(ed.History().Count(), 1);
    }
    // a new picture keeps the history, as before
    ASSERT_TRUE(ed.AfterGallery(good, 90));
    EXPECT_EQ(ed.FullImage().size(), QSize(240, 320));
    EXPECT_EQ(ed.History().Count(), 1);
}

namespace {
// Rows and columns along the frame's edges that are the frame's white
// background only (every pixel pure white).
int WhiteEdgeLines(const QImage& frame)
{
    const auto whiteRow = [&frame](int y) {
        for (int x = 0; x < frame.width(); ++x)
            if (frame.pixel(x, y) != qRgb(255, 255, 255))
                return false;
        return true;
    };
    const auto whiteColumn = [&frame](int x) {
        for (int y = 0; y < frame.height(); ++y)
            if (frame.pixel(x, y) != qRgb(255, 255, 255))
                return false;
        return true;
    };
    return int(whiteRow(0)) + int(whiteRow(frame.height() - 1)) + int(whiteColumn(0)) +
           int(whiteColumn(frame.width() - 1));
}
} // namespace


// CROP on a real photograph: the astronaut's eyes lie so high that five eye
// distances around them reached past the top (an 11-pixel white band that
// Save stored into the face). Her picture cut down to 200 x 200 around the
// face is narrower than that square: the crop would shrink it by a pixel's
// width, which shows nothing, and says so. Cut to 130 x 130 it cannot hold
// three eye distances: the crop says so and changes nothing. Made small in
// a photograph of 512 x 512, or half outside its left edge, her face is
// found in a square of under 120 pixels, which the frame would enlarge
// into a blur that Save stores: the crop says so and changes nothing.
TEST_F(AcquireEditorTest, CropOnAPhotographNeverFramesOutsideItNorABlur)
{
    const QImage astronaut(test::BinaryDir() + QStringLiteral("/fixtures/astronaut.png"));
    ASSERT_FALSE(astronaut.isNull()) << "missing fixture astronaut.png (scripts/fixtures.sh <build-dir>)";
    TOpenCvEyeDetector detector;
    ASSERT_TRUE(detector.IsReady());
    const struct {
        const char* Name;
        QImage Picture;
        TAcquireEditor::TCropOutcome Outcome;
    } cases[] = {
        {"whole", astronaut, TAcquireEditor::coEyes},
        {"200 around the face", astronaut.copy(124, 11, 200, 200), TAcquireEditor::coUnchanged},
        {"130 around the face", astronaut.copy(159, 46, 130, 130), TAcquireEditor::coNotFramed},
        {"small face", test::AstronautIn512(astronaut, 0.4, {256, 256}), TAcquireEditor::coTooSmall},
        {"half face at the edge", test::AstronautIn512(astronaut, 0.5, {20, 256}), TAcquireEditor::coTooSmall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage picture = c.Picture.convertToFormat(QImage::Format_ARGB32);
        for (const float screenScale : {1.0f, 1.5f}) {
            TAcquireEditor ed(QSizeF(140, 140), screenScale);
            ed.AssingFullImage(picture);
            const float fitted = ed.Scale();
            const QImage before = ed.FrameBitmap();
            const TAcquireEditor::TCropOutcome outcome = ed.CropOnEyes(detector);
            if (c.Outcome != TAcquireEditor::coEyes) {
                EXPECT_EQ(outcome, c.Outcome);
                EXPECT_FLOAT_EQ(ed.Scale(), fitted);
                EXPECT_EQ(ed.FrameBitmap(), before);
                EXPECT_EQ(ed.History().Count(), 0);
                continue;
            }
            ASSERT_EQ(outcome, TAcquireEditor::coEyes);
            EXPECT_GT(ed.Scale(), fitted);
            EXPECT_TRUE(FramePlacement::Covers(ed.FrameDeviceSize(), screenScale, picture.size(), ed.ShiftX(),
                                               ed.ShiftY(), ed.Scale()));
            EXPECT_EQ(WhiteEdgeLines(ed.FrameBitmap()), 0);
            // what Save stores: the frame at 240 x 240, from a square of at
            // least 120 picture pixels
            EXPECT_GE(140 / ed.Scale(), FramePlacement::kMinSharpCropSize);
            const QImage stored = FramePlacement::RenderFrame(ed.FullImage(), ed.FrameDeviceSize(), screenScale,
                                                              ed.ShiftX(), ed.ShiftY(), ed.Scale(),
                                                              240.0 / ed.FrameDeviceSize().width());
            EXPECT_EQ(WhiteEdgeLines(stored), 0);
            if (screenScale == 1.0f)
                stored.save(test::BinaryDir() + QStringLiteral("/screenshots/crop-") +
                            QString::fromLatin1(c.Name).replace(QLatin1Char(' '), QLatin1Char('-')) +
                            QStringLiteral(".png"));
        }
    }
}
