/*
 * Tests the album model over the fixture's fresh user database. Each test puts rows into
 * SPLASHIMAGES with AddRow, builds a TAlbumModel over the user database for a source (the covers,
 * or one partner code) and fills a grid with LoadList before any list, pick or close is used. It
 * then drives taps, picks, deletes, undo and closing, and checks both the model's state and the
 * rows left in the table. The last test calls AddBitmapToDB and LoadSplashBitmapFromDB directly
 * and counts the sync-part files they leave.
 */
#include "AlbumFixture.h"
#include "pictures/album/AlbumModel.h"
#include "pictures/album/SplashImageStore.h"

#include <QBuffer>

using namespace qm;
using namespace qm::test;

namespace {

// The cell that listed pictures are reduced into: a 40x60 picture scales by 100/60 to 66.7x100,
// which the tests expect as 67x100.
const QSize kCell(100, 100);

// The IDs of one grid's list, in the model's order, so that a whole order can be compared at once.
std::vector<int> Ids(const TAlbumModel& album, TCurrentGrid grid)
{
    std::vector<int> ids;
    for (const TSplashImage& p : album.List(grid))
        ids.push_back(p.ID);
    return ids;
}

// An empty subclass, so that these tests get a suite name of their own over the fixture's setup
// and teardown.
class AlbumModelTest : public AlbumFixture {};

// The rows mix TYPE_USER values, code case, file names and a message row. Covers are expected to
// list the TYPE_USER 1 rows newest first and the "season" rows newest first. A partner's list is
// expected to hold the rows of its code in either case, oldest first, but not the .txt message row
// or the "abd123" row.
TEST_F(AlbumModelTest, ListsShowTheirRowsOnly)
{
    const int s1 = AddRow(0, "season", "qmifull1.png");
    const int p1 = AddRow(0, "abc123", "QMIfull1.png");
    const int u1 = AddRow(1, "");
    const int s2 = AddRow(0, "season", "qmifull2.png");
    AddRow(3, "def", "def1");
    const int p2 = AddRow(0, "ABC123", "qmilogo.png");
    AddRow(0, "abc123", "qmmtext.txt", {}, "a message"); // a message, not a picture
    AddRow(0, "abd123", "qmifull1.png");
    const int u2 = AddRow(1, "");
    AddRow(1, "", {}, "not a picture"); // left out

    // Each grid is loaded on its own; a list that was never loaded is empty.
    TAlbumModel covers(DM.UserDB(), TAlbumSource::Covers());
    covers.LoadList(cgPersonal, kCell);
    covers.LoadList(cgSeasonal, kCell);
    EXPECT_EQ(Ids(covers, cgPersonal), (std::vector<int>{u2, u1}));
    EXPECT_EQ(Ids(covers, cgSeasonal), (std::vector<int>{s2, s1}));
    EXPECT_EQ(covers.Mode(), asmPreview);

    // Pictures are reduced to fit the cell, proportions kept.
    EXPECT_EQ(covers.List(cgPersonal).front().Bitmap.size(), QSize(67, 100));

    TAlbumModel partner(DM.UserDB(), TAlbumSource::Partner("abc123"));
    partner.LoadList(cgPersonal, kCell);
    EXPECT_EQ(Ids(partner, cgPersonal), (std::vector<int>{p1, p2}));
    EXPECT_EQ(partner.Mode(), asmRestricted);
}

// The rows here include one whose code is x" itself. A code that was spliced into the SQL, or used
// as a LIKE pattern ("%", "abc1__"), would match a row, so every list must stay empty.
TEST_F(AlbumModelTest, PartnerCodesAreValuesNeverSql)
{
    AddRow(0, "abc123", "QMIfull1.png");
    AddRow(0, "zzz999", "QMIfull1.png");
    AddRow(0, "x\"", "QMIfull1.png");
    for (const QString& code : {QString("x\" OR 1=1 --"), QString("%"), QString("abc1__"), QString("x\") OR (1=1")}) {
        SCOPED_TRACE(code.toStdString());
        TAlbumModel partner(DM.UserDB(), TAlbumSource::Partner(code));
        partner.LoadList(cgPersonal, kCell);
        EXPECT_TRUE(partner.List(cgPersonal).empty());
    }
}

// The steps run in order on one model, so each starts from the state the step before left. -1
// means no remembered picture. Before ToggleSelectFaces a tap moves the single pick; after it,
// picks add up. Tapping a picked row undoes it, and PickAll on a picked row unpicks everything.
TEST_F(AlbumModelTest, PicksAndTheRememberedPicture)
{
    const int a = AddRow(1, ""), b = AddRow(1, ""), c = AddRow(1, "");
    TAlbumModel album(DM.UserDB(), TAlbumSource::Covers());
    album.LoadList(cgPersonal, kCell); // c, b, a
    ASSERT_EQ(Ids(album, cgPersonal), (std::vector<int>{c, b, a}));

    struct TStep {
        const char* What;
        std::function<void()> Do;
        int Count;
        TAlbumShieldMode Mode;
        int Remembered;
    } steps[] = {
        {"pick b", [&] { album.Tap(cgPersonal, 1); }, 1, asmOptions, b},
        {"single pick moves to a", [&] { album.Tap(cgPersonal, 2); }, 1, asmOptions, a},
        {"tapping the picked one unpicks it", [&] { album.Tap(cgPersonal, 2); }, 0, asmPreview, -1},
        {"several at once", [&] { album.ToggleSelectFaces(); }, 0, asmPreview, -1},
        {"pick c", [&] { album.Tap(cgPersonal, 0); }, 1, asmOptions, c},
        {"pick a, c stays remembered", [&] { album.Tap(cgPersonal, 2); }, 2, asmOptions, c},
        {"pick b", [&] { album.Tap(cgPersonal, 1); }, 3, asmOptions, c},
        {"unpick c: a still picked one", [&] { album.Tap(cgPersonal, 0); }, 2, asmOptions, b},
        {"unpick a: b stays", [&] { album.Tap(cgPersonal, 2); }, 1, asmOptions, b},
        {"pick all by a picked row unpicks all", [&] { album.PickAll(1); }, 0, asmPreview, -1},
        {"pick all again picks all", [&] { album.PickAll(1); }, 3, asmOptions, c},
        {"several at once off unpicks", [&] { album.ToggleSelectFaces(); }, 0, asmPreview, -1},
        {"a tap outside the list does nothing", [&] { EXPECT_FALSE(album.Tap(cgPersonal, 3)); }, 0, asmPreview, -1},
    };
    // SCOPED_TRACE names the step whose expectations failed.
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.What);
        s.Do();
        EXPECT_EQ(album.PickCount(cgPersonal), s.Count);
        EXPECT_EQ(album.Mode(), s.Mode);
        EXPECT_EQ(album.FirstCheckedImageID(), s.Remembered);
    }
}

// A partner album keeps its restricted mode throughout: its own grid takes no pick, but a seasonal
// one does. DeletePicked removes no row, and closing forward gives 11 with the picture at its
// stored 40x60, not the cell size.
TEST_F(AlbumModelTest, RestrictedStaysRestricted)
{
    AddRow(0, "abc123", "QMIfull1.png");
    const int s = AddRow(0, "season", "qmifull1.png");
    TAlbumModel album(DM.UserDB(), TAlbumSource::Partner("ABC123"));
    album.LoadList(cgPersonal, kCell);
    album.LoadList(cgSeasonal, kCell);
    ASSERT_EQ(album.List(cgPersonal).size(), 1u);
    EXPECT_FALSE(album.Tap(cgPersonal, 0)); // its own pictures cannot be picked
    EXPECT_TRUE(album.Tap(cgSeasonal, 0));
    EXPECT_EQ(album.Mode(), asmRestricted);
    EXPECT_EQ(album.FirstCheckedImageID(), s);
    EXPECT_EQ(album.DeletePicked(), 0);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM SPLASHIMAGES"), QStringList{"2"});
    EXPECT_TRUE(album.RequestClose(1));
    EXPECT_EQ(album.ModalResult(), 11);
    EXPECT_EQ(album.ResultBitmap().size(), QSize(40, 60)); // full size
}

// A 300x200 JPEG would not survive being re-encoded byte for byte, so comparing hex(IMG) shows the
// undo writes back the stored bytes and not the listed bitmap.
TEST_F(AlbumModelTest, DeleteHoldsTheLastForAnUndoThatGivesTheStoredRowBack)
{
    // A stored picture that is not a plain PNG of the cell: its bytes must
    // come back as they were, with every column.
    const QByteArray jpeg = [] {
        QImage img(300, 200, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "JPG", 90);
        return bytes;
    }();
    const int a = AddRow(1, "");
    const int b = AddRow(1, "", "QMImine.png", jpeg, "kept message");
    const int c = AddRow(1, "");
    // Every column, with IMG as hex, ordered by ID, so whole rows compare as strings.
    const QString all = "SELECT ID, hex(IMG), TYPE_USER, CODE, NAMEDATE, MESSAGE, UNICKID, LASTUPDATED FROM SPLASHIMAGES "
                        "ORDER BY ID";
    const QStringList before = Rows(all);

    TAlbumModel album(DM.UserDB(), TAlbumSource::Covers());
    album.LoadList(cgPersonal, kCell); // c, b, a
    album.ToggleSelectFaces();
    // In several-at-once mode, indices 0 and 1 are c and b; both are deleted, and only b, the
    // last, is held for undo.
    album.Tap(cgPersonal, 0);
    album.Tap(cgPersonal, 1);
    EXPECT_EQ(album.FirstCheckedImageID(), c);
    EXPECT_EQ(album.DeletePicked(), 0);
    EXPECT_EQ(Ids(album, cgPersonal), (std::vector<int>{a}));
    EXPECT_EQ(album.PickCount(cgPersonal), 0);
    EXPECT_EQ(album.FirstCheckedImageID(), -1);
    EXPECT_EQ(Rows("SELECT ID FROM SPLASHIMAGES"), QStringList{QString::number(a)});
    ASSERT_TRUE(album.HasUndo()); // only the last deleted: b

    EXPECT_EQ(album.Undo(), TAlbumModel::TUndoResult::urRestored);
    EXPECT_FALSE(album.HasUndo());
    // The list is read again from the table to show the restored row.
    album.LoadList(cgPersonal, kCell);
    EXPECT_EQ(Ids(album, cgPersonal), (std::vector<int>{b, a}));
    QStringList expected = before;
    // before is ordered by ID (a, b, c), so index 2 is c.
    expected.removeAt(2); // c is gone for good
    EXPECT_EQ(Rows(all), expected);
    EXPECT_EQ(album.Undo(), TAlbumModel::TUndoResult::urNothing);
}

// The trigger aborts the delete of a only. DeletePicked is expected to return 1 here, against 0
// when every delete went through. The row that stayed is listed again, unpicked, and b can still
// be brought back.
TEST_F(AlbumModelTest, AFailedDeleteKeepsThePicture)
{
    const int a = AddRow(1, ""), b = AddRow(1, "");
    DM.UserDB().Exec(QString("CREATE TRIGGER keep BEFORE DELETE ON SPLASHIMAGES WHEN OLD.ID = %1 "
                             "BEGIN SELECT RAISE(ABORT, 'kept'); END")
                         .arg(a));
    TAlbumModel album(DM.UserDB(), TAlbumSource::Covers());
    album.LoadList(cgPersonal, kCell); // b, a
    album.ToggleSelectFaces();
    album.Tap(cgPersonal, 0);
    album.Tap(cgPersonal, 1);
    EXPECT_EQ(album.DeletePicked(), 1);
    EXPECT_EQ(Ids(album, cgPersonal), (std::vector<int>{a}));
    EXPECT_FALSE(album.List(cgPersonal).front().Selected);
    EXPECT_EQ(Rows("SELECT ID FROM SPLASHIMAGES"), QStringList{QString::number(a)});
    EXPECT_EQ(album.Undo(), TAlbumModel::TUndoResult::urRestored); // b comes back
    EXPECT_EQ(Rows("SELECT ID FROM SPLASHIMAGES ORDER BY ID"), (QStringList{QString::number(a), QString::number(b)}));
}

// Each case gets a new model over the same two rows. Tag 1 closes forward and tag 2 closes back.
// Only forward with a pick whose row still exists gives 11 and a bitmap; back with a pick gives 8,
// and forward otherwise gives 1.
TEST_F(AlbumModelTest, ClosingResults)
{
    const int a = AddRow(1, "");
    AddRow(1, "");
    struct TCase {
        const char* What;
        std::function<void(TAlbumModel&)> Prepare;
        int Tag;
        int Result;
        bool HasBitmap;
    } cases[] = {
        {"forward without a pick", [](TAlbumModel&) {}, 1, 1, false},
        {"forward with a pick", [](TAlbumModel& m) { m.Tap(cgPersonal, 1); }, 1, 11, true},
        {"back with a pick", [](TAlbumModel& m) { m.Tap(cgPersonal, 1); }, 2, 8, false},
        {"forward with a pick whose row is gone",
         [&](TAlbumModel& m) {
             m.Tap(cgPersonal, 1);
             // The picked row (index 1, the older row a) is deleted behind the model's back after
             // loading.
             DM.UserDB().Exec("DELETE FROM SPLASHIMAGES WHERE ID = :ID", {{"ID", a}});
         },
         1, 1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TAlbumModel album(DM.UserDB(), TAlbumSource::Covers());
        album.LoadList(cgPersonal, kCell);
        c.Prepare(album);
        EXPECT_TRUE(album.RequestClose(c.Tag));
        EXPECT_EQ(album.ModalResult(), c.Result);
        EXPECT_EQ(!album.ResultBitmap().isNull(), c.HasBitmap);
    }
}

// The callback runs as each row loads. At the second row a tap is made and a close is asked for;
// the close is refused while loading, but it stops the load after that picture and is remembered.
// FinishLoading then completes the close with 11.
TEST_F(AlbumModelTest, ClosingWhileLoadingStopsAfterTheCurrentPicture)
{
    for (int i = 0; i < 5; ++i)
        AddRow(1, "");
    TAlbumModel album(DM.UserDB(), TAlbumSource::Covers());
    int rows = 0;
    album.LoadList(cgPersonal, kCell, [&] {
        if (++rows == 2) {
            album.Tap(cgPersonal, 0);
            EXPECT_FALSE(album.RequestClose(1)); // kept while loading
        }
    });
    EXPECT_EQ(album.List(cgPersonal).size(), 2u);
    EXPECT_TRUE(album.WantToClose());
    EXPECT_TRUE(album.FinishLoading());
    EXPECT_EQ(album.ModalResult(), 11);
}

// The expected row holds TYPE_USER 1, empty CODE, NAMEDATE and MESSAGE, a 32-character UNICKID and
// a LASTUPDATED above 44000. The picture reads back at its full size, and one sync part is added.
TEST_F(AlbumModelTest, AddBitmapToDBWritesACoverAndASyncPart)
{
    QImage cover(571, 857, QImage::Format_ARGB32);
    cover.fill(Qt::yellow);
    const int parts = SyncParts();
    const int id = AddBitmapToDB(cover);
    ASSERT_GT(id, 0);
    const QStringList row = Rows(QString("SELECT TYPE_USER, CODE, NAMEDATE, MESSAGE, length(UNICKID), LASTUPDATED > 44000 "
                                         "FROM SPLASHIMAGES WHERE ID = %1").arg(id));
    EXPECT_EQ(row, QStringList{"1||||32|1"});
    EXPECT_EQ(LoadSplashBitmapFromDB(DM.UserDB(), id).size(), QSize(571, 857));
    EXPECT_EQ(SyncParts(), parts + 1);
    // Other kinds write no sync part; an empty bitmap writes nothing.
    EXPECT_GT(AddBitmapToDB(cover, 0, kSeasonCode), 0);
    EXPECT_EQ(AddBitmapToDB(QImage()), -1);
    EXPECT_EQ(SyncParts(), parts + 1);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM SPLASHIMAGES"), QStringList{"2"});
}

} // namespace
