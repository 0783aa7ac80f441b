/*
 * Tests the album window (TAlbumShield) from start to finish. Each test adds cover rows through
 * the fixture, opens the window and advances the manual UI clock past the load delay so the lists
 * fill. It then drives the window with simulated taps and its click handlers and checks counts,
 * picks, stored rows and the window's result. SetUp replaces the window's static question and
 * preview hooks, the message sinks and the file transfer service with recorders, and TearDown puts
 * neutral ones back in reverse order.
 */
#include "AlbumFixture.h"
#include "tests/pictures/packs/PackFixture.h"
#include "Screenshot.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/ImageObject.h"
#include "core/ErrorReporter.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScreenRoutines.h"
#include "pictures/album/AlbumGridView.h"
#include "pictures/album/AlbumShield.h"
#include "pictures/packs/FacePackExport.h"
#include "pictures/packs/FacePackReader.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

using namespace qm;
using namespace qm::test;

namespace {

// A cover picture: a sky over a hill, drawn at the cover size.
QByteArray Cover(const QColor& sky, int w = 571, int h = 857)
{
    // The default size, 571 by 857, is the size the preview and result checks of the first test
    // expect; the picture comes back as PNG bytes.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(sky);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2E, 0x8B, 0x57));
    p.setPen(Qt::NoPen);
    // This ellipse is 1.6 widths wide and starts 0.3 widths left of the image, so its sides run
    // off both edges and only its top arc shows, from 62% of the height down.
    p.drawEllipse(QRectF(-w * 0.3, h * 0.62, w * 1.6, h * 0.8));
    p.setBrush(QColor(0xFF, 0xE0, 0x66));
    p.drawEllipse(QPointF(w * 0.72, h * 0.22), w * 0.1, w * 0.1);
    p.end();
    return PictureToPng(img);
}

class AlbumShieldTest : public AlbumFixture {
protected:
    void SetUp() override
    {
        AlbumFixture::SetUp();
        // With the manual clock, the window's load delay passes only when a test calls
        // Clock.Advance.
        SetUiClock(&Clock);
        // Error and plain messages go to Shown instead of the screen; the delete and share tests
        // read it.
        SetErrorMessageSink([this](const QString& t) { Shown << t; });
        SetPlainMessageSink([this](const QString& t) { Shown << t; });
        // Every question is recorded and answered yes, so confirmations go through without a
        // dialog.
        TAlbumShield::Ask = [this](QWidget*, const QString& q) {
            Questions << q;
            return int(mrYes);
        };
        TAlbumShield::ShowPreview = [this](const QImage& picture) { Previewed << picture.size(); };
        // Transfers are recorded into Sent; the share test opens its first entry as a face pack.
        SetFileTransferService(std::make_unique<TRecordingTransfer>(Sent));
    }
    void TearDown() override
    {
        SetFileTransferService(nullptr);
        TAlbumShield::Ask = [](QWidget*, const QString&) { return int(mrNo); };
        TAlbumShield::ShowPreview = {};
        SetPlainMessageSink({});
        SetErrorMessageSink({});
        SetUiClock(nullptr);
        Model::FreeLibraryManager();
        AlbumFixture::TearDown();
    }
    // The album shown and its lists loaded (the 300 ms step).
    std::unique_ptr<TAlbumShield> Open(TAlbumSource source = TAlbumSource::Covers())
    {
        auto album = std::make_unique<TAlbumShield>(source);
        album->show();
        // Advancing by exactly LoadDelayMs runs the delayed load, so the returned window already
        // has its lists and count labels filled.
        Clock.Advance(TAlbumShield::LoadDelayMs);
        return album;
    }
    void Tap(TAlbumShield& album, TCurrentGrid grid, int index, QPointF offset = {})
    {
        // The press lands on the cell's centre with the left button held, and the release lands at
        // centre plus offset with no button held. sendEvent delivers synchronously, so the pick is
        // settled when Tap returns.
        TAlbumGridView* view = album.Grid(grid);
        const QPointF at = view->CellRect(index).center();
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const QPointF pos = type == QEvent::MouseButtonPress ? at : at + offset;
            QMouseEvent e(type, pos, view->mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &e);
        }
    }

    TManualUiClock Clock;
    QStringList Shown, Questions, Sent;
    QList<QSize> Previewed;
};

TEST_F(AlbumShieldTest, ListsLoadAfterShowingAndPicksFollowTaps)
{
    // The two untagged rows with first argument 1 land in the personal grid, and the 'season' row
    // lands in the seasonal one, as the counts 2 and 1 show.
    AddRow(1, "", {}, Cover(QColor(0x87, 0xCE, 0xEB)));
    AddRow(1, "", {}, Cover(QColor(0xF4, 0xA4, 0x60)));
    AddRow(0, "season", "qmifull1.png", Cover(QColor(0xB0, 0xC4, 0xDE)));
    auto album = Open();
    EXPECT_EQ(album->CountLabel(cgPersonal)->text(), "2");
    EXPECT_EQ(album->CountLabel(cgSeasonal)->text(), "1");
    EXPECT_EQ(album->Grid(cgPersonal)->RowCount(), 2);

    // A release 10 away (6 across, 8 down) still picks; 10.1 away does not.
    Tap(*album, cgPersonal, 0, {6, 8});
    EXPECT_EQ(album->Model().PickCount(cgPersonal), 1);
    Tap(*album, cgPersonal, 1, {6, 8.1});
    // The second tap is not a pick, so the count stays 1 and only row 0 is selected.
    EXPECT_EQ(album->Model().PickCount(cgPersonal), 1);
    EXPECT_TRUE(album->Model().List(cgPersonal)[0].Selected);
    EXPECT_EQ(album->Model().CurrentGrid(), cgPersonal);

    // The preview receives the picked cover at its full size.
    album->PrewRectangleClick();
    EXPECT_EQ(Previewed, QList<QSize>{QSize(571, 857)});
    SaveScreenshot(album.get(), "album-covers");

    // Closing with button 1 ends the window with result 11 and hands out the picked cover at full
    // size.
    album->CloseButtonsClick(1);
    EXPECT_EQ(album->result(), 11);
    EXPECT_EQ(album->ResultBitmap().size(), QSize(571, 857));
}

TEST_F(AlbumShieldTest, APartnerAlbumIsReadOnly)
{
    AddRow(0, "abc123", "QMIfull1.png", Cover(QColor(0xDD, 0xA0, 0xDD)));
    AddRow(0, "abc123", "QMIlogo.png", Cover(QColor(0x98, 0xFB, 0x98)));
    AddRow(0, "season", "qmifull1.png", Cover(QColor(0xB0, 0xC4, 0xDE)));
    auto album = Open(TAlbumSource::Partner("abc123"));
    // The window is opened for partner 'abc123'. Personal taps pick nothing there, and a seasonal
    // tap switches the model to the restricted mode without showing delete.
    EXPECT_EQ(album->RightLabel()->text(), "Partner");
    EXPECT_FALSE(album->Button("DeleteButton")->isVisible());
    EXPECT_FALSE(album->Button("CancelButton")->isVisible());
    Tap(*album, cgPersonal, 0);
    EXPECT_EQ(album->Model().PickCount(cgPersonal), 0);
    Tap(*album, cgSeasonal, 0);
    EXPECT_EQ(album->Model().Mode(), asmRestricted);
    EXPECT_FALSE(album->Button("DeleteButton")->isVisible());
    SaveScreenshot(album.get(), "album-partner");
}

TEST_F(AlbumShieldTest, DeleteAndUndoFromTheButtons)
{
    const int a = AddRow(1, "", {}, Cover(Qt::cyan));
    const int b = AddRow(1, "", {}, Cover(Qt::yellow));
    auto album = Open();
    // Face selection, then the personal list, then select all shows the choose rectangle and picks
    // both covers.
    album->SelectFacesBtnClick();
    album->PersonalRadioLayoutClick();
    album->AddTabSelectAllBtnClick();
    EXPECT_TRUE(album->ChooseRectangle()->isVisibleTo(album.get()));
    EXPECT_EQ(album->Model().PickCount(cgPersonal), 2);
    // Delete removes both rows from SPLASHIMAGES.
    album->DeleteButton1Click();
    EXPECT_EQ(album->CountLabel(cgPersonal)->text(), "0");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM SPLASHIMAGES"), QStringList{"0"});
    album->CancelButton1Click(); // only the last deleted comes back
    EXPECT_EQ(album->CountLabel(cgPersonal)->text(), "1");
    EXPECT_EQ(Rows("SELECT ID FROM SPLASHIMAGES"), QStringList{QString::number(a)});
    Q_UNUSED(b);
    // Neither delete nor undo showed any message.
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(AlbumShieldTest, ShareWritesAnAlbumPackOfThePicks)
{
    // A 300 by 450 cover lets the pack's picture size be told apart from the default.
    const int a = AddRow(1, "", {}, Cover(Qt::cyan, 300, 450));
    auto album = Open();
    album->AddTabShareBtnClick();
    EXPECT_EQ(Shown, QStringList{"No images selected"});
    Tap(*album, cgPersonal, 0);
    // With one pick, sharing asks first and, answered yes, records one transfer.
    album->AddTabShareBtnClick();
    EXPECT_EQ(Questions, QStringList{"Send file ?"});
    ASSERT_EQ(Sent.size(), 1);
    TFacePackReader reader(Sent[0]);
    ASSERT_TRUE(reader.Open());
    ASSERT_EQ(reader.PictureLines().size(), 1);
    // The single entry is named after row a's ID, has an empty tag and reads back at 300 by 450.
    EXPECT_TRUE(reader.PictureLines()[0].EntryName.startsWith(QString("Id%1_").arg(a)));
    EXPECT_EQ(reader.PictureLines()[0].Tag, "");
    EXPECT_EQ(reader.ReadPicture(reader.PictureLines()[0]).Image.size(), QSize(300, 450));
}

TEST_F(AlbumShieldTest, ClosingWhileLoadingClosesAfterTheCurrentPicture)
{
    for (int i = 0; i < 4; ++i)
        AddRow(1, "", {}, Cover(QColor(40 * i, 90, 160)));
    // The window is built directly rather than with Open, so the close can be queued before the
    // load delay passes.
    TAlbumShield album;
    album.show();
    // The first pending event during loading asks to go back.
    QTimer::singleShot(0, &album, [&album] { album.CloseButtonsClick(2); });
    // This starts the load, and the queued close runs at its first pending event. The window ends
    // with result 8 after reading one personal cover and no seasonal list.
    Clock.Advance(TAlbumShield::LoadDelayMs);
    EXPECT_EQ(album.result(), 8);
    EXPECT_EQ(album.Model().List(cgPersonal).size(), 1u);
    EXPECT_TRUE(album.Model().List(cgSeasonal).empty());
}

} // namespace
