/*
 * Tests TAcquireEditor directly in two groups. The enhance tests check effects applied after a 200
 * ms quiet period on the manual clock, comparing pixels with what a fresh TQMEffects engine makes
 * from the same start, and they check how the steps land in the undo history. The save tests store
 * faces through TMainDM into a library written to a temporary home, and use SQLite triggers that
 * abort inserts or updates to force failed saves. EnhanceTest gives each test a 64 x 48 gradient
 * in the Enhance sub-page. SaveTest creates the data module before each test and calls BeforeExit
 * after it.
 */
#include "TempHome.h"
#include "challenge/library/ImageObject.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/ui/ManualUiClock.h"
#include "pictures/editor/AcquireEditor.h"
#include "pictures/effects/QMEffects.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace qm;

namespace {

// Red grows from 0 to 255 across the width and green down the height, with blue fixed, so every
// pixel differs. With w = 64, x = 32 gives 8160 / 63 = 129 in integer division. std::max keeps a
// width or height of 1 from dividing by zero.
QImage Gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 255) / std::max(1, w - 1), (y * 255) / std::max(1, h - 1), 90));
    return img;
}

// The picture one engine makes of another at one value.
QImage Effected(const QImage& src, TQMEffectsType effect, double value)
{
    // The engine is built from src and writes into a copy, so src itself is left alone.
    QImage out = src.copy();
    TQMEffects engine(src);
    engine.preChange(effect);
    // Intensify takes no value, so it uses the overload without one.
    if (effect == QMINTENSIFY)
        engine.change(effect, out);
    else
        engine.change(effect, out, value);
    return out;
}

bool SamePixels(const QImage& a, const QImage& b)
{
    // Both images are converted to ARGB32 first, so a difference only in pixel format doesn't fail
    // the comparison.
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

class EnhanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUiClock(&Clock);
        Ed = std::make_unique<TAcquireEditor>();
        Ed->AssingFullImage(Gradient(64, 48));
        Ed->SetCurrentAcquireSubTab(casEnhance);
    }
    void TearDown() override
    {
        Ed.reset();
        SetUiClock(nullptr);
    }
    TManualUiClock Clock;
    std::unique_ptr<TAcquireEditor> Ed;
};

} // namespace

TEST_F(EnhanceTest, SliderWorkFollowsTwoHundredMillisecondsAfterTheLastMove)
{
    const QImage start = Ed->FullImage();
    QString label;
    QObject::connect(Ed.get(), &TAcquireEditor::LabelChanged, [&](const QString& t) { label = t; });
    ASSERT_TRUE(Ed->CheckQMEffects(BRIGHTNESS));
    EXPECT_EQ(Ed->SubTab(), casTrackBarEnhance);
    EXPECT_EQ(label, QStringLiteral("0%"));
    // Each move restarts the delay: the picture is still the start 199 ms after the second move,
    // and one more millisecond applies only 0.5; 0.3 is never applied.
    Ed->SetEffectValue(1, 0.3);
    Clock.Advance(150);
    Ed->SetEffectValue(1, 0.5); // restarts the delay
    EXPECT_EQ(label, QStringLiteral("50%"));
    Clock.Advance(199);
    EXPECT_TRUE(SamePixels(Ed->FullImage(), start));
    Clock.Advance(1);
    EXPECT_TRUE(SamePixels(Ed->FullImage(), Effected(start, BRIGHTNESS, 0.5)));
    EXPECT_FALSE(Ed->IsEffectPending());
    // back to 0: the picture as it was when brightness was chosen
    Ed->SetEffectValue(1, 0.0);
    Clock.Advance(200);
    EXPECT_TRUE(SamePixels(Ed->FullImage(), start));
    // the whole adjustment is one step
    Ed->SetEffectValue(1, -0.4);
    Clock.Advance(200);
    // All the moves under one choice of effect make a single history step, and one undo returns to
    // the start.
    EXPECT_EQ(Ed->History().Count(), 1);
    Ed->UndoImageTransformationFromHistory();
    EXPECT_TRUE(SamePixels(Ed->FullImage(), start));
}

TEST_F(EnhanceTest, EffectsCombineInTheOrderChosen)
{
    const QImage start = Ed->FullImage();
    Ed->CheckQMEffects(BRIGHTNESS);
    Ed->SetEffectValue(1, 0.5);
    Clock.Advance(200);
    const QImage bright = Ed->FullImage();
    // The second effect starts from the brightened picture, and each choice adds its own history
    // step, undone newest first.
    Ed->CheckQMEffects(CONTRAST);
    Ed->SetEffectValue(1, 0.6);
    Clock.Advance(200);
    EXPECT_TRUE(SamePixels(Ed->FullImage(), Effected(bright, CONTRAST, 0.6)));
    EXPECT_EQ(Ed->History().Count(), 2);
    Ed->UndoImageTransformationFromHistory();
    EXPECT_TRUE(SamePixels(Ed->FullImage(), bright));
    Ed->UndoImageTransformationFromHistory();
    EXPECT_TRUE(SamePixels(Ed->FullImage(), start));
}

TEST_F(EnhanceTest, HueTakesOneValuePerChannel)
{
    const QImage start = Ed->FullImage();
    Ed->CheckQMEffects(HUE);
    // Slider 2 is red, 1 is green and 3 is blue, and the engine takes them in red, green, blue
    // order.
    Ed->SetEffectValue(2, 1.0);  // red
    Ed->SetEffectValue(1, -0.5); // green
    Ed->SetEffectValue(3, 0.2);  // blue
    Clock.Advance(200);
    QImage expected = start.copy();
    TQMEffects engine(start);
    engine.preChange(HUE);
    engine.change(HUE, expected, 1.0, -0.5, 0.2);
    EXPECT_TRUE(SamePixels(Ed->FullImage(), expected));
}

TEST_F(EnhanceTest, SevenEffectsSevenUndos)
{
    std::vector<QImage> states{Ed->FullImage()};
    for (int i = 0; i < 7; ++i) {
        Ed->CheckQMEffects(BRIGHTNESS);
        Ed->SetEffectValue(1, 0.1 * (i + 1));
        Clock.Advance(200);
        states.push_back(Ed->FullImage());
    }
    EXPECT_EQ(Ed->History().Count(), 7);
    // Seven steps are recorded but only six pictures are kept, so six undos walk back from the
    // seventh state to the first.
    EXPECT_EQ(Ed->History().PictureCount(), 6);
    for (int i = 7; i >= 2; --i) {
        ASSERT_TRUE(SamePixels(Ed->FullImage(), states[size_t(i)])) << i;
        Ed->UndoImageTransformationFromHistory();
    }
    // only six pictures were kept: the first effect can no longer be taken back
    EXPECT_TRUE(SamePixels(Ed->FullImage(), states[1]));
    // With the pictures used up, a further undo leaves the pixels as they are and empties the
    // history.
    Ed->UndoImageTransformationFromHistory();
    EXPECT_TRUE(SamePixels(Ed->FullImage(), states[1]));
    EXPECT_TRUE(Ed->History().IsEmpty());
}

TEST_F(EnhanceTest, IntensifyClicksAreStepsOfTheirOwn)
{
    const QImage start = Ed->FullImage();
    // Each intensify click is applied at once, with no delay, and records its own step.
    ASSERT_TRUE(Ed->EnhanceSmooth());
    const QImage once = Ed->FullImage();
    EXPECT_TRUE(SamePixels(once, Effected(start, QMINTENSIFY, 0)));
    Ed->EnhanceSmooth();
    Ed->EnhanceSmooth();
    EXPECT_TRUE(SamePixels(Ed->FullImage(), Effected(Effected(once, QMINTENSIFY, 0), QMINTENSIFY, 0)));
    EXPECT_EQ(Ed->History().Count(), 3);
    Ed->UndoImageTransformationFromHistory();
    Ed->UndoImageTransformationFromHistory();
    EXPECT_TRUE(SamePixels(Ed->FullImage(), once));
    // an empty frame ignores the buttons
    TAcquireEditor empty;
    EXPECT_FALSE(empty.EnhanceSmooth());
    EXPECT_FALSE(empty.CheckQMEffects(BRIGHTNESS));
}

TEST_F(EnhanceTest, CancelTakesBackOnlyWhatTheChosenEffectRecorded)
{
    const QImage start = Ed->FullImage();
    Ed->EnhanceSmooth();
    const QImage intensified = Ed->FullImage();
    Ed->SetCurrentAcquireSubTab(casEnhance);

    // chosen and cancelled without a move: the intensify step stays
    Ed->CheckQMEffects(SATURATION);
    // Cancelling straight after choosing an effect only goes back to Enhance, leaving the earlier
    // intensify step alone.
    EXPECT_EQ(Ed->Cancel(), TAcquireEditor::ccBackToEnhance);
    EXPECT_EQ(Ed->SubTab(), casEnhance);
    EXPECT_TRUE(SamePixels(Ed->FullImage(), intensified));
    EXPECT_EQ(Ed->History().Count(), 1);

    // a move still waiting for its delay is dropped
    Ed->CheckQMEffects(SATURATION);
    Ed->SetEffectValue(1, -1.0);
    // Cancel drops a move that is still waiting, so even a long advance afterwards changes
    // nothing.
    Ed->Cancel();
    Clock.Advance(1000);
    EXPECT_TRUE(SamePixels(Ed->FullImage(), intensified));

    // a move that was applied is taken back, and only it
    Ed->CheckQMEffects(SATURATION);
    Ed->SetEffectValue(1, -1.0);
    Clock.Advance(200);
    EXPECT_FALSE(SamePixels(Ed->FullImage(), intensified));
    Ed->Cancel();
    EXPECT_TRUE(SamePixels(Ed->FullImage(), intensified));
    // in the Enhance sub-tab cancel takes back the last step
    EXPECT_EQ(Ed->Cancel(), TAcquireEditor::ccStepTakenBack);
    EXPECT_TRUE(SamePixels(Ed->FullImage(), start));
}

TEST_F(EnhanceTest, SubTabChangeAppliesThePendingMoveAndTheTimerNeverReachesATurnedPicture)
{
    const QImage start = Ed->FullImage();
    Ed->CheckQMEffects(BRIGHTNESS);
    Ed->SetEffectValue(1, 0.5);
    // Changing the sub-page applies the waiting move at once instead of dropping it.
    Ed->SetCurrentAcquireSubTab(casPosition);
    EXPECT_FALSE(Ed->IsEffectPending());
    EXPECT_TRUE(SamePixels(Ed->FullImage(), Effected(start, BRIGHTNESS, 0.5)));
    Ed->RotateLeft();
    const QImage turned = Ed->FullImage();
    // a late slider event (its handler is detached in the window) cannot
    // paint the turned picture with the old engine
    Ed->SetEffectValue(1, 1.0);
    Clock.Advance(200);
    EXPECT_TRUE(SamePixels(Ed->FullImage(), turned));
    EXPECT_EQ(Ed->History().Count(), 2);
}

// Saving writes the face through the data module.
class SaveTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        // A library is written to the temporary home before the data module opens it, which the
        // SetUp assertion requires to succeed.
        Home.WriteLibrary(4);
        ASSERT_TRUE(DM.DataModuleCreate());
        SetUiClock(&Clock);
    }
    void TearDown() override
    {
        SetUiClock(nullptr);
        SetErrorMessageSink({});
        DM.BeforeExit();
    }
    // Counts the rows in the user image table, so a test can tell whether a save wrote anything.
    int Rows() { return DM.UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")).toInt(); }
    TManualUiClock Clock;
    TMainDM DM;
};

TEST_F(SaveTest, NewFamiliarFaceIsStoredAsTheFramedSquare)
{
    TAcquireEditor ed;
    QImage src(400, 400, QImage::Format_RGB32);
    src.fill(QColor(40, 160, 60));
    ed.AssingFullImage(src);
    ed.SetCurrentAcquireSubTab(casPosition);
    // Per the existing comment, a 0.2 placement frames 80 x 80 of the 400 x 400 picture; the
    // stored face is still 240 x 240, green at the centre and white in a corner.
    ed.SetPlacement(0, 0, 0.2f); // 80 x 80 in the middle of the white frame
    ed.RotateLeft();
    TImageObject face;
    face.SetAType(iotUser);
    // A stored save gives the face an ID and empties the editor and its history.
    ASSERT_EQ(ed.Save(face), TAcquireEditor::soStored);
    EXPECT_GT(face.ID(), 0);
    EXPECT_FALSE(ed.HasPicture());
    EXPECT_TRUE(ed.History().IsEmpty());
    ASSERT_EQ(Rows(), 1);
    auto row = DM.UserDB().Prepare(QStringLiteral("SELECT IMG, IMGTYPE, UNICKID FROM USERIMAGE"));
    ASSERT_TRUE(row.Next());
    EXPECT_EQ(row.Int(1), 0);
    // IMGTYPE is 0 and the UNICKID text is 32 characters long; the image is stored as PNG data.
    EXPECT_EQ(row.Text(2).size(), 32);
    const QByteArray png = row.Blob(0);
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(png, "PNG"));
    EXPECT_EQ(stored.size(), QSize(240, 240));
    EXPECT_EQ(QColor(stored.pixel(120, 120)), QColor(40, 160, 60));
    EXPECT_EQ(QColor(stored.pixel(10, 10)), QColor(Qt::white));
    // nothing left to save: the caller cancels instead
    EXPECT_EQ(ed.Save(face), TAcquireEditor::soNothingToSave);
    EXPECT_EQ(Rows(), 1);
}

TEST_F(SaveTest, FailedInsertKeepsThePictureAndWritesNoRow)
{
    QString shown;
    SetErrorMessageSink([&](const QString& text) { shown = text; });
    // The trigger aborts every insert, so the save fails with the trigger's message passed to the
    // error sink.
    DM.UserDB().Exec(QStringLiteral(
        "CREATE TRIGGER NO_NEW_FACES BEFORE INSERT ON USERIMAGE BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    TAcquireEditor ed;
    ed.AssingFullImage(Gradient(300, 200));
    ed.SetCurrentAcquireSubTab(casEnhance);
    ed.EnhanceSmooth();
    const QImage edited = ed.FullImage();
    TImageObject face;
    face.SetAType(iotUser);
    EXPECT_EQ(ed.Save(face), TAcquireEditor::soFailed);
    EXPECT_TRUE(shown.contains(QStringLiteral("disk is full"))) << shown.toStdString();
    EXPECT_EQ(Rows(), 0);
    // A failed insert leaves the face without an ID or image, and keeps the editor's picture and
    // its history step.
    EXPECT_EQ(face.ID(), -1);
    EXPECT_TRUE(face.Image().isNull());
    EXPECT_TRUE(ed.HasPicture());
    EXPECT_EQ(ed.FullImage(), edited);
    EXPECT_EQ(ed.History().Count(), 1);
    // once the trouble is gone the same work is stored
    DM.UserDB().Exec(QStringLiteral("DROP TRIGGER NO_NEW_FACES"));
    // With the trigger dropped, the same editor content is stored without redoing the edit.
    EXPECT_EQ(ed.Save(face), TAcquireEditor::soStored);
    EXPECT_EQ(Rows(), 1);
}

TEST_F(SaveTest, FailedUpdateKeepsTheFacesStoredPicture)
{
    TImageObject face;
    face.SetAType(iotCustom);
    QImage old(240, 240, QImage::Format_RGB32);
    old.fill(Qt::blue);
    face.SetImage(old);
    // The face is first stored with its blue picture, so the later save is an update that the
    // trigger refuses.
    ASSERT_TRUE(face.StoreToDB(false));
    SetErrorMessageSink([](const QString&) {});
    DM.UserDB().Exec(QStringLiteral(
        "CREATE TRIGGER NO_CHANGES BEFORE UPDATE ON USERIMAGE BEGIN SELECT RAISE(ABORT, 'read only'); END"));
    TAcquireEditor ed;
    ed.AssingFullImage(Gradient(100, 100));
    EXPECT_EQ(ed.Save(face), TAcquireEditor::soFailed);
    // The failed update leaves the face object holding its earlier picture, and the editor keeps
    // its own.
    EXPECT_EQ(face.Image(), old);
    EXPECT_TRUE(ed.HasPicture());
}

TEST_F(SaveTest, CancelAndMainMenuEmptyTheEditorWithoutSaving)
{
    TAcquireEditor ed;
    ed.AssingFullImage(Gradient(100, 100));
    ed.SetCurrentAcquireSubTab(casPosition);
    ed.RotateRight();
    ed.SetCurrentAcquireSubTab(casAcquire);
    // On the sources page, cancel empties the editor and history; Reset does the same, and neither
    // writes a row.
    EXPECT_EQ(ed.Cancel(), TAcquireEditor::ccEditorEmptied);
    EXPECT_FALSE(ed.HasPicture());
    EXPECT_TRUE(ed.History().IsEmpty());
    ed.AssingFullImage(Gradient(100, 100));
    ed.SetCurrentAcquireSubTab(casPosition);
    ed.RotateRight();
    ed.Reset();
    EXPECT_FALSE(ed.HasPicture());
    EXPECT_TRUE(ed.History().IsEmpty());
    EXPECT_EQ(Rows(), 0);
}
