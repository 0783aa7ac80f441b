#include "DestinationsFixture.h"
#include "exchange/destinations/WorkingList.h"

#include <QRandomGenerator>

using namespace qm;
using namespace qm::test;

namespace {

class WorkingListTest : public DestinationsFixture {};

// The first free position as a search of the whole list gives it.
int FirstFreeBySearch(const TDestinationWorkingList& list, int group, int from)
{
    for (int k = std::max(from, 1); k <= TGroupItem::SlotCount; ++k) {
        bool held = false;
        for (const auto& rec : list.Records().RecordsList())
            held = held || (rec->GroupID == group && rec->Pos == k);
        if (!held)
            return k;
    }
    return TGroupItem::SlotCount;
}

} // namespace

// The first free position stays that of a search of the list while
// destinations move, are appended and leave positions free again: in a
// group whose positions from 11 are all held (the answer is then 1000), in
// sparse ones, in one without destinations, from starts inside and outside
// the positions.
TEST_F(WorkingListTest, FirstFreePositionFollowsEveryMove)
{
    // Group 3 holds every position from 11 to 1000; groups 0 to 2 a few.
    Db().Exec(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 11 UNION ALL SELECT k + 1 FROM n WHERE k < 1000) "
                             "INSERT INTO RECORDS (NAME, GROUPID, POS, UNICKID) SELECT 'F' || k, 3, k, 'UF' || k FROM n"));
    for (int i = 0; i < 30; ++i)
        Db().Exec(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, UNICKID) VALUES (:N, :G, :P, :U)"),
                  {{QStringLiteral("N"), QStringLiteral("D%1").arg(i)},
                   {QStringLiteral("G"), i % 3},
                   {QStringLiteral("P"), 9 + i / 2},
                   {QStringLiteral("U"), QStringLiteral("U%1").arg(i)}});
    TDestinationWorkingList list;
    ASSERT_TRUE(list.Load(Db()));

    QRandomGenerator random(40);
    // 11 first and last: the answer kept from one step to the next is the
    // one the import asks for, and it is checked before any other start
    // replaces it.
    const int froms[] = {11, -5, 0, 1, 12, 20, 999, 1000, 1001, 11};
    const auto check = [&](int step) {
        for (int group = 0; group <= 4; ++group)
            for (int from : froms)
                ASSERT_EQ(list.FirstFreePos(group, from), FirstFreeBySearch(list, group, from))
                    << "step " << step << ", group " << group << ", from " << from;
    };
    check(-1);
    for (int step = 0; step < 400; ++step) {
        const auto& rows = list.Records().RecordsList();
        TPathRecord* rec = rows[std::size_t(random.bounded(int(rows.size())))].get();
        const int group = random.bounded(5);
        const int choice = random.bounded(10);
        if (choice < 4) {
            // Onto the first free position of a group, as the import places.
            list.SetPlace(rec, group, list.FirstFreePos(group, 11));
        } else if (choice < 6) {
            // Out of the positions, or to a position near the start.
            list.SetPlace(rec, group, random.bounded(3) == 0 ? 0 : 1 + random.bounded(30));
        } else if (choice < 8) {
            // A destination of the full group moves away and frees its position.
            list.SetPlace(rec, group, 1000 - random.bounded(3));
        } else {
            auto added = std::make_unique<TPathRecord>();
            added->Name = QStringLiteral("A%1").arg(step);
            added->GroupID = group;
            added->Pos = list.FirstFreePos(group, 11);
            list.Append(std::move(added));
        }
        check(step);
    }
}
