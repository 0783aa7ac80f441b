// Changes of the two face lists against a real user.s3db.
#include "FacesFixture.h"
#include "SqlRows.h"
#include "pictures/faces/FacesPageModel.h"

using namespace qm;

namespace {
// Builds a page model over the fixture's library with a sync-write callback that counts its calls
// in SyncWrites and reports success.
class FacesPageModelTest : public test::FacesFixture {
protected:
    void SetUp() override
    {
        test::FacesFixture::SetUp();
        Page = std::make_unique<TFacesPageModel>(Model::LibraryManager(), [this] {
            ++SyncWrites;
            return true;
        });
    }
    void TearDown() override
    {
        // The page goes before the fixture frees the library it was built over.
        Page.reset();
        test::FacesFixture::TearDown();
    }
    TLibraryManager& Library() { return Model::LibraryManager(); }
    TImageObject* Familiar(int index) { return Library().GetPersonalByIndex(index); }
    void Pick(TCurrentAddTabMode mode, TImageObject* face)
    {
        TFaceGridModel& grid = Page->Grid(mode);
        // The cell comes from the face's current index in that mode's list, so Pick follows the
        // face, not a fixed cell.
        const QPoint cell = grid.CellOfIndex(IndexOf(mode, face));
        grid.SetSelected(cell.x(), cell.y(), true);
    }
    int IndexOf(TCurrentAddTabMode mode, const TImageObject* face)
    {
        const TImageList& list = Page->List(mode);
        // Matches by pointer; gives -1 when the face is not in the list.
        for (int i = 0; i < int(list.size()); ++i)
            if (list[size_t(i)].get() == face)
                return i;
        return -1;
    }
    std::unique_ptr<TFacesPageModel> Page;
    int SyncWrites = 0;
};
} // namespace

TEST_F(FacesPageModelTest, DragToBinThenRestoreMakesANewRowOfTheSameFace)
{
    // Three LookALikes share one tag and name, so the restored row can be checked to carry both.
    const std::vector<int> ids = InsertFaces(1, 3, QStringLiteral("WM--"), QStringLiteral("Ann"));
    Load();
    Page->RefillBoth();
    TImageObject* face = Library().GetCommunityByIndex(1);
    ASSERT_EQ(face->ID(), ids[1]);
    // The stored bytes are kept so the restored picture can be compared after decoding.
    const QByteArray picture = DM.UserDB().QueryValue(QStringLiteral("SELECT IMG FROM USERIMAGE WHERE ID = :ID"),
                                                      {{QStringLiteral("ID"), ids[1]}}).toByteArray();

    // The delete removes both the row and the library entry, and makes one restore possible.
    ASSERT_TRUE(Page->DeleteFace(face));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE IMGTYPE = 1")), 2);
    EXPECT_EQ(Library().GetCommunityCount(), 2);
    ASSERT_TRUE(Page->CanRestore());

    // Restore inserts a new row and does not revive the old one. The new ID is above every
    // inserted ID and the UNICKID is new, while type, tag and name match.
    ASSERT_TRUE(Page->Restore());
    EXPECT_FALSE(Page->CanRestore());
    EXPECT_FALSE(Page->Restore()); // one restore only
    const int newId = Library().GetCommunityByIndex(2)->ID();
    EXPECT_GT(newId, ids[2]);
    // Each row comes back as one string with fields joined by '|'.
    const QStringList row = test::Rows(DM.UserDB(), QStringLiteral("SELECT IMGTYPE, ImageTag, ANAME, UNICKID FROM USERIMAGE WHERE ID = %1").arg(newId));
    ASSERT_EQ(row.size(), 1);
    const QStringList values = row.first().split(QLatin1Char('|'));
    EXPECT_EQ(values[0], QStringLiteral("1"));
    EXPECT_EQ(values[1], QStringLiteral("WM--"));
    EXPECT_EQ(values[2], QStringLiteral("Ann"));
    EXPECT_NE(values[3], QStringLiteral("U1")); // a new row identity
    EXPECT_FALSE(values[3].isEmpty());
    // the picture comes back as it was (decoded the same)
    QImage before, after;
    before.loadFromData(picture);
    after.loadFromData(DM.UserDB().QueryValue(QStringLiteral("SELECT IMG FROM USERIMAGE WHERE ID = :ID"),
                                              {{QStringLiteral("ID"), newId}}).toByteArray());
    EXPECT_EQ(before.convertToFormat(QImage::Format_RGB32), after.convertToFormat(QImage::Format_RGB32));
    // shown first, right of the add cell
    EXPECT_EQ(Page->Grid(catCommunity).FaceAt(1, 0)->ID(), newId);
    // Neither the delete nor the restore of a LookALikes face calls the sync callback.
    EXPECT_EQ(SyncWrites, 0);
}

TEST_F(FacesPageModelTest, DeletingPickedFacesLeavesTheLowestColumnToRestore)
{
    InsertFaces(0, 7);
    Load();
    Page->RefillBoth();
    TFaceGridModel& grid = Page->Grid(catPersonal);
    // row 1: columns 1, 2, 3 hold indexes 2, 1, 0; pick 2, 3, 1
    TImageObject* inColumn1 = grid.FaceAt(1, 1);
    const QString unick = inColumn1->UnickID();
    // Picked in the order 2, 3, 1. The restore still brings back column 1's face, the lowest
    // column, whatever the order of picking.
    for (int column : {2, 3, 1})
        grid.SetSelected(column, 1, true);
    // Seven rows minus three leaves four, and the picks are cleared.
    EXPECT_EQ(Page->DeleteSelected(catPersonal), 3);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), 4);
    EXPECT_EQ(grid.SelectedCount(), 0);
    ASSERT_TRUE(Page->Restore());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), 5);
    // the restored face is column 1's (its picture and name), under a new identity
    EXPECT_EQ(Library().GetPersonalByIndex(4), inColumn1);
    EXPECT_EQ(Page->LastDeleted(), nullptr);
    EXPECT_NE(Library().GetPersonalByIndex(4)->UnickID(), unick);
}

TEST_F(FacesPageModelTest, APickStaysWithItsFaceWhenAnotherFaceIsAdded)
{
    const std::vector<int> ids = InsertFaces(0, 5);
    Load();
    Page->RefillBoth();
    TImageObject* picked = Familiar(2);
    Pick(catPersonal, picked);
    // another face is added through the editor
    TImageObjectPtr added = TFacesPageModel::NewFace(catPersonal);
    added->LoadFromBitmap(QImage(300, 200, QImage::Format_RGB32));
    ASSERT_TRUE(added->StoreToDB(false));
    Page->PersonalImageAddFinish(added);
    EXPECT_EQ(SyncWrites, 1);
    // Only ids[2] goes: five rows, plus the added one, minus one leaves five, and the added face
    // stays stored.
    EXPECT_EQ(Page->DeleteSelected(catPersonal), 1);
    // only the picked face went; the one now in its old cell stayed
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE ID = :ID"), ids[2]).toInt(), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), 5);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE ID = :ID"), added->ID()).toInt(), 1);
}

TEST_F(FacesPageModelTest, AFailedDeleteChangesNothingAndSaysSo)
{
    InsertFaces(0, 4);
    Load();
    Page->RefillBoth();
    FailDeletes();
    TImageObject* face = Familiar(1);
    const QPoint cell = Page->Grid(catPersonal).CellOfIndex(1);
    // A failed delete sets LastError and makes no restore possible. The face stays in the library
    // and in its cell.
    EXPECT_FALSE(Page->DeleteFace(face));
    EXPECT_FALSE(Page->LastError().isEmpty());
    EXPECT_FALSE(Page->CanRestore()); // nothing was deleted, nothing to restore
    EXPECT_EQ(Library().GetPersonalCount(), 4);
    EXPECT_EQ(Page->Grid(catPersonal).FaceAt(cell.x(), cell.y()), face);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), 4);

    Pick(catPersonal, face);
    // DeleteSelected reports 0 and keeps the pick, and DeleteAll reports failure as well.
    EXPECT_EQ(Page->DeleteSelected(catPersonal), 0);
    EXPECT_FALSE(Page->LastError().isEmpty());
    EXPECT_TRUE(Page->Grid(catPersonal).IsPicked(face)); // still picked, still there
    EXPECT_FALSE(Page->DeleteAll(catPersonal));
    EXPECT_EQ(Library().GetPersonalCount(), 4);
}

TEST_F(FacesPageModelTest, MoveKeepsTheFaceAndFlipsItsKind)
{
    const std::vector<int> ids = InsertFaces(0, 3, QStringLiteral("HF-Y"), QStringLiteral("Bea"));
    Load();
    Page->RefillBoth();
    TImageObject* face = Familiar(0);
    const QByteArray picture = Value(QStringLiteral("SELECT IMG FROM USERIMAGE WHERE ID = :ID"), ids[0]).toByteArray();
    const double before = Value(QStringLiteral("SELECT DATECREATED FROM USERIMAGE WHERE ID = :ID"), ids[0]).toDouble();
    // The move updates the row in place. IMGTYPE becomes 1 and DATECREATED grows, while tag, name
    // and decoded picture stay.
    ASSERT_TRUE(Page->MoveToOtherList(face));
    EXPECT_EQ(Value(QStringLiteral("SELECT IMGTYPE FROM USERIMAGE WHERE ID = :ID"), ids[0]).toInt(), 1);
    EXPECT_GT(Value(QStringLiteral("SELECT DATECREATED FROM USERIMAGE WHERE ID = :ID"), ids[0]).toDouble(), before);
    EXPECT_EQ(Value(QStringLiteral("SELECT ImageTag FROM USERIMAGE WHERE ID = :ID"), ids[0]).toString(), QStringLiteral("HF-Y"));
    EXPECT_EQ(Value(QStringLiteral("SELECT ANAME FROM USERIMAGE WHERE ID = :ID"), ids[0]).toString(), QStringLiteral("Bea"));
    QImage a, b;
    a.loadFromData(picture);
    b.loadFromData(Value(QStringLiteral("SELECT IMG FROM USERIMAGE WHERE ID = :ID"), ids[0]).toByteArray());
    EXPECT_EQ(a.convertToFormat(QImage::Format_RGB32), b.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(Library().GetPersonalCount(), 2);
    EXPECT_EQ(Page->Grid(catCommunity).FaceAt(1, 0), face); // right of the other grid's add cell
    // After the move AType is iotCustom; the failed-move test shows a Familiar face starts as
    // iotUser.
    EXPECT_EQ(face->AType(), iotCustom);
    EXPECT_EQ(SyncWrites, 0);
}

TEST_F(FacesPageModelTest, AFailedMoveOrTagChangeLeavesTheFaceAsItWas)
{
    InsertFaces(0, 2, QStringLiteral("W---"), QStringLiteral("Cy"));
    Load();
    Page->RefillBoth();
    TImageObject* face = Familiar(1);
    // Every update now aborts, so both the move and the tag change fail in the database.
    DM.UserDB().Exec(QStringLiteral("CREATE TRIGGER NO_UPDATE BEFORE UPDATE ON USERIMAGE "
                                    "BEGIN SELECT RAISE(ABORT, 'updates are switched off'); END"));
    EXPECT_FALSE(Page->MoveToOtherList(face));
    // The face in memory is left as it was: still iotUser and still in Familiar, with its old tag
    // and name.
    EXPECT_EQ(face->AType(), iotUser);
    EXPECT_EQ(Library().GetPersonalCount(), 2);
    EXPECT_EQ(Library().GetCommunityCount(), 0);
    EXPECT_FALSE(Page->SetTagAndName(face, QStringLiteral("BM--"), QStringLiteral("Dee")));
    EXPECT_EQ(face->ImageTag(), QStringLiteral("W---"));
    EXPECT_EQ(face->AName(), QStringLiteral("Cy"));
    EXPECT_FALSE(Page->LastError().isEmpty());
}

TEST_F(FacesPageModelTest, DeleteAllEmptiesOneListOnlyAndKeepsTheRestore)
{
    InsertFaces(0, 3);
    InsertFaces(1, 2);
    Load();
    Page->RefillBoth();
    ASSERT_TRUE(Page->DeleteFace(Familiar(0)));
    // Only the Familiar rows go; the two LookALikes stay.
    ASSERT_TRUE(Page->DeleteAll(catPersonal));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE IMGTYPE = 0")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE IMGTYPE = 1")), 2);
    EXPECT_EQ(Library().GetPersonalCount(), 0);
    EXPECT_EQ(Library().GetCommunityCount(), 2);
    // the face deleted before the delete-all can still come back
    ASSERT_TRUE(Page->Restore());
    EXPECT_EQ(Library().GetPersonalCount(), 1);
}

TEST_F(FacesPageModelTest, FilterKeepsMatchingFacesAndClears)
{
    InsertFaces(0, 2, QStringLiteral("WMEN"), QStringLiteral("Eve"));
    InsertFaces(0, 3, QStringLiteral("BFTY"));
    Load();
    Page->RefillBoth();
    // 'W---' keeps the two WMEN faces and drops the three BFTY ones. The name filter 'eve' matches
    // 'Eve' in spite of the case.
    ASSERT_TRUE(Page->ApplyFilter(QStringLiteral("W---"), QString()));
    EXPECT_EQ(Library().GetPersonalCount(), 2);
    ASSERT_TRUE(Page->ApplyFilter(QString(), QStringLiteral("eve")));
    EXPECT_EQ(Library().GetPersonalCount(), 2);
    // Clearing brings back all five faces. A second clear, with no filter set, reports false.
    ASSERT_TRUE(Page->ClearFilter());
    EXPECT_EQ(Library().GetPersonalCount(), 5);
    EXPECT_FALSE(Page->ClearFilter());
}
