#include "ModelTestSupport.h"
#include "core/ErrorReporter.h"
#include "core/model/GroupsManager.h"

#include <algorithm>
#include <functional>

using namespace qm;

namespace {
class GroupsManagerTest : public test::TUserDBTest {
protected:
    // The slot contents of a group as "pos:id" for every taken slot.
    QStringList Taken(const TGroupsManager& m, int idx)
    {
        QStringList out;
        const TGroupItem g = m.GetGroups(idx);
        for (int k = 1; k <= TGroupItem::SlotCount; ++k)
            if (!g.Recs[k].Empty)
                out << QStringLiteral("%1:%2").arg(k).arg(g.Recs[k].Id);
        return out;
    }
    QString Slot(int pos, int id) { return QStringLiteral("%1:%2").arg(pos).arg(id); }
};
} // namespace

TEST_F(GroupsManagerTest, LoadsTheTenGroupsInTheirOrder)
{
    TGroupsManager m;
    EXPECT_EQ(m.GroupCount(), 0);
    m.LoadFromDB(Db);
    ASSERT_EQ(m.GroupCount(), 10);
    EXPECT_EQ(m.GetGroups(0).name, QStringLiteral("Popular Destinations"));
    EXPECT_EQ(m.GetGroups(9).name, QStringLiteral("Travel"));
    EXPECT_EQ(m.GetGroups(4).id, 4);
    EXPECT_EQ(m.GetGroups(4).pos, 5);
    EXPECT_FALSE(m.GetGroups(4).Recs[1].Empty); // slots are zero until the records load
    EXPECT_THROW(m.GetGroups(10), std::out_of_range);
}

TEST_F(GroupsManagerTest, RepairsConflictsAndMissingPositionsInOneGo)
{
    const int b = AddRecord(QStringLiteral("b"), 2, 3);
    const int a = AddRecord(QStringLiteral("a"), 2, 3);
    const int c = AddRecord(QStringLiteral("c"), 2, 0);
    const int d = AddRecord(QStringLiteral("d"), 2, -4);
    const int far = AddRecord(QStringLiteral("far"), 6, 1500);
    const int elsewhere = AddRecord(QStringLiteral("x"), 5, 3);
    const int orphan = AddRecord(QStringLiteral("orphan"), 42, 3);

    TGroupsManager m;
    m.LoadRecordsFromDB(Db);
    EXPECT_EQ(Taken(m, 2), (QStringList{Slot(1, b), Slot(3, a), Slot(11, c), Slot(12, d)}));
    EXPECT_EQ(Taken(m, 5), QStringList{Slot(3, elsewhere)});
    EXPECT_EQ(Taken(m, 6), QStringList{Slot(1, far)}); // beyond the last slot: repaired like a conflict
    EXPECT_EQ(PosOf(a), 3);
    EXPECT_EQ(PosOf(b), 1);
    EXPECT_EQ(PosOf(c), 11);
    EXPECT_EQ(PosOf(d), 12);
    EXPECT_EQ(PosOf(far), 1);
    EXPECT_EQ(PosOf(orphan), 3); // names no group: left as it is
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_TRUE(m.GetGroups(2).ConflictedRecs.isEmpty());
    EXPECT_TRUE(m.GetGroups(2).UnsignedRecs.isEmpty());

    // A second load finds nothing to repair.
    m.LoadRecordsFromDB(Db);
    EXPECT_EQ(Taken(m, 2), (QStringList{Slot(1, b), Slot(3, a), Slot(11, c), Slot(12, d)}));
}

TEST_F(GroupsManagerTest, InsertPushesOccupantsDownToTheNextFreeSlot)
{
    const struct {
        bool twelveIsDefault;
        QStringList expected; // pos of old11, old12, old14, new as "name:pos"
    } cases[] = {
        {false, {QStringLiteral("old11:12"), QStringLiteral("old12:13"), QStringLiteral("old14:14"), QStringLiteral("new:11")}},
        {true, {QStringLiteral("old11:13"), QStringLiteral("old12:12"), QStringLiteral("old14:14"), QStringLiteral("new:11")}},
    };
    for (const auto& c : cases) {
        Db.Exec(QStringLiteral("DELETE FROM RECORDS"));
        const int o11 = AddRecord(QStringLiteral("old11"), 0, 11);
        const int o12 = AddRecord(QStringLiteral("old12"), 0, 12, QString(), c.twelveIsDefault);
        const int o14 = AddRecord(QStringLiteral("old14"), 0, 14);
        TGroupsManager m;
        m.LoadRecordsFromDB(Db);
        const int fresh = AddRecord(QStringLiteral("new"), 0, 0);
        TShortRecItem item;
        item.Id = fresh;
        m.Insert(0, 11, item, Db);
        const QStringList got = {QStringLiteral("old11:%1").arg(PosOf(o11)), QStringLiteral("old12:%1").arg(PosOf(o12)),
                                 QStringLiteral("old14:%1").arg(PosOf(o14)), QStringLiteral("new:%1").arg(PosOf(fresh))};
        EXPECT_EQ(got, c.expected);
        // Memory agrees with the database.
        QStringList memory;
        for (int k = 11; k <= 14; ++k)
            memory << QString::number(m.GetGroups(0).Recs[k].Id);
        m.LoadRecordsFromDB(Db);
        QStringList reloaded;
        for (int k = 11; k <= 14; ++k)
            reloaded << QString::number(m.GetGroups(0).Recs[k].Id);
        EXPECT_EQ(memory, reloaded);
    }
}

TEST_F(GroupsManagerTest, InsertOnAFreeSlotWritesNothing)
{
    for (int p = 11; p <= 20; ++p)
        AddRecord(QStringLiteral("r%1").arg(p), 3, p);
    TGroupsManager m;
    m.LoadRecordsFromDB(Db);
    const int fresh = AddRecord(QStringLiteral("new"), 3, 0);
    TShortRecItem item;
    item.Id = fresh;
    m.Insert(3, 0, item, Db);
    EXPECT_EQ(m.GetGroups(3).Recs[21].Id, fresh);
    EXPECT_EQ(PosOf(fresh), 0); // the caller stores the destination's own POS

    // Moving it elsewhere frees its old slot; Update frees the given old slot too.
    m.Insert(3, 5, item, Db);
    EXPECT_TRUE(m.GetGroups(3).Recs[21].Empty);
    EXPECT_EQ(m.GetGroups(3).Recs[5].Id, fresh);
    m.Update(3, 6, item, 0, 5, Db);
    EXPECT_TRUE(m.GetGroups(3).Recs[5].Empty);
    EXPECT_EQ(m.GetGroups(6).Recs[11].Id, fresh);
    m.Delete(fresh);
    EXPECT_TRUE(m.GetGroups(6).Recs[11].Empty);
    EXPECT_EQ(m.GetGroups(6).Recs[11].Id, -1);
    EXPECT_THROW(m.Insert(10, 1, item, Db), std::out_of_range);
}

TEST_F(GroupsManagerTest, FreeAndHighestPositions)
{
    AddRecord(QStringLiteral("three"), 1, 3);
    AddRecord(QStringLiteral("big"), 2, 57);
    for (int p = 11; p <= 1000; ++p)
        AddRecord(QStringLiteral("f%1").arg(p), 4, p);
    TGroupsManager m;
    m.LoadRecordsFromDB(Db);
    const struct {
        int idx;
        int maxPos;
        int firstFrom1;
        int firstFrom11;
    } cases[] = {{0, 10, 1, 11}, {1, 10, 1, 11}, {2, 57, 1, 11}, {4, 1000, 1, 1000}};
    for (const auto& c : cases) {
        EXPECT_EQ(m.GetMaxPos(c.idx), c.maxPos) << c.idx;
        EXPECT_EQ(m.GetFirstEmptyPos(c.idx, 1), c.firstFrom1) << c.idx;
        EXPECT_EQ(m.GetFirstEmptyPos(c.idx, 11), c.firstFrom11) << c.idx;
    }
    EXPECT_EQ(m.GetFirstEmptyPos(1, 3), 4);
    EXPECT_EQ(m.GetFirstEmptyPos(1, -5), 1);
}

TEST_F(GroupsManagerTest, StoresNamesAndChecksThemForUniqueness)
{
    TGroupsManager m;
    m.LoadFromDB(Db);
    EXPECT_FALSE(m.IsUnickName(QStringLiteral("apps")));
    EXPECT_TRUE(m.IsUnickName(QStringLiteral("Apps"))); // compared as given
    EXPECT_TRUE(m.IsUnickName(QStringLiteral("games")));

    m.SetGroupName(1, QStringLiteral("Tools 'n' \"stuff\""));
    EXPECT_TRUE(m.StoreToDB(1, Db));
    EXPECT_GT(m.GetGroups(1).LastUpdated, 0);
    EXPECT_EQ(Db.QueryValue(QStringLiteral("SELECT NAME FROM GROUPS WHERE ID = 1")).toString(),
              QStringLiteral("Tools 'n' \"stuff\""));
    EXPECT_FALSE(m.StoreToDB(77, Db));
    m.SetGroupName(2, QString());
    EXPECT_FALSE(m.StoreToDB(2, Db));
    EXPECT_EQ(Db.QueryValue(QStringLiteral("SELECT NAME FROM GROUPS WHERE ID = 2")).toString(),
              QStringLiteral("News/Sports"));

    // A failing write is shown, not swallowed.
    QStringList shown;
    SetErrorMessageSink([&](const QString& m) { shown << m; });
    Db.Exec(QStringLiteral("CREATE TRIGGER no_rename BEFORE UPDATE ON GROUPS BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    m.SetGroupName(3, QStringLiteral("X"));
    EXPECT_FALSE(m.StoreToDB(3, Db));
    SetErrorMessageSink({});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().contains(QStringLiteral("locked")));
}

TEST_F(GroupsManagerTest, RowsFollowTheirGroupWhenGroupsAreReordered)
{
    // The group editor moved "Social" (id 3) to the top.
    Db.Exec(QStringLiteral("UPDATE GROUPS SET POS = POS + 1 WHERE ID < 3"));
    Db.Exec(QStringLiteral("UPDATE GROUPS SET POS = 1 WHERE ID = 3"));
    const int social = AddRecord(QStringLiteral("chat"), 3, 4);
    TGroupsManager m;
    m.LoadRecordsFromDB(Db);
    EXPECT_EQ(m.GetGroups(0).name, QStringLiteral("Social"));
    EXPECT_EQ(m.IndexOfId(3), 0);
    EXPECT_EQ(m.IndexOfId(0), 1);
    EXPECT_EQ(m.IndexOfId(99), -1);
    EXPECT_EQ(m.GetGroups(0).Recs[4].Id, social);
}

// Most loads find every row in a slot of its own and place the rows as they
// lie, unsorted; the rest wait for the sorted load and its repairs. Either
// road must give the slots (and stored positions) the sorted load gives.
TEST_F(GroupsManagerTest, LoadInAnyOrderGivesTheSlotsOfTheSortedLoad)
{
    struct TRow {
        QVariant GroupId, Pos;
        bool IsDefault = false;
    };
    const QVariant null;
    // Group g with every position from `from` to 1000 taken, and more rows.
    const auto fullFrom = [](int g, int from, std::vector<TRow> more) {
        for (int p = from; p <= TGroupItem::SlotCount; ++p)
            more.push_back({g, p});
        return more;
    };
    const struct {
        const char* what;
        std::vector<TRow> rows;
        bool anyOrder; // every row has a slot of its own, or stays without one
    } cases[] = {
        {"a full group with rows stored without a place", fullFrom(3, 1, {{3, 0}, {3, 0}, {2, 5}}), true},
        {"a group full from 11 with a row stored without a place", fullFrom(3, 11, {{3, 0}}), true},
        {"a full group and a row on a taken position", fullFrom(3, 1, {{3, 0}, {3, 7}}), false},
        {"a full group and a row past the last position", fullFrom(3, 1, {{3, 1001}}), false},
        {"a full group and a NULL position", fullFrom(3, 1, {{3, null}}), false},
        {"a full group and a text position", fullFrom(3, 1, {{3, QStringLiteral("none")}}), false},
        {"a full group and a negative position", fullFrom(3, 1, {{3, -2}}), false},
        {"a free position from 11 and a row without one", fullFrom(3, 12, {{3, 0}}), false},
        {"own slots in several groups", {{0, 1}, {0, 2}, {3, 5}, {3, 7, true}, {9, 1000}, {9, 10}}, true},
        {"GROUPID stored as a float, NULL or text", {{2.5, 1}, {2, 2}, {null, 4}, {QStringLiteral("x"), 5}}, true},
        {"a float position", {{1, 3.7}, {1, 4}}, true},
        {"a float group shares a slot", {{2.5, 1}, {2, 1}}, false},
        {"NULL and text groups share a slot", {{null, 4}, {QStringLiteral("x"), 4}, {0, 6}}, false},
        {"a duplicate position", {{4, 11}, {4, 12}, {4, 11, true}}, false},
        {"a group no longer there", {{1, 1}, {42, 1}}, false},
        {"no position", {{5, 0}, {5, 1}}, false},
        {"a NULL position", {{5, null}, {5, 1}}, false},
        {"a negative position", {{5, -3}, {5, 1}}, false},
        {"a position past the last slot", {{6, 1001}, {6, 1}}, false},
        {"no rows", {}, true},
    };
    // Every taken slot of every group as "group index:pos:id:default", and
    // every row's stored POS.
    const auto takenSlots = [](const TGroupsManager& m) {
        QStringList out;
        for (int g = 0; g < m.GroupCount(); ++g) {
            const TGroupItem item = m.GetGroups(g);
            for (int k = 1; k <= TGroupItem::SlotCount; ++k) {
                const TShortRecItem& s = item.Recs[k];
                EXPECT_EQ(s.Pos_, k);
                if (!s.Empty)
                    out << QStringLiteral("%1:%2:%3:%4").arg(g).arg(k).arg(s.Id).arg(s.IsDefault);
            }
            EXPECT_TRUE(item.ConflictedRecs.isEmpty());
            EXPECT_TRUE(item.UnsignedRecs.isEmpty());
            QStringList apart;
            for (const TShortRecItem& s : item.NoPlaceRecs)
                apart << QStringLiteral("%1:none:%2").arg(g).arg(s.Id);
            apart.sort();
            out << apart;
        }
        return out;
    };
    const auto storedPositions = [this] {
        QStringList out;
        auto st = Db.Prepare(QStringLiteral("SELECT ID, POS FROM RECORDS ORDER BY ID"));
        while (st.Next())
            out << st.Text(0) + QLatin1Char(':') + st.Text(1);
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            TSqliteTransaction tx(Db);
            Db.Exec(QStringLiteral("DELETE FROM RECORDS"));
            for (const TRow& r : c.rows)
                Db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, ISDEFAULT) VALUES ('n', :G, :P, :D)"),
                        {{QStringLiteral("G"), r.GroupId}, {QStringLiteral("P"), r.Pos}, {QStringLiteral("D"), r.IsDefault ? 1 : 0}});
            tx.Commit();
        }
        std::vector<TPlacedRecord> sorted;
        {
            auto st = Db.Prepare(QStringLiteral("SELECT ID, GROUPID, POS, ISDEFAULT, NAME FROM RECORDS "
                                                "ORDER BY GROUPID, POS DESC, NAME"));
            while (st.Next())
                sorted.push_back({int(st.Int(0)), int(st.Int(1)), TGroupsManager::PlacedPos(st, 2), st.Int(3) == 1,
                                  st.Text(4)});
        }
        // The sorted load, its repairs rolled back afterwards.
        QStringList expectedSlots, expectedPositions;
        Db.Begin();
        {
            TGroupsManager reference;
            reference.LoadRecords(sorted, Db);
            expectedSlots = takenSlots(reference);
            expectedPositions = storedPositions();
        }
        Db.Rollback();

        // The rows in another order than the sorted one.
        TGroupsManager anyOrder;
        anyOrder.LoadRecords({}, Db); // every slot free
        EXPECT_EQ(anyOrder.LoadRecordsInAnyOrder({sorted.rbegin(), sorted.rend()}, Db), c.anyOrder);
        EXPECT_EQ(takenSlots(anyOrder), c.anyOrder ? expectedSlots : QStringList()); // refused: nothing changed

        TGroupsManager m;
        m.LoadRecordsFromDB(Db);
        EXPECT_EQ(takenSlots(m), expectedSlots);
        EXPECT_EQ(storedPositions(), expectedPositions);
        EXPECT_FALSE(Db.InTransaction());
    }
}

// A group holds 1000 destinations; a sync merge can bring more. A row that
// finds no free position is stored at position 0 and listed apart, once:
// the row holding a position keeps it, and later loads write nothing and
// take every row as it lies. A position that becomes free goes to the row
// without a place whose name sorts first, from 11 on.
TEST_F(GroupsManagerTest, RowsBeyondTheGroupsPositionsAreStoredWithoutAPlaceOnce)
{
    std::vector<int> holders(TGroupItem::SlotCount + 1);
    {
        TSqliteTransaction tx(Db);
        for (int p = 1; p <= TGroupItem::SlotCount; ++p)
            holders[p] = AddRecord(QStringLiteral("h%1").arg(p, 4, 10, QLatin1Char('0')), 4, p);
        tx.Commit();
    }
    // as an older load left them: on the last position with its holder
    const int old1000 = AddRecord(QStringLiteral("z-old"), 4, 1000);
    const int taken = AddRecord(QStringLiteral("m-taken"), 4, 5);
    const int none = AddRecord(QStringLiteral("b-none"), 4, 0);
    const int far = AddRecord(QStringLiteral("c-far"), 4, 1500);
    const int minus = AddRecord(QStringLiteral("d-minus"), 4, -3);
    const int null = AddRecord(QStringLiteral("a-null"), 4, 0);
    Db.Exec(QStringLiteral("UPDATE RECORDS SET POS = NULL WHERE ID = :ID"), {{QStringLiteral("ID"), null}});
    // a group whose positions from 11 are taken: a conflict still finds 1
    // to 10, a row without a position does not
    {
        TSqliteTransaction tx(Db);
        for (int p = 11; p <= TGroupItem::SlotCount; ++p)
            AddRecord(QStringLiteral("g%1").arg(p, 4, 10, QLatin1Char('0')), 7, p);
        tx.Commit();
    }
    const int conflict = AddRecord(QStringLiteral("z-conflict"), 7, 500); // "g0500" keeps 500
    const int waiting = AddRecord(QStringLiteral("waiting"), 7, 0);

    const auto apart = [](const TGroupsManager& m, int idx) {
        QList<int> ids;
        for (const TShortRecItem& item : m.GetGroups(idx).NoPlaceRecs)
            ids << item.Id;
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const auto changes = [this] { return Db.QueryValue(QStringLiteral("SELECT total_changes()")).toLongLong(); };

    TGroupsManager m;
    m.LoadRecordsFromDB(Db);
    for (int p = 1; p <= TGroupItem::SlotCount; ++p)
        ASSERT_EQ(m.GetGroups(4).Recs[p].Id, holders[p]) << p; // every holder keeps its position
    EXPECT_EQ(apart(m, 4), (QList<int>{old1000, taken, none, far, minus, null}));
    for (int id : {old1000, taken, none, far, minus, null})
        EXPECT_EQ(Db.QueryValue(QStringLiteral("SELECT typeof(POS) || ':' || POS FROM RECORDS WHERE ID = :ID"),
                                {{QStringLiteral("ID"), id}})
                      .toString(),
                  QStringLiteral("integer:0"))
            << id;
    EXPECT_EQ(m.GetGroups(7).Recs[1].Id, conflict);
    EXPECT_EQ(apart(m, 7), QList<int>{waiting});
    EXPECT_EQ(PosOf(waiting), 0);
    EXPECT_EQ(m.GetMaxPos(4), 1000);
    EXPECT_FALSE(Db.InTransaction());

    // Later loads: nothing written, the rows taken as they lie.
    const qint64 before = changes();
    m.LoadRecordsFromDB(Db);
    EXPECT_EQ(changes(), before);
    EXPECT_EQ(apart(m, 4), (QList<int>{old1000, taken, none, far, minus, null}));
    std::vector<TPlacedRecord> rows;
    {
        auto st = Db.Prepare(QStringLiteral("SELECT ID, GROUPID, POS, ISDEFAULT FROM RECORDS"));
        while (st.Next())
            rows.push_back({int(st.Int(0)), int(st.Int(1)), TGroupsManager::PlacedPos(st, 2), st.Int(3) == 1, {}});
    }
    TGroupsManager asTheyLie;
    EXPECT_TRUE(asTheyLie.LoadRecordsInAnyOrder(rows, Db));
    EXPECT_EQ(apart(asTheyLie, 4), apart(m, 4));
    std::sort(rows.begin(), rows.end(), [](const TPlacedRecord& a, const TPlacedRecord& b) { return a.Id < b.Id; });
    EXPECT_TRUE(TGroupsManager().LoadRecords(rows, Db).isEmpty()); // the sorted road writes nothing either
    EXPECT_EQ(changes(), before);

    // A position set free goes to the first name without a place.
    Db.Exec(QStringLiteral("DELETE FROM RECORDS WHERE ID = :ID"), {{QStringLiteral("ID"), holders[500]}});
    m.Delete(holders[500]);
    m.LoadRecordsFromDB(Db);
    EXPECT_EQ(m.GetGroups(4).Recs[500].Id, null);
    EXPECT_EQ(PosOf(null), 500);
    EXPECT_EQ(apart(m, 4), (QList<int>{old1000, taken, none, far, minus}));

    // Deleting a destination takes it out of the list apart.
    m.Delete(none);
    EXPECT_EQ(apart(m, 4), (QList<int>{old1000, taken, far, minus}));
}

// After a load from every row the slots stay current, and the next load can
// be left out, while nothing has moved: changes to other tables and to the
// destinations' other columns keep them; a destination added, removed or
// moved, a write of another connection or a change of the slots themselves
// does not.
TEST_F(GroupsManagerTest, SlotsStayCurrentUntilSomethingMovesThem)
{
    struct TCase {
        const char* What;
        std::function<void(TGroupsManager& m, int a, int b)> Do;
        bool Current;
    };
    const auto sql = [this](const char* statement) {
        return [this, statement](TGroupsManager&, int a, int) {
            Db.Exec(QLatin1String(statement), {{QStringLiteral("A"), a}});
        };
    };
    const std::vector<TCase> cases = {
        {"nothing", [](TGroupsManager&, int, int) {}, true},
        {"an opening stamped", sql("UPDATE RECORDS SET DATEOPENED = 45000.5 WHERE ID = :A"), true},
        {"a name and a script changed", sql("UPDATE RECORDS SET NAME = 'new', COMMANDTEXT = 'x' WHERE ID = :A"), true},
        {"a row stored without a place stamped", sql("UPDATE RECORDS SET DATEOPENED = 45000.5 WHERE POS = 0 AND :A > 0"),
         true},
        {"a position written again unchanged", sql("UPDATE RECORDS SET POS = POS WHERE ID = :A"), true},
        {"a group renamed", sql("UPDATE GROUPS SET NAME = 'Mine' WHERE ID = 5 AND :A > 0"), true},
        {"a card added", sql("INSERT INTO CARDS (NAME, POS) VALUES ('card', :A)"), true},
        {"a position changed", sql("UPDATE RECORDS SET POS = 40 WHERE ID = :A"), false},
        {"a group changed", sql("UPDATE RECORDS SET GROUPID = 6 WHERE ID = :A"), false},
        {"a default flag changed", sql("UPDATE RECORDS SET ISDEFAULT = 1 WHERE ID = :A"), false},
        {"a destination added", sql("INSERT INTO RECORDS (NAME, GROUPID, POS) VALUES ('more', 2, 30 + :A)"), false},
        {"a destination deleted", sql("DELETE FROM RECORDS WHERE ID = :A"), false},
        {"every destination deleted at once", [this](TGroupsManager&, int, int) { Db.Exec(QStringLiteral("DELETE FROM RECORDS")); },
         false},
        {"an opening stamped by another connection",
         [this](TGroupsManager&, int a, int) {
             TSqliteConnection other;
             other.Open(Home.Root() + QStringLiteral("/user.s3db"), TSqliteConnection::TOpenMode::ReadWrite);
             other.Exec(QStringLiteral("UPDATE RECORDS SET DATEOPENED = 45000.5 WHERE ID = :A"), {{QStringLiteral("A"), a}});
         },
         false},
        {"a destination placed", [this](TGroupsManager& m, int, int b) { m.Insert(2, 20, {b, 0, false, 0, false}, Db); }, false},
        {"a destination moved between groups",
         [this](TGroupsManager& m, int, int b) { m.Update(2, 3, {b, 0, false, 0, false}, 5, 2, Db); }, false},
        {"a destination freed", [](TGroupsManager& m, int a, int) { m.Delete(a); }, false},
        {"the groups read again", [this](TGroupsManager& m, int, int) { m.LoadFromDB(Db); }, false},
        {"the groups reordered", [](TGroupsManager& m, int, int) { m.MoveGroup(3, 1); }, false},
        {"a change inside a transaction still open",
         [this](TGroupsManager&, int a, int) {
             Db.Begin();
             Db.Exec(QStringLiteral("UPDATE RECORDS SET DATEOPENED = 1 WHERE ID = :A"), {{QStringLiteral("A"), a}});
         },
         false},
    };
    for (const bool sorted : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.What) + (sorted ? ", after a repair" : ""));
            {
                TSqliteTransaction tx(Db);
                Db.Exec(QStringLiteral("DELETE FROM RECORDS"));
                Db.Exec(QStringLiteral("DELETE FROM CARDS"));
                // group 7 full from 11, and one row of it without a place
                for (int p = TGroupsManager::FirstAutoPos; p <= TGroupItem::SlotCount; ++p)
                    AddRecord(QStringLiteral("f%1").arg(p), 7, p);
                AddRecord(QStringLiteral("none"), 7, 0);
                tx.Commit();
            }
            const int a = AddRecord(QStringLiteral("a"), 2, 1);
            const int b = AddRecord(QStringLiteral("b"), 2, sorted ? 1 : 2); // a conflict the load repairs
            TGroupsManager m;
            m.LoadFromDB(Db);
            EXPECT_FALSE(m.SlotsCurrentFor(Db)); // never loaded
            m.LoadRecordsFromDB(Db);
            ASSERT_EQ(m.GetGroups(7).NoPlaceRecs.size(), 1);
            ASSERT_TRUE(m.SlotsCurrentFor(Db));
            c.Do(m, a, b);
            EXPECT_EQ(m.SlotsCurrentFor(Db), c.Current);
            Db.Rollback();
        }
    }
}

// A load that finds rows waiting for a place puts them in order itself; the
// places it gives are those of a load that reads them in SQL's order.
TEST_F(GroupsManagerTest, ALoadOrdersTheRowsAsSqlDoes)
{
    // Names on one position, in bytes SQLite compares: empty, case,
    // a prefix, letters beyond ASCII (UTF-8 bytes above 0x7f, four of them
    // for a letter beyond 0xffff, which UTF-16 would put before 0xffe0).
    const QList<QVariant> names = {QStringLiteral("b"), QString(""), QStringLiteral("B"),
                                   QStringLiteral("ba"), QStringLiteral("\u00e9"), QStringLiteral("\U0001F600"),
                                   QStringLiteral("\uffe0"), QStringLiteral("a"), QStringLiteral("Z"),
                                   QStringLiteral("\u00e9a")};
    for (int i = 0; i < names.size(); ++i)
        for (const int group : {2, 4})
            Db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, UNICKID) VALUES (:N, :G, :P, :U)"),
                    {{QStringLiteral("N"), names.at(i)},
                     {QStringLiteral("G"), group},
                     {QStringLiteral("P"), group == 2 ? 7 : (i % 3 == 0 ? 0 : 20 + i % 2)},
                     {QStringLiteral("U"), QStringLiteral("U%1-%2").arg(group).arg(i)}});
    const QString copy = Home.Root() + QStringLiteral("/copy.s3db");
    Db.BackupTo(copy);
    TSqliteConnection other;
    other.Open(copy, TSqliteConnection::TOpenMode::ReadWrite);

    TGroupsManager here, bySql;
    here.LoadRecordsFromDB(Db);
    bySql.LoadFromDB(other);
    bySql.LoadRecordsInOrder(other);
    for (const int group : {2, 4})
        EXPECT_EQ(Taken(here, group), Taken(bySql, group)) << group;
    EXPECT_EQ(Taken(here, 2).size(), names.size());
}
