/*
 * Drives TLibraryManager against the fixture's databases. Rows go into the user image table
 * through InsertUserImage, and one of the Load calls fills the main, personal and community lists,
 * which the asserts read back by index. The session pools are filled with RefillSession and
 * RefillUserSession only after a load. Later loads, filtered loads and deletes must keep those
 * pools pointing at live pictures. Used flags are checked in three places at once: on the picture
 * objects, in the manager's counters and in the IDENTIMAGE and USERIMAGE tables.
 */
#include "LibraryFixture.h"
#include "challenge/library/LibraryManager.h"

#include <QRandomGenerator>

using namespace qm;

class LibraryManagerTest : public test::LibraryFixture {
protected:
    // All tests go through the manager that Model returns, not through an instance of their own.
    TLibraryManager& Lib() { return Model::LibraryManager(); }
};

TEST_F(LibraryManagerTest, LoadsEveryKindInItsListAndOrder)
{
    // Marks library pictures 2 and 4 used and tagged straight in the table, so the load must carry
    // USED and ImageTag into the objects. These two rows are also two of the three community-used
    // pictures counted at the end.
    DM.LibDB().Exec(QStringLiteral("UPDATE IDENTIMAGE SET USED = 1, ImageTag = 'WMEN' WHERE ID IN (2, 4)"));
    // Kind 0 goes to the personal list and kind 1 to the community list. The second argument is
    // the date, so early (100) must come before late (300) even though it is inserted second.
    const int late = InsertUserImage(0, 300);
    const int early = InsertUserImage(0, 100, {}, {}, true);
    const int same1 = InsertUserImage(1, 200);
    const int same2 = InsertUserImage(1, 200, {}, {}, true);
    InsertUserImage(2, 50); // an unknown kind is in no list

    Lib().LoadAllFromDB();
    // Six library pictures are expected, ordered so that index 1 holds ID 2.
    ASSERT_EQ(Lib().GetMainCount(), 6);
    EXPECT_EQ(Lib().GetMainByIndex(1)->ID(), 2);
    EXPECT_TRUE(Lib().GetMainByIndex(1)->Used());
    EXPECT_EQ(Lib().GetMainByIndex(1)->ImageTag(), QStringLiteral("WMEN"));
    EXPECT_EQ(Lib().GetMainByIndex(0)->AType(), iotMain);
    // Library pictures get the fixed creation date, not one read from a row.
    EXPECT_DOUBLE_EQ(Lib().GetMainByIndex(0)->DateCreated(), TImageObject::FixedDateCreated);
    ASSERT_EQ(Lib().GetPersonalCount(), 2);
    EXPECT_EQ(Lib().GetPersonalByIndex(0)->ID(), early);
    EXPECT_EQ(Lib().GetPersonalByIndex(1)->ID(), late);
    EXPECT_EQ(Lib().GetPersonalByIndex(0)->AType(), iotUser);
    ASSERT_EQ(Lib().GetCommunityCount(), 2);
    EXPECT_EQ(Lib().GetCommunityByIndex(0)->ID(), same1); // same date: by ID
    EXPECT_EQ(Lib().GetCommunityByIndex(1)->ID(), same2);
    EXPECT_EQ(Lib().GetCommunityByIndex(1)->AType(), iotCustom);
    // Three is library IDs 2 and 4 plus same2: main and community marks share this counter, and
    // personal marks have their own.
    EXPECT_EQ(Lib().CommunityUsedCount(), 3); // two library pictures, one look-alike
    EXPECT_EQ(Lib().PersonalUsedCount(), 1);
}

// Loading again must recount from the tables; if the counters were added to instead, the three
// extra rounds would leave each at 4 rather than 1.
TEST_F(LibraryManagerTest, CountersAreRecountedOnEveryLoad)
{
    InsertUserImage(0, 1, {}, {}, true);
    InsertUserImage(1, 2, {}, {}, true);
    Lib().LoadAllFromDB();
    for (int i = 0; i < 3; ++i) {
        Lib().LoadMainFromDB();
        Lib().LoadPersonalAndCommunityFromDB();
    }
    EXPECT_EQ(Lib().PersonalUsedCount(), 1);
    EXPECT_EQ(Lib().CommunityUsedCount(), 1);
}

TEST_F(LibraryManagerTest, IndexBoundsAreZeroToCountExclusive)
{
    InsertUserImage(0, 1);
    InsertUserImage(1, 2);
    Lib().LoadAllFromDB();
    // The pools are filled so that the two session lists have entries to probe as well.
    Lib().RefillSession();
    Lib().RefillUserSession();
    const struct {
        int count;
        std::function<TImageObject*(int)> get;
    } lists[] = {
        {Lib().GetMainCount(), [&](int i) { return Lib().GetMainByIndex(i); }},
        {Lib().GetPersonalCount(), [&](int i) { return Lib().GetPersonalByIndex(i); }},
        {Lib().GetCommunityCount(), [&](int i) { return Lib().GetCommunityByIndex(i); }},
        {Lib().GetSessionCount(), [&](int i) { return Lib().GetSessionByIndex(i); }},
        {Lib().GetUserSessionCount(), [&](int i) { return Lib().GetUserSessionByIndex(i); }},
        {Lib().GetEmptyCount(), [&](int i) { return Lib().GetEmptyByIndex(i); }},
        {Lib().GetForImportCount(), [&](int i) { return Lib().GetForImportByIndex(i); }},
    };
    // For each list, -1 and count must give null rather than an out-of-range read, and count - 1
    // must give a picture; an empty list is checked only for the nulls.
    for (const auto& l : lists) {
        EXPECT_EQ(l.get(-1), nullptr);
        EXPECT_EQ(l.get(l.count), nullptr);
        if (l.count > 0) {
            EXPECT_NE(l.get(l.count - 1), nullptr);
        }
    }
}

TEST_F(LibraryManagerTest, NameAndTagFilters)
{
    InsertUserImage(0, 1, QStringLiteral("WMA"), QStringLiteral("anna"));
    InsertUserImage(0, 2, QStringLiteral("WMAN"), QStringLiteral("ANNA"));
    InsertUserImage(1, 3, QStringLiteral(""), QStringLiteral(""));
    InsertUserImage(1, 4, QStringLiteral("BFSY"), QStringLiteral("Bob"));

    // The name filter ignores case: anna and ANNA both match Anna, while the community names
    // (empty and Bob) do not.
    Lib().LoadPersonalAndCommunityFromDB(QString(), QStringLiteral("Anna"));
    EXPECT_EQ(Lib().GetPersonalCount(), 2);
    EXPECT_EQ(Lib().GetCommunityCount(), 0);

    // W--Y keeps WMA, whose missing fourth letter is not compared, and drops WMAN, whose N is not
    // Y; the community tags fail on the first letter.
    Lib().LoadPersonalAndCommunityFromDB(QStringLiteral("W--Y"), QString());
    ASSERT_EQ(Lib().GetPersonalCount(), 1); // the three-letter tag
    EXPECT_EQ(Lib().GetPersonalByIndex(0)->ImageTag(), QStringLiteral("WMA"));
    EXPECT_EQ(Lib().GetCommunityCount(), 0);

    // Filters of only dashes, of either length, and the empty filter let all four rows through.
    for (const char* open : {"---", "----", ""}) {
        Lib().LoadPersonalAndCommunityFromDB(QString::fromLatin1(open), QString());
        EXPECT_EQ(Lib().GetPersonalCount() + Lib().GetCommunityCount(), 4) << open;
    }

    // -F-- keeps only BFSY among the community rows; the empty tag fails because the position is
    // set. An all-dash filter counts as no filter.
    Lib().SetCurrentTagFilter(QStringLiteral("-F--"));
    EXPECT_TRUE(Lib().HasFilter());
    Lib().ReloadWithCurrentFilter();
    EXPECT_EQ(Lib().GetCommunityCount(), 1);
    Lib().SetCurrentTagFilter(QStringLiteral("----"));
    EXPECT_FALSE(Lib().HasFilter());
}

TEST_F(LibraryManagerTest, BitmapsGoToThePictureOfTheirRow)
{
    InsertUserImage(0, 1, QStringLiteral("WMAN"), {}, false, Qt::red);
    InsertUserImage(0, 2, QStringLiteral("BFSN"), {}, false, Qt::green);
    InsertUserImage(0, 3, QStringLiteral("WFEN"), {}, false, Qt::blue);
    InsertUserImage(1, 4, QStringLiteral("AMTN"), {}, false, Qt::yellow);
    // a filtered list holds the 1st and 3rd row only
    Lib().LoadPersonalAndCommunityFromDB(QStringLiteral("W---"), QString());
    ASSERT_EQ(Lib().GetPersonalCount(), 2);
    // Images are loaded after the filtered list, so each bitmap must be matched to its picture by
    // row and not by position: list index 1 is the third row (blue), not the second (green).
    Lib().LoadPersonalAndCommunityImagesFromDB();
    EXPECT_EQ(QColor(Lib().GetPersonalByIndex(0)->Image().pixel(3, 3)), QColor(Qt::red));
    EXPECT_EQ(QColor(Lib().GetPersonalByIndex(1)->Image().pixel(3, 3)), QColor(Qt::blue));
}

TEST_F(LibraryManagerTest, PoolsFollowReloadsAndDeletes)
{
    const int f1 = InsertUserImage(0, 1), f2 = InsertUserImage(0, 2);
    const int l1 = InsertUserImage(1, 3);
    Lib().LoadAllFromDB();
    Lib().RefillSession();
    Lib().RefillUserSession();
    // Seven is the six library pictures plus the one community picture; the user pool holds the
    // two personal pictures.
    ASSERT_EQ(Lib().GetSessionCount(), 7);
    ASSERT_EQ(Lib().GetUserSessionCount(), 2);
    const TImageObject* before = Lib().GetUserSessionByIndex(0);

    // a reload makes new pictures; the pools point at them, by kind and ID
    Lib().LoadAllFromDB();
    ASSERT_EQ(Lib().GetUserSessionCount(), 2);
    // The reload replaced the objects, so the pool entry is a new pointer, found again by kind and
    // ID and equal to the new personal picture.
    EXPECT_NE(Lib().GetUserSessionByIndex(0), before);
    EXPECT_EQ(Lib().GetUserSessionByIndex(0), Lib().GetPersonalByIndex(0));
    // The community picture sits after the six library ones in the session pool.
    EXPECT_EQ(Lib().GetSessionByIndex(6), Lib().GetCommunityByIndex(0));

    // a filtered reload drops the pool entries whose picture is gone
    Lib().LoadPersonalAndCommunityFromDB(QString(), QStringLiteral("nobody"));
    // The name nobody empties both user lists, so the user pool loses both entries and the session
    // pool loses the community one, leaving 6.
    EXPECT_EQ(Lib().GetUserSessionCount(), 0);
    EXPECT_EQ(Lib().GetSessionCount(), 6);
    Lib().LoadAllFromDB();

    // a picture taken from a pool stays alive after every reload
    Lib().RefillSession();
    Lib().RefillUserSession();
    // held is taken out of the pool and kept by the test; the reload must not free it, so its ID
    // still reads f1.
    TImageObjectPtr held = Lib().TakeFromUserSession(0);
    Lib().LoadAllFromDB();
    EXPECT_EQ(held->ID(), f1);

    // deleting takes the picture out of its list and both pools
    Lib().RefillSession();
    Lib().RefillUserSession();
    // Index 1 is f2, since its date 2 sorts after f1's date 1.
    ASSERT_TRUE(Lib().DeletePicture(Lib().GetPersonalByIndex(1)));
    EXPECT_EQ(Lib().GetPersonalCount(), 1);
    for (int i = 0; i < Lib().GetUserSessionCount(); ++i)
        EXPECT_NE(Lib().GetUserSessionByIndex(i)->ID(), f2);
    ASSERT_TRUE(Lib().DeletePicture(Lib().GetCommunityByIndex(0)));
    for (int i = 0; i < Lib().GetSessionCount(); ++i)
        EXPECT_FALSE(Lib().GetSessionByIndex(i)->AType() == iotCustom && Lib().GetSessionByIndex(i)->ID() == l1);
    // Only f1 is left in the table: f2 and l1 were deleted there as well as in memory.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE")), 1);
}

TEST_F(LibraryManagerTest, UsedFlagsInMemoryAndTables)
{
    InsertUserImage(0, 1);
    InsertUserImage(1, 2);
    Lib().LoadAllFromDB();
    // Marking the same library picture twice must count once. The library mark and the community
    // mark share the community counter (2), and the personal mark has its own (1).
    Lib().MarkUsed(*Lib().GetMainByIndex(0));
    Lib().MarkUsed(*Lib().GetMainByIndex(0)); // counted once
    Lib().MarkUsed(*Lib().GetCommunityByIndex(0));
    Lib().MarkUsed(*Lib().GetPersonalByIndex(0));
    EXPECT_EQ(Lib().CommunityUsedCount(), 2);
    EXPECT_EQ(Lib().PersonalUsedCount(), 1);
    // Library marks go to IDENTIMAGE in the library database; personal and community marks go to
    // USERIMAGE.
    EXPECT_EQ(DM.LibDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE WHERE USED = 1")).toInt(), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE USED = 1")), 2);

    Lib().RefillSession();
    EXPECT_EQ(Lib().GetSessionCount(), 5); // 6 library + 1 look-alike, 2 used

    // Resetting the community clears library and community marks in memory and in the tables, but
    // leaves the personal row marked.
    Lib().ResetCommunityUsed();
    EXPECT_EQ(Lib().CommunityUsedCount(), 0);
    EXPECT_EQ(DM.LibDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE WHERE USED = 1")).toInt(), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE USED = 1")), 1); // the own face
    Lib().ResetPersonalUsed();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE USED = 1")), 0);
    EXPECT_FALSE(Lib().GetPersonalByIndex(0)->Used());
}

TEST_F(LibraryManagerTest, PlaceholdersStandInForMissingOwnFaces)
{
    Lib().LoadAllFromDB();
    Lib().RefillUserSession();
    EXPECT_EQ(Lib().GetUserSessionCount(), 0);
    // A fixed seed makes the placeholder choice the same on every run.
    QRandomGenerator rng(3);
    Lib().AddPlaceholdersToUserSession(2, rng);
    ASSERT_EQ(Lib().GetEmptyCount(), 4);
    ASSERT_EQ(Lib().GetUserSessionCount(), 2);
    EXPECT_EQ(Lib().GetUserSessionByIndex(0)->AType(), iotEmpty);
    EXPECT_EQ(Lib().GetUserSessionByIndex(0)->ID(), -1);
    Lib().MarkUsed(*Lib().GetUserSessionByIndex(0)); // memory only, never counted
    EXPECT_EQ(Lib().PersonalUsedCount(), 0);
    Lib().LoadAllFromDB();
    EXPECT_EQ(Lib().GetUserSessionCount(), 2); // placeholders survive reloads
}

TEST_F(LibraryManagerTest, UpdateUsedImagesAppliesTheListAndResets)
{
    const int own = InsertUserImage(0, 1);
    Lib().LoadAllFromDB();
    Lib().RefillSession();
    Lib().RefillUserSession();
    // Each TMPUSEDIMG row names a picture by ID and IMGTYPE: (3, 0) marks library picture 3 and
    // (own, 2) marks the personal picture.
    DM.UserDB().Exec(QStringLiteral("INSERT INTO TMPUSEDIMG (ID, IMGTYPE) VALUES (3, 0), (:OWN, 2)"),
                     {{QStringLiteral("OWN"), own}});
    Lib().UpdateUsedImages();
    // Library ID 3 sits at index 2.
    EXPECT_TRUE(Lib().GetMainByIndex(2)->Used());
    // The session pool is six library pictures less ID 3. The user pool is empty because its only
    // picture is now used. The list table is emptied once it has been applied.
    EXPECT_EQ(Lib().GetSessionCount(), 5);
    EXPECT_EQ(Lib().GetUserSessionCount(), 0);
    EXPECT_EQ(Lib().PersonalUsedCount(), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM TMPUSEDIMG")), 0);

    // With JAVARESETCOMMUNITY set, the next update resets the community marks, so ID 3 returns to
    // the session pool (6) and the option goes back to 0.
    DM.UserDB().Exec(QStringLiteral("UPDATE OPTIONS SET JAVARESETCOMMUNITY = 1"));
    Lib().UpdateUsedImages();
    EXPECT_EQ(Lib().GetSessionCount(), 6);
    EXPECT_EQ(Lib().CommunityUsedCount(), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT JAVARESETCOMMUNITY FROM OPTIONS")), 0);
}
