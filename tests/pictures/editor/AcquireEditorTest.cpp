#include "PictureBytes.h"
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

TEST_F(AcquireEditorTest, FramingOnTheEyes)
{
    struct TCase {
        QSize Picture;
        bool Framed;
        float Scale;
        QPoint Shift;
    };
    // eyes at (100, 120) and (160, 120): size 300
    for (const TCase c : {TCase{{400, 300}, false, 0, {}}, TCase{{400, 400}, true, 140.0f / 300, {70, 80}}}) {
        TAcquireEditor ed;
        ed.AssingFullImage(Quarters(c.Picture.width(), c.Picture.height()));
        const float before = ed.Scale();
        TFakeDetector detector;
        detector.Result = Found(QRect(80, 60, 110, 130), {{100, 120}, {160, 120}});
        const auto outcome = ed.CropOnEyes(detector);
        EXPECT_EQ(outcome, c.Framed ? TAcquireEditor::coEyes : TAcquireEditor::coNotFramed);
        if (c.Framed) {
            EXPECT_FLOAT_EQ(ed.Scale(), c.Scale);
            EXPECT_EQ(QPoint(ed.ShiftX(), ed.ShiftY()), c.Shift);
            EXPECT_EQ(ed.History().Count(), 1);
            // the eyes' midpoint (130, 120) comes to the frame's centre
            const QRectF place = FramePlacement::PictureRect(ed.FrameDeviceSize(), 1, c.Picture, ed.ShiftX(),
                                                             ed.ShiftY(), ed.Scale());
            EXPECT_NEAR(place.left() + 130 * ed.Scale(), 70, 0.01);
            EXPECT_NEAR(place.top() + 120 * ed.Scale(), 70, 0.01);
        } else {
            EXPECT_FLOAT_EQ(ed.Scale(), before);
            EXPECT_EQ(ed.History().Count(), 0);
        }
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

TEST_F(AcquireEditorTest, PositioningRefusesPointsOutsideAndSizesOutOfRange)
{
    TAcquireEditor ed;
    ed.AssingFullImage(Quarters(400, 300));
    for (const QList<int>& args : {QList<int>{-1, 10, 50}, QList<int>{400, 10, 50}, QList<int>{10, 300, 50},
                                  QList<int>{10, 10, 0}, QList<int>{10, 10, -5}, QList<int>{10, 10, 300}})
        EXPECT_FALSE(ed.PositioningImageOnFace(args[0], args[1], args[2]));
    EXPECT_EQ(ed.History().Count(), 0);
    EXPECT_TRUE(ed.PositioningImageOnFace(399, 299, 299));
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
