#include "RecordsFixture.h"
#include "core/model/GroupsManager.h"
#include "core/model/SlotWriter.h"
#include "records/main/PathCells.h"
#include "records/main/PathsList.h"

#include <functional>
#include <future>

using namespace qm;

namespace {
const QString kSpace = PathCells::SpaceAvailable;

class PathsListTest : public test::TRecordsTest {
protected:
    // The names shown, row by row ("" for an empty position).
    static QStringList Names(const TPathsList& list)
    {
        QStringList names;
        for (const QString& cell : list.Cells())
            names << PathCells::NameOf(cell);
        return names;
    }
    static QStringList Expect(int rows, const std::map<int, QString>& at)
    {
        QStringList names;
        for (int i = 0; i < rows; ++i)
            names << (at.count(i) ? at.at(i) : QString());
        return names;
    }
};
} // namespace

TEST(PathCellsTest, CellTextCarriesNameAndId)
{
    EXPECT_EQ(PathCells::Make(QStringLiteral("Gmail"), 17), QStringLiteral("Gmail##**##17"));
    EXPECT_EQ(PathCells::NameOf(QStringLiteral("Gmail##**##17")), QStringLiteral("Gmail"));
    EXPECT_EQ(PathCells::IdOf(QStringLiteral("Gmail##**##17")), 17);
    EXPECT_EQ(PathCells::NameOf(kSpace), kSpace);
    EXPECT_EQ(PathCells::IdOf(kSpace), -1);
    EXPECT_EQ(PathCells::IdOf(QString()), -1);
    EXPECT_EQ(PathCells::IdOf(QStringLiteral("a##**##x")), -1);
}

// Each case fills group 2 with destinations at the given positions.
TEST_F(PathsListTest, GroupViewHasOneRowPerPosition)
{
    struct TCase {
        const char* What;
        std::vector<int> Taken;
        QStringList Rows;
    };
    std::vector<TCase> cases = {
        {"empty group", {}, Expect(10, {{0, kSpace}})},
        {"1 to 9 taken", {1, 2, 3, 4, 5, 6, 7, 8, 9},
         Expect(10, {{0, "P1"}, {1, "P2"}, {2, "P3"}, {3, "P4"}, {4, "P5"}, {5, "P6"}, {6, "P7"}, {7, "P8"}, {8, "P9"}})},
        {"2 and 57", {2, 57}, Expect(57, {{0, kSpace}, {1, "P2"}, {56, "P57"}})},
        {"1 to 3, 5 and 12", {1, 2, 3, 5, 12}, Expect(12, {{0, "P1"}, {1, "P2"}, {2, "P3"}, {3, kSpace}, {4, "P5"}, {11, "P12"}})},
        {"1 to 9 and 11", {1, 2, 3, 4, 5, 6, 7, 8, 9, 11},
         Expect(11, {{0, "P1"}, {1, "P2"}, {2, "P3"}, {3, "P4"}, {4, "P5"}, {5, "P6"}, {6, "P7"}, {7, "P8"}, {8, "P9"},
                     {10, "P11"}})},
    };
    for (const TCase& c : cases) {
        Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
        for (int p : c.Taken)
            Add({QStringLiteral("P%1").arg(p), 2, p});
        Add({QStringLiteral("Elsewhere"), 3, 1}); // another group never shows
        TPathsList list = TPathsList::ForGroup(Model::GroupManager(), 2, Db());
        EXPECT_EQ(Names(list), c.Rows) << c.What;
        EXPECT_EQ(list.View(), TPathsList::pvGroup);
        // every ID of a row names a destination of the list
        for (int row = 0; row < list.Count(); ++row) {
            if (list.IdOfRow(row) >= 0) {
                EXPECT_NE(list.GetRecord(list.IdOfRow(row), false), nullptr) << c.What;
            }
        }
        EXPECT_EQ(list.DecryptCount(), 0) << c.What;
    }
}

TEST_F(PathsListTest, HistoryListsTheTenOpenedLastNewestFirst)
{
    std::vector<int> ids;
    for (int i = 0; i < 13; ++i)
        ids.push_back(Add({QStringLiteral("D%1").arg(i), i % 10, i + 1}));
    EXPECT_EQ(TPathsList::ForHistory(Db()).Count(), 0);

    const auto open = [this](int id, double when) {
        Db().Exec(QStringLiteral("UPDATE RECORDS SET DATEOPENED = :D WHERE ID = :ID"),
                  {{QStringLiteral("D"), when}, {QStringLiteral("ID"), id}});
    };
    open(ids[4], 45001);
    open(ids[9], 45003);
    open(ids[1], 45002);
    TPathsList three = TPathsList::ForHistory(Db());
    EXPECT_EQ(Names(three), (QStringList{"D9", "D1", "D4"}));
    EXPECT_EQ(three.View(), TPathsList::pvHistory);

    for (int i = 0; i < 13; ++i)
        open(ids[std::size_t(i)], 45100 + i);
    TPathsList ten = TPathsList::ForHistory(Db());
    ASSERT_EQ(ten.Count(), 10);
    EXPECT_EQ(Names(ten).first(), QStringLiteral("D12"));
    EXPECT_EQ(Names(ten).last(), QStringLiteral("D3"));
}

TEST_F(PathsListTest, SearchMatchesNamesAndPositionsOfEveryGroup)
{
    Add({QStringLiteral("Gmail"), 0, 4});
    Add({QStringLiteral("Amazon"), 7, 1});
    Add({QStringLiteral("Bank"), 4, 30});
    Add({QStringLiteral("News"), 2, 13});
    Add({QStringLiteral("100%_sure"), 1, 2});
    TSearchIndex index;
    index.Load(Db());
    struct TCase {
        const char* Text;
        QStringList Names;
    };
    const std::vector<TCase> cases = {
        {"ma", {"amazon", "gmail"}},             // POS, then NAME order; lower case
        {"MA", {"amazon", "gmail"}},
        {"3", {"news", "bank"}},                 // positions 13 and 30
        {"%_", {"100%_sure"}},                   // no wildcards in a search
        {"zzz", {}},
        {"", {}},
    };
    for (const TCase& c : cases) {
        TPathsList list = TPathsList::ForSearch(index, QLatin1String(c.Text), Db());
        EXPECT_EQ(Names(list), c.Names) << c.Text;
        EXPECT_EQ(list.View(), TPathsList::pvSearch);
    }
}

TEST_F(PathsListTest, ScriptsAreDecryptedOnceAndOnlyWhenAsked)
{
    const int a = Add({QStringLiteral("A"), 0, 1, imDef, QStringLiteral("https://a.example")});
    const int b = Add({QStringLiteral("B"), 0, 2, imDef, QStringLiteral("https://b.example")});
    TPathsList list = TPathsList::ForGroup(Model::GroupManager(), 0, Db());
    EXPECT_TRUE(list.GetRecord(a, false)->Command.isEmpty());
    EXPECT_EQ(list.DecryptCount(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(list.GetRecord(a, true)->Command.contains(QStringLiteral("https://a.example")));
    EXPECT_EQ(list.DecryptCount(), 1);
    list.GetRecord(b, true);
    list.GetRecord(b, true);
    EXPECT_EQ(list.DecryptCount(), 2);
    EXPECT_EQ(list.GetRecord(9999, true), nullptr);
}

TEST_F(PathsListTest, ExpiredPasswordGivesTheExpiryDateAndADamagedScriptIsReportedOnce)
{
    const int expired =
        Add(test::TDest(QStringLiteral("Old"), 0, 1).WithPass(QStringLiteral("pw"), QStringLiteral("40000.5")));
    const int fresh = Add(test::TDest(QStringLiteral("New"), 0, 2).WithPass(QStringLiteral("pw"), QStringLiteral("90000")));
    const int broken = Add({QStringLiteral("Broken"), 0, 3});
    test::Damage(Db(), broken);
    TPathsList list = TPathsList::ForGroup(Model::GroupManager(), 0, Db());
    std::vector<int> reported;
    list.OnScriptError = [&reported](int id, const QString&) { reported.push_back(id); };
    EXPECT_DOUBLE_EQ(list.GetRecord(expired, true)->ExpiredDate, 40000.5);
    EXPECT_DOUBLE_EQ(list.GetRecord(fresh, true)->ExpiredDate, 0);
    TPathRecord* damaged = list.GetRecord(broken, true);
    ASSERT_NE(damaged, nullptr);
    EXPECT_TRUE(damaged->Command.isEmpty());
    EXPECT_TRUE(list.IsFailed(broken));
    list.GetRecord(broken, true);
    EXPECT_EQ(reported, std::vector<int>{broken});
    EXPECT_EQ(PathCells::NameOf(list.Cell(2)), QStringLiteral("Broken")); // still listed
}

TEST_F(PathsListTest, GroupIndexAndGroupIdStayApartWhenGroupsAreReordered)
{
    // the group editor moved group 5 to the front: index 0 is now id 5
    Db().Exec(QStringLiteral("UPDATE GROUPS SET POS = 0 WHERE ID = 5"));
    Model::GroupManager().LoadFromDB();
    ASSERT_EQ(Model::GroupManager().GetGroups(0).id, 5);
    Add({QStringLiteral("Doctor"), 5, 1});
    Add({QStringLiteral("Popular"), 0, 1});
    EXPECT_EQ(Names(TPathsList::ForGroup(Model::GroupManager(), 0, Db())).first(), QStringLiteral("Doctor"));
    EXPECT_EQ(Names(TPathsList::ForGroup(Model::GroupManager(), 1, Db())).first(), QStringLiteral("Popular"));
}

// The group's destinations are the rows whose GROUPID equals the group's id
// as SQL compares them (a float 2.0 is 2, a 2.5, a NULL or a text is not),
// whether every row has a slot of its own (one read of all rows) or some
// wait for a repair (the rows read again where the repair put them).
TEST_F(PathsListTest, GroupRowsAreTheRowsWhoseGroupIdEqualsTheGroups)
{
    for (const bool conflict : {false, true}) {
        SCOPED_TRACE(conflict ? "a conflict to repair" : "every row in a slot of its own");
        Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
        std::map<int, QString> namesById;
        const auto put = [&](const QString& name, const QVariant& group, int pos) {
            const int id = Add({name, 0, pos});
            Db().Exec(QStringLiteral("UPDATE RECORDS SET GROUPID = :G WHERE ID = :ID"),
                      {{QStringLiteral("G"), group}, {QStringLiteral("ID"), id}});
            namesById[id] = name;
            return id;
        };
        put(QStringLiteral("Int"), 2, 1);
        put(QStringLiteral("Float2"), 2.0, 2);
        put(QStringLiteral("Float2.5"), 2.5, 3); // slotted in group 2, as the integer it reads as
        put(QStringLiteral("Text"), QStringLiteral("2x"), 4);
        put(QStringLiteral("Null"), QVariant(), 7);
        put(QStringLiteral("Other"), 3, 1);
        put(QStringLiteral("Late"), 2, conflict ? 1 : 5); // a conflict moves it to position 5
        Model::GroupManager().LoadFromDB(Db());
        const int groupIndex = Model::GroupManager().IndexOfId(2);
        ASSERT_GE(groupIndex, 0);

        TPathsList list = TPathsList::ForGroup(Model::GroupManager(), groupIndex, Db());
        QStringList listed, expected;
        for (const auto& [id, name] : namesById)
            if (list.GetRecord(id, false))
                listed << name;
        auto st = Db().Prepare(QStringLiteral("SELECT NAME FROM RECORDS WHERE GROUPID = 2 ORDER BY ID"));
        while (st.Next())
            expected << st.Text(0);
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(listed, (QStringList{QStringLiteral("Int"), QStringLiteral("Float2"), QStringLiteral("Late")}));
        // positions 3 and 4 hold rows of other GROUPIDs, which the group's list does not show
        EXPECT_EQ(Names(list), Expect(10, {{0, "Int"}, {1, "Float2"}, {2, kSpace}, {4, "Late"}}));
        const TPathRecord* late = list.GetRecord(namesById.rbegin()->first, false);
        ASSERT_NE(late, nullptr);
        EXPECT_EQ(late->Pos, 5); // as stored after the repair
    }
}

// A group's list built from the slots kept since the last read of every row
// (the group's rows read alone, by their IDs) is the list a read of every
// row builds: the same rows, and behind them the same destinations as they
// are stored now. Each case changes the vault after a first build; the
// second build is then compared with one that reads every row.
TEST_F(PathsListTest, AGroupsRowsReadAloneAreThoseOfAReadOfEveryRow)
{
    struct TCase {
        const char* What;
        std::function<void(const std::vector<int>& ids)> Change;
        bool SlotsKept; // the second build reads the group's rows alone
    };
    const auto sql = [this](const char* statement) {
        return [this, statement](const std::vector<int>& ids) {
            Db().Exec(QLatin1String(statement), {{QStringLiteral("A"), ids.at(1)}});
        };
    };
    const std::vector<TCase> cases = {
        {"nothing", [](const std::vector<int>&) {}, true},
        {"an opening stamped", sql("UPDATE RECORDS SET DATEOPENED = 45000.5 WHERE ID = :A"), true},
        {"a name, a comment and a time changed",
         sql("UPDATE RECORDS SET NAME = 'Renamed', COMMENT = 'note', LASTUPDATED = 46000 WHERE ID = :A"), true},
        {"an identity repaired", sql("UPDATE RECORDS SET UNICKID = 'fresh' WHERE ID = :A"), true},
        {"a destination deleted", sql("DELETE FROM RECORDS WHERE ID = :A"), false},
        {"a destination added on a free position",
         sql("INSERT INTO RECORDS (NAME, GROUPID, POS) SELECT 'Added', 2, 4 WHERE :A > 0"), false},
        {"a destination moved to another position", sql("UPDATE RECORDS SET POS = 30 WHERE ID = :A"), false},
        {"a destination moved onto a taken position", sql("UPDATE RECORDS SET POS = 1 WHERE ID = :A"), false},
        {"a destination moved to another group", sql("UPDATE RECORDS SET GROUPID = 3 WHERE ID = :A"), false},
        // still in its slot of group 2, but no longer of the group as SQL compares
        {"a group id of 2.5", sql("UPDATE RECORDS SET GROUPID = 2.5 WHERE ID = :A"), true},
    };
    // What a list shows and holds: each row's cell, and the destination
    // behind it.
    const auto shown = [](TPathsList& list) {
        QStringList out;
        for (int row = 0; row < list.Count(); ++row) {
            QString line = list.Cell(row);
            if (const int id = list.IdOfRow(row); id >= 0) {
                const TPathRecord* r = list.GetRecord(id, false);
                line += r ? QStringLiteral(" | %1 %2 %3 %4 %5 %6 %7 %8")
                                .arg(r->Name, r->Comment)
                                .arg(r->Pos)
                                .arg(r->IsManual)
                                .arg(r->GroupID)
                                .arg(r->LastUpdated)
                                .arg(r->UnickID)
                                .arg(r->IsDefault)
                          : QStringLiteral(" | missing");
            }
            out << line;
        }
        return out;
    };
    TGroupsManager& groups = Model::GroupManager();
    groups.LoadFromDB(Db());
    const int groupIndex = groups.IndexOfId(2);
    ASSERT_GE(groupIndex, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
        std::vector<int> ids;
        for (int p : {1, 2, 3, 5, 12})
            ids.push_back(Add({QStringLiteral("P%1").arg(p), 2, p}));
        Db().Exec(QStringLiteral("UPDATE RECORDS SET GROUPID = 2.0 WHERE ID = :ID"), {{QStringLiteral("ID"), ids[2]}});
        Db().Exec(QStringLiteral("UPDATE RECORDS SET GROUPID = '2x' WHERE ID = :ID"), {{QStringLiteral("ID"), ids[3]}});
        Add({QStringLiteral("Elsewhere"), 3, 2});
        Add({QStringLiteral("Empty's neighbour"), 4, 1});
        groups.LoadFromDB(Db());
        TPathsList first = TPathsList::ForGroup(groups, groupIndex, Db());
        ASSERT_EQ(first.Count(), 12);

        c.Change(ids);
        EXPECT_EQ(groups.SlotsCurrentFor(Db()), c.SlotsKept);
        TPathsList kept = TPathsList::ForGroup(groups, groupIndex, Db(), false); // as a group switch builds it
        groups.LoadFromDB(Db()); // forgets the slots: the next build reads every row
        TPathsList everyRow = TPathsList::ForGroup(groups, groupIndex, Db());
        EXPECT_EQ(shown(kept), shown(everyRow));
        // a census kept from an earlier read never hides what a new one finds
        EXPECT_TRUE(kept.IdentitiesMayNeedRepair() || !everyRow.IdentitiesMayNeedRepair());

        // an empty group, and the group of another's rows, the same way
        for (const int id : {5, 3}) {
            ASSERT_TRUE(groups.SlotsCurrentFor(Db()));
            TPathsList other = TPathsList::ForGroup(groups, groups.IndexOfId(id), Db(), false);
            groups.LoadFromDB(Db());
            TPathsList otherEveryRow = TPathsList::ForGroup(groups, groups.IndexOfId(id), Db());
            EXPECT_EQ(shown(other), shown(otherEveryRow)) << id;
        }
    }
}

// A group whose rows wait for their places (a merge put them all on one
// position): the list shows each on the place its slot gives it while the
// positions are still being stored aside, and gives the row that position.
TEST_F(PathsListTest, RowsWaitingForTheirPlacesAreListedOnTheirSlotsBeforeTheyAreStored)
{
    const int rows = TGroupsManager::WrittenAtOnce + 44;
    {
        TSqliteTransaction tx(Db());
        for (int i = 0; i < rows; ++i)
            Db().Exec(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS) VALUES (:N, 2, 5)"),
                      {{QStringLiteral("N"), QStringLiteral("W%1").arg(i, 3, 10, QLatin1Char('0'))}});
        tx.Commit();
    }
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    TSlotWriter::SetRowHook([released](std::size_t done) {
        if (done == 0)
            released.wait(); // the job holds before its first write
    });
    TGroupsManager groups;
    TPathsList list = TPathsList::ForGroup(groups, 2, Db());
    const bool writing = TSlotWriter::IsWriting(Db().Path());
    const int storedMeanwhile =
        Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE POS IS NOT 5")).toInt();
    std::vector<int> shown; // the position each row's destination takes, row by row
    for (int row = 0; row < list.Count(); ++row) {
        const TPathRecord* record = list.GetRecord(list.IdOfRow(row), false);
        shown.push_back(record ? record->Pos : -1);
    }
    release.set_value();
    TSlotWriter::WaitAll();
    TSlotWriter::SetRowHook({});

    EXPECT_TRUE(writing);
    EXPECT_EQ(storedMeanwhile, 0);
    // W000 keeps position 5; the others take the free ones from 1 in name order.
    std::vector<int> expected;
    for (int p = 1; p <= rows; ++p)
        expected.push_back(p);
    EXPECT_EQ(shown, expected);
    // and the job has stored the places the list showed
    std::vector<int> stored;
    for (int row = 0; row < list.Count(); ++row)
        stored.push_back(Db().QueryValue(QStringLiteral("SELECT POS FROM RECORDS WHERE ID = :ID"),
                                         {{QStringLiteral("ID"), list.IdOfRow(row)}})
                             .toInt());
    EXPECT_EQ(stored, expected);
}
