#include "PictureBytes.h"
#include "SqlRows.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/DailyBackup.h"
#include "core/MainDM.h"
#include "core/ui/ManualUiClock.h"
#include "exchange/covers/CoverLoop.h"
#include "exchange/covers/CoverPictures.h"
#include "pictures/album/AlbumShield.h"
#include "pictures/album/SplashImageStore.h"
#include "pictures/imageeditor/ImageEditorForm.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

QImage Picture(int w, int h, QRgb colour) { return QImage::fromData(SolidPng(w, h, QColor::fromRgba(colour))); }

class CoverPicturesTest : public TTempHomeTest {
protected:
    void SetUp() override
    {
        SetUiClock(&Clock);
        Home.WriteLibrary();
        Dm = std::make_unique<TMainDM>();
        ASSERT_TRUE(Dm->DataModuleCreate());
        WaitForBaseBackup();
    }
    void TearDown() override
    {
        TCoverLoop::ExecEditor = [](TImageEditorForm& e) { return e.exec(); };
        TCoverLoop::ExecAlbum = [](TAlbumShield& a) { return a.exec(); };
        Dm.reset();
        SetUiClock(nullptr);
    }
    TSqliteConnection& Db() { return Dm->UserDB(); }
    int SyncParts() const
    {
        return QDir(AppPaths::DataSubFolder(QStringLiteral("QMSyncParts"))).entryList(QDir::Files).size();
    }
    QStringList Covers() { return Rows(Db(), QStringLiteral("SELECT ID FROM SPLASHIMAGES WHERE TYPE_USER = 1 ORDER BY ID")); }

    TManualUiClock Clock;
    std::unique_ptr<TMainDM> Dm;
};

} // namespace

TEST_F(CoverPicturesTest, AddChangeAndDelete)
{
    const int id = AddBitmapToDB(Picture(20, 30, 0xFF112233));
    ASSERT_GT(id, 0);
    const auto before = ReadSplashRow(Db(), id);
    ASSERT_TRUE(before.has_value());
    EXPECT_FALSE(before->UnickID.isEmpty());
    const int partsAfterAdd = SyncParts();
    EXPECT_GE(partsAfterAdd, 1);

    Db().Exec(QStringLiteral("UPDATE SPLASHIMAGES SET LASTUPDATED = 1 WHERE ID = :ID"), {{QStringLiteral("ID"), id}});
    EXPECT_TRUE(ChangeBitmapInDB(Picture(40, 30, 0xFF445566), id));
    const auto after = ReadSplashRow(Db(), id);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->ID, id);
    EXPECT_EQ(after->UnickID, before->UnickID);
    EXPECT_NE(after->Img, before->Img);
    EXPECT_GT(after->LastUpdated.value_or(0), 1.0);

    // Nothing for no picture, a negative index or a row that is no user cover.
    const qint64 def = Db().QueryValue(QStringLiteral("SELECT ID FROM SPLASHIMAGES WHERE TYPE_USER = 3")).toLongLong();
    EXPECT_FALSE(ChangeBitmapInDB(QImage(), id));
    EXPECT_FALSE(ChangeBitmapInDB(Picture(2, 2, 0), -1));
    EXPECT_FALSE(ChangeBitmapInDB(Picture(2, 2, 0), int(def)));

    // Delete: only that user cover; a row of another kind with the ID stays.
    const int second = AddBitmapToDB(Picture(10, 10, 0xFF000000));
    Db().Exec(QStringLiteral("INSERT INTO SPLASHIMAGES (TYPE_USER, CODE, NAMEDATE) VALUES (0, 'season', 'qmifull1.png')"));
    const int partner = int(Db().LastInsertRowId());
    EXPECT_FALSE(DeleteBitmapFromDB(0));
    EXPECT_FALSE(DeleteBitmapFromDB(partner));
    EXPECT_TRUE(DeleteBitmapFromDB(id));
    EXPECT_EQ(Covers(), QStringList{QString::number(second)});
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT TYPE_USER FROM SPLASHIMAGES WHERE ID = %1").arg(partner)),
              QStringList{QStringLiteral("0")});
}

TEST_F(CoverPicturesTest, TheEditorAndAlbumLoop)
{
    // New cover saved with 1: stored one tick after the editor closed.
    // The editor is driven as the user would: a picture, then a close button.
    TCoverLoop::ExecEditor = [](TImageEditorForm& e) {
        e.SetOriginalBitmap(Picture(30, 40, 0xFF0000FF), e.Index());
        e.CloseButtonsClick(1); // back, the picture kept
        return e.result();
    };
    int albums = 0;
    TCoverLoop::ExecAlbum = [&](TAlbumShield&) {
        ++albums;
        return 2;
    };
    {
        TCoverLoop loop;
        EXPECT_EQ(loop.EditShield(), 0);
        EXPECT_TRUE(Covers().isEmpty());
        EXPECT_TRUE(loop.IsStorePending());
        Clock.Advance(1);
        EXPECT_EQ(Covers().size(), 1);
    }

    // 11 from the editor stores at once and opens the album; the album's 1
    // opens the editor on a new cover, whose 8 closes the menu as well.
    int editors = 0;
    TCoverLoop::ExecEditor = [&](TImageEditorForm& e) {
        ++editors;
        if (editors == 1) {
            e.SetOriginalBitmap(Picture(50, 60, 0xFF00FF00), -1);
            e.OpenAlbum(); // Studio: the picture, then the album
            return e.result();
        }
        EXPECT_EQ(e.Index(), -1);
        e.CloseButtonsClick(2); // the logo
        return e.result();
    };
    TCoverLoop::ExecAlbum = [&](TAlbumShield&) {
        ++albums;
        EXPECT_EQ(Covers().size(), 2); // the album shows the cover stored before it
        return 1;
    };
    TCoverLoop loop;
    EXPECT_EQ(loop.EditShield(), 2);
    EXPECT_EQ(editors, 2);
    EXPECT_FALSE(loop.IsStorePending());
}
