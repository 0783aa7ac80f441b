/*
 * Tests the image editor's model without a window, then the form on screen. The model cases cover
 * fitting a picture on load by main mode, the limits on scale and shift, how rotation and flip
 * carry the shift, AutoCrop driven by a detector that returns fixed data, and effects that build
 * on each other and can be reverted once. The form fixture puts in a manual clock, a message sink,
 * an Ask hook that answers Yes, and a no-face detector, and TearDown puts them back. This lets
 * slider delays run on test time while messages and questions are collected. The last tests import
 * one-picture and several-picture packs, by file and through the shared source.
 */
#include "Astronaut.h"
#include "Screenshot.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "core/services/FileTransferService.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScreenRoutines.h"
#include "pictures/detect/EyeDetector.h"
#include "pictures/detect/OpenCvEyeDetector.h"
#include "pictures/editor/FramePlacement.h"
#include "pictures/editor/EffectSlider.h"
#include "pictures/imageeditor/ImageEditorForm.h"
#include "pictures/packs/FacePackWriter.h"
#include "tests/pictures/album/AlbumFixture.h"
#include "tests/pictures/packs/PackFixture.h"

#include <QPainter>

using namespace qm;
using namespace qm::test;

namespace {

// A detector that finds what the test says.
class TFixedDetector final : public IEyeDetector {
public:
    // Returns the same detection for any image, so AutoCrop's outcome depends only on the data the
    // test passes in.
    explicit TFixedDetector(TEyeDetection found) : FFound(found) {}
    TEyeDetection DetectEyes(const QImage&) override { return FFound; }

private:
    TEyeDetection FFound;
};

// Paints a w x h ARGB32 picture with a gradient from the top-left corner to the bottom-right, so
// its pixels vary across the picture.
QImage DiagonalGradient(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(40, 80, 120));
    g.setColorAt(1, QColor(200, 150, 90));
    p.fillRect(img.rect(), g);
    return img;
}

// The cases show the fit by mode. Shield scales the kept picture's shorter side to 240 (240 / 500
// = 0.48, 240 / 300). Acquire scales its longer side to 140 (140 / 750, 140 / 900). The 1200 x 800
// picture is reduced to 750 x 500, while 400 x 900 and 600 x 300 are kept as they are.
TEST(ImageEditorModelTest, LoadingReducesAndFitsByMode)
{
    const struct {
        QSize In;
        TMainMode Mode;
        QSize Kept;
        float Scale;
    } cases[] = {{{1200, 800}, mmShield, {750, 500}, 0.48f},
                 {{1200, 800}, mmAcquire, {750, 500}, 140.0f / 750},
                 {{400, 900}, mmAcquire, {400, 900}, 140.0f / 900},
                 {{600, 300}, mmShield, {600, 300}, 240.0f / 300}};
    for (const auto& c : cases) {
        TImageEditorModel m;
        m.SetMainMode(c.Mode);
        m.SetPicture(DiagonalGradient(c.In.width(), c.In.height()), 7);
        EXPECT_EQ(m.Picture().size(), c.Kept);
        EXPECT_FLOAT_EQ(m.Scale(), c.Scale);
        EXPECT_EQ(m.Index(), 7); // the index is set after the picture
        // The result size depends only on the mode: 571 x 857 for shield and 140 x 140 for
        // acquire.
        EXPECT_EQ(m.ResultBitmap().size(), c.Mode == mmShield ? QSize(571, 857) : QSize(140, 140));
    }
    // An empty image leaves the model without a picture, and its result bitmap is null.
    TImageEditorModel empty;
    empty.SetPicture(QImage());
    EXPECT_FALSE(empty.HasPicture());
    EXPECT_TRUE(empty.ResultBitmap().isNull());
}

TEST(ImageEditorModelTest, ScaleAndShiftLimits)
{
    TImageEditorModel m;
    m.SetPicture(DiagonalGradient(140, 140));
    // Scale is clamped to the range 0.01 to 16.
    m.SetScale(0.001f);
    EXPECT_FLOAT_EQ(m.Scale(), 0.01f);
    m.SetScale(40.0f);
    EXPECT_FLOAT_EQ(m.Scale(), 16.0f);
    m.SetScale(1.0f);
    // far right stops when the picture's left edge reaches the area's right
    // edge: (140 x 1 + 140) / 2 = 140
    m.SetShiftX(1000);
    EXPECT_EQ(m.ShiftX(), 140);
    // The vertical limit mirrors the horizontal one, so -1000 stops at -140.
    m.SetShiftY(-1000);
    EXPECT_EQ(m.ShiftY(), -140);
}

TEST(ImageEditorModelTest, RotateFlipAndCrop)
{
    TImageEditorModel m;
    m.SetPicture(DiagonalGradient(300, 200));
    m.SetShiftX(10);
    m.SetShiftY(20);
    // Rotating left turns the shift (10, 20) into (20, -10), RotateRight turns it back, and Flip
    // negates only x.
    m.RotateLeft();
    EXPECT_EQ(m.Picture().size(), QSize(200, 300));
    EXPECT_EQ(QPoint(m.ShiftX(), m.ShiftY()), QPoint(20, -10));
    m.RotateRight();
    EXPECT_EQ(QPoint(m.ShiftX(), m.ShiftY()), QPoint(10, 20));
    m.Flip();
    EXPECT_EQ(m.ShiftX(), -10);

    // No face: back to the first fitting.
    TFixedDetector none({});
    EXPECT_EQ(m.AutoCrop(none), TImageEditorModel::acNoFace);
    EXPECT_EQ(QPoint(m.ShiftX(), m.ShiftY()), QPoint(0, 0));
    // StartScale is the scale the picture got when it was loaded.
    EXPECT_FLOAT_EQ(m.Scale(), m.StartScale());
    // Two eyes: framed on them.
    TEyeDetection eyes;
    eyes.FaceFound = true;
    eyes.Face = QRect(100, 50, 80, 80);
    eyes.EyeCount = 2;
    eyes.Eyes[0] = QPointF(125, 80);
    eyes.Eyes[1] = QPointF(155, 80);
    TFixedDetector found(eyes);
    // The eyes are 30 px apart (125 to 155), enough for framing. The crop zooms past the start
    // scale and keeps the face.
    EXPECT_EQ(m.AutoCrop(found), TImageEditorModel::acFramed);
    EXPECT_TRUE(m.FaceFound());
    EXPECT_GT(m.Scale(), m.StartScale());

    // Eyes 23 px apart: a square of 115 px would fill the area as a blur;
    // nothing changes, and the face is not kept for the next crop.
    TImageEditorModel small;
    small.SetPicture(DiagonalGradient(300, 200));
    small.SetShiftX(10);
    eyes.Eyes[1] = QPointF(148, 80);
    TFixedDetector tooSmall(eyes);
    EXPECT_EQ(small.AutoCrop(tooSmall), TImageEditorModel::acTooSmall);
    EXPECT_EQ(small.ShiftX(), 10);
    EXPECT_FLOAT_EQ(small.Scale(), small.StartScale());
    EXPECT_FALSE(small.FaceFound());
}

// Brightness, then contrast on top of it; Cancel gives back the brightened
// picture. A tab change between them, or a rotation, loses nothing.
TEST(ImageEditorModelTest, EffectsBuildOnEachOther)
{
    // Runs the same brightness-then-contrast sequence three times: with nothing between the two
    // effects, with EndEffect between them, and with EndEffect plus a left rotation between them.
    for (const char* between : {"nothing", "a tab change", "a rotation"}) {
        SCOPED_TRACE(between);
        TImageEditorModel m;
        m.SetPicture(DiagonalGradient(120, 80));
        const QImage original = m.Picture();
        m.ChooseEffect(BRIGHTNESS);
        m.ApplyEffect(0.5);
        const QImage brightened = m.Picture();
        EXPECT_NE(brightened, original);
        if (QByteArray(between) == "a tab change")
            m.EndEffect();
        // After a tab change the brightened picture stays the base. After a rotation the base is
        // the rotated brightened picture.
        QImage base = brightened;
        if (QByteArray(between) == "a rotation") {
            m.EndEffect();
            m.RotateLeft();
            base = m.Picture();
        }
        m.ChooseEffect(CONTRAST);
        m.ApplyEffect(0.0); // the middle step changes nothing
        EXPECT_EQ(m.Picture(), base);
        m.ApplyEffect(0.6);
        EXPECT_NE(m.Picture(), base);
        // The first revert restores the base. The second returns false because nothing is left to
        // take back.
        EXPECT_TRUE(m.RevertEffect());
        EXPECT_EQ(m.Picture(), base);
        EXPECT_FALSE(m.RevertEffect());
    }
}

class ImageEditorFormTest : public AlbumFixture {
protected:
    void SetUp() override
    {
        AlbumFixture::SetUp();
        // Each hook set here is undone in TearDown, which leaves Ask answering No and the detector
        // unset.
        SetUiClock(&Clock);
        SetPlainMessageSink([this](const QString& t) { Messages << t; });
        // Records each question and answers Yes, so every import prompt goes ahead.
        TImageEditorForm::Ask = [this](QWidget*, const QString& q) {
            Questions << q;
            return int(mrYes);
        };
        SetEyeDetector(&NoFace);
    }
    void TearDown() override
    {
        SetEyeDetector(nullptr);
        TImageEditorForm::Ask = [](QWidget*, const QString&) { return int(mrNo); };
        SetPlainMessageSink({});
        SetUiClock(nullptr);
        AlbumFixture::TearDown();
    }
    QImage Portrait() { return TDecoyGenerator(3).Generate(4).Image; }

    TManualUiClock Clock;
    QStringList Messages, Questions;
    // An empty detection, so every crop reports no face unless a test installs another detector.
    TFixedDetector NoFace{{}};
};

TEST_F(ImageEditorFormTest, BothModesOnScreen)
{
    for (TMainMode mode : {mmAcquire, mmShield}) {
        TImageEditorForm editor;
        editor.SetMainMode(mode);
        editor.SetOriginalBitmap(Portrait(), 3);
        editor.show();
        if (mode == mmAcquire)
            SaveScreenshot(&editor, "image-editor-sources");
        // Tab 2 is the position tab. Tab 3 with HUE shows the RGB slider.
        editor.TabButtonClick(2);
        EXPECT_EQ(editor.TabMode(), tmPosition);
        SaveScreenshot(&editor, mode == mmShield ? "image-editor-shield" : "image-editor-acquire");
        editor.TabButtonClick(3);
        editor.SetEffectType(HUE);
        EXPECT_EQ(editor.TrackBarMode(), tbmEffectRGB);
        if (mode == mmShield)
            SaveScreenshot(&editor, "image-editor-hue");
        // Save closes with mrContinue, sizes the result by mode and keeps the index 3 passed with
        // the picture.
        editor.SaveBtnClick();
        EXPECT_EQ(editor.result(), mrContinue);
        EXPECT_EQ(editor.ResultBitmap().size(), mode == mmShield ? QSize(571, 857) : QSize(140, 140));
        EXPECT_EQ(editor.Index(), 3);
    }
}

TEST_F(ImageEditorFormTest, SlidersApplyAfterTheirPauseAndCancelTakesBack)
{
    TImageEditorForm editor;
    editor.SetOriginalBitmap(Portrait());
    editor.show();
    editor.TabButtonClick(3);
    const QImage before = editor.Model().Picture();
    editor.SetEffectType(BRIGHTNESS);
    // The slider applies its value only after a 200 ms pause: at 199 ms the picture is unchanged,
    // at 200 ms it has changed.
    editor.Slider(1)->SetValue(0.4);
    Clock.Advance(199);
    EXPECT_EQ(editor.Model().Picture(), before);
    Clock.Advance(1);
    EXPECT_NE(editor.Model().Picture(), before);
    // The first close takes the slider away and reverts its effect. The second, with nothing left
    // to revert, cancels the editor.
    editor.CloseButtonsClick(3); // the slider goes
    EXPECT_EQ(editor.TrackBarMode(), tbmNone);
    EXPECT_EQ(editor.Model().Picture(), before);
    editor.CloseButtonsClick(3); // nothing to take back: the editor closes
    EXPECT_EQ(editor.result(), mrCancel);
}

TEST_F(ImageEditorFormTest, CropWithoutAFaceResetsAndSaysSo)
{
    TImageEditorForm editor;
    editor.SetOriginalBitmap(DiagonalGradient(400, 300));
    editor.Model().SetShiftX(30);
    // Button 4 is CROP. With the no-face detector it resets the shift to 0 and posts the message.
    editor.PositionButtonsClick(4);
    EXPECT_EQ(editor.Model().ShiftX(), 0);
    EXPECT_EQ(Messages, QStringList{"If Crop is not able to detect the face with precision. Use Zoom."});
}

// The lock-screen picture's CROP on a photograph with a small face, or half
// a face at its edge: framed, the face would fill the cover as a blur; the
// picture stays as it was placed and the editor says why.
TEST_F(ImageEditorFormTest, CropOnASmallOrHalfFaceSaysWhyAndLeavesThePicture)
{
    // Uses the real detector on a real photograph, and stops the test if its data is not ready.
    TOpenCvEyeDetector detector;
    ASSERT_TRUE(detector.IsReady());
    SetEyeDetector(&detector);
    // (the editor works on the photograph reduced to 500 x 500)
    const struct {
        double K;
        QPointF FaceAt;
    } cases[] = {{0.3, {256, 256}}, {0.4, {20, 256}}};
    for (const auto& c : cases) {
        Messages.clear();
        TImageEditorForm editor;
        editor.SetMainMode(mmShield);
        editor.SetOriginalBitmap(test::AstronautIn512(test::Astronaut(), c.K, c.FaceAt));
        editor.Model().SetShiftX(30);
        const float scale = editor.Model().Scale();
        editor.PositionButtonsClick(4);
        EXPECT_EQ(Messages, QStringList{FramePlacement::FaceTooSmallText()});
        // The shift of 30 and the scale set before CROP are both kept.
        EXPECT_EQ(editor.Model().ShiftX(), 30);
        EXPECT_FLOAT_EQ(editor.Model().Scale(), scale);
        EXPECT_FALSE(editor.Model().FaceFound());
    }
    // The local detector is destroyed when the test body ends, so the fixture's detector goes back
    // in before that.
    SetEyeDetector(&NoFace);
}

TEST_F(ImageEditorFormTest, PacksOfOneAndThreePictures)
{
    auto pack = [this](int n) {
        const QString path = Home.Documents() + QString("/p%1.qmf").arg(n);
        TFacePackWriter w(TPackKind::pkAlbum, QDateTime::currentDateTime(), path);
        w.Open();
        for (int i = 0; i < n; ++i)
            w.Add(i + 1, {}, DiagonalGradient(300 + i * 10, 450));
        w.Close();
        return path;
    };
    TImageEditorForm one;
    one.SetMainMode(mmShield);
    // One picture goes into the editor, and no cover rows are written.
    one.ImportZipFile(pack(1));
    EXPECT_EQ(one.Model().Picture().size(), QSize(300, 450));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM SPLASHIMAGES"), QStringList{"0"});

    TImageEditorForm three;
    three.SetMainMode(mmShield);
    three.ImportZipFile(pack(3));
    EXPECT_EQ(three.result(), mrContinue);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM SPLASHIMAGES WHERE TYPE_USER = 1"), QStringList{"3"});
    // The fixture's Ask answers Yes to one question per import. The first question names the
    // pack's file name.
    EXPECT_EQ(Questions.size(), 2);
    EXPECT_EQ(Questions[0], "p1.qmf\n will be imported");

    TImageEditorForm bad;
    const QString broken = Home.Documents() + "/broken.qmf";
    WriteFile(broken, "not a pack");
    bad.ImportZipFile(broken);
    EXPECT_EQ(Messages, QStringList{"Is not valid Quillmere ZIP file"});

    // A pack of ours beyond a limit of the reader says which.
    const QString large = Home.Documents() + "/large.qmf";
    // The header claims 8000 x 5000 = 40 million pixels, beyond the reader's 32 megapixel limit.
    const QByteArray big = PngHeaderOnly(8000, 5000);
    const struct {
        QList<TRawEntry> Entries;
        const char* Message;
    } limits[] = {
        {{{"a.jpg", big}, {"images_tags.txt", "a.jpg \\ \r\nTAGS LIST:\r\n"}},
         "The picture of this pack was not read: the picture is 8000 x 5000 pixels, more than 32 megapixels."},
        {{{"a.jpg", big}, {"b.jpg", big}, {"c.jpg", "text"}, {"images_tags.txt", "a.jpg \\ \r\nb.jpg \\ \r\nc.jpg \\ \r\n"}},
         "2 pictures of the pack were left out: the picture is 8000 x 5000 pixels, more than 32 megapixels. 1 other "
         "entry is not a valid image file."},
        {{{"a.jpg", big}, {"images_tags.txt", QByteArray((1 << 20) + 1, 'x')}},
         "No picture of this pack was read: the tag file is larger than the 1 MiB a pack's tag file may be."},
    };
    // The three messages cover a lone picture over the limit, two over the limit beside one text
    // entry, and an index over 1 MiB.
    for (const auto& c : limits) {
        Messages.clear();
        ASSERT_TRUE(WriteRawZip(large, c.Entries, PackPassword()));
        TImageEditorForm editor;
        editor.SetMainMode(mmShield);
        editor.ImportZipFile(large);
        EXPECT_EQ(Messages, QStringList{c.Message});
    }
}

// The SHARED source: a pack received by key goes straight in; 11 opens the
// picker on QMPics, and the picker closes once its pack was taken.
TEST_F(ImageEditorFormTest, SharedPacksComeByKeyOrFromThisComputer)
{
    const QString folder = Home.Documents() + "/Quillmere/QMPics";
    QDir().mkpath(folder);
    auto pack = [&](const QString& name, int n) {
        const QString path = folder + "/" + name;
        TFacePackWriter w(TPackKind::pkAlbum, QDateTime::currentDateTime(), path);
        EXPECT_TRUE(w.Open());
        for (int i = 0; i < n; ++i)
            w.Add(i + 1, {}, DiagonalGradient(200 + i * 10, 300));
        EXPECT_TRUE(w.Close());
        return path;
    };
    QStringList sent;
    // Returns a raw pointer so the test can read what the transfer was asked after the service
    // takes ownership.
    auto install = [&](TReceivedFile received) {
        auto t = std::make_unique<TRecordingTransfer>(sent, received);
        TRecordingTransfer* raw = t.get();
        SetFileTransferService(std::move(t));
        return raw;
    };

    TImageEditorForm byKey;
    byKey.SetMainMode(mmShield);
    // mrYes with a path: that pack is imported directly. Asked records the request "qmf|" plus the
    // QMPics folder.
    TRecordingTransfer* transfer = install({mrYes, pack("one.qmf", 1)});
    byKey.AquireButtonsClick(3);
    EXPECT_EQ(transfer->Asked, QStringList{"qmf|" + folder + "/"});
    EXPECT_EQ(byKey.Model().Picture().size(), QSize(200, 300));

    // Nothing arrived: nothing changes.
    TImageEditorForm back;
    install({mrCancel, {}});
    back.AquireButtonsClick(3);
    EXPECT_FALSE(back.Model().HasPicture());
    // Nothing arrived, so no new question was asked; the one question is still the byKey import's.
    EXPECT_EQ(Questions.size(), 1);

    const QString three = pack("three.qmf", 3);
    // mrContinue with no file opens the picker. ExecModal is swapped for a run that picks
    // three.qmf, and it is restored right after.
    install({mrContinue, {}});
    TPickerRun run;
    auto exec = TImageEditorForm::ExecModal;
    TImageEditorForm::ExecModal = [&](QDialog& dialog) { return run.Pick(dialog, "three.qmf"); };
    TImageEditorForm picked;
    picked.SetMainMode(mmShield);
    picked.AquireButtonsClick(3);
    TImageEditorForm::ExecModal = exec;
    SetFileTransferService(nullptr);
    EXPECT_EQ(run.Folders, QStringList{folder});
    EXPECT_TRUE(run.Closed);
    EXPECT_EQ(Questions.last(), "three.qmf\n will be imported");
    EXPECT_EQ(picked.result(), mrContinue);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM SPLASHIMAGES WHERE TYPE_USER = 1"), QStringList{"3"});
}

} // namespace
