#include "ModelTestSupport.h"
#include "core/db/WriteGate.h"
#include "core/model/GroupsManager.h"
#include "core/model/SlotWriter.h"

#include <QFile>
#include <csignal>
#include <atomic>
#include <future>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;

namespace {

using TStored = std::map<int, std::pair<int, QVariant>>; // ID -> GROUPID, POS

// A vault as a sync merge leaves it, with more rows to move than a job
// writes in one batch: group 1 holds 700 rows that all name position 5,
// group 0 its 1000 positions taken and 300 rows more that name position 7
// (stored without a place), group 3 rows whose POS is empty or a text.
class SlotWriterTest : public test::TUserDBTest {
protected:
    void SetUp() override
    {
        TUserDBTest::SetUp();
        TSqliteTransaction tx(Db);
        auto st = Db.Prepare(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, UNICKID) VALUES (:N, :G, :P, :N)"));
        const auto add = [&](const QString& name, int group, const QVariant& pos) {
            st.Reset();
            st.BindText(QStringLiteral("N"), name).BindInt(QStringLiteral("G"), group);
            st.Bind(st.ParameterIndex(QStringLiteral("P")), pos);
            st.Execute();
        };
        for (int i = 0; i < 1000; ++i)
            add(QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0')), 0, i + 1);
        for (int i = 0; i < 300; ++i)
            add(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), 0, 7);
        for (int i = 0; i < 700; ++i)
            add(QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')), 1, 5);
        add(QStringLiteral("empty"), 3, QVariant());
        add(QStringLiteral("text"), 3, QStringLiteral("x"));
        tx.Commit();
        Original = Stored(Db);
        Db.BackupTo(Pristine());
        // What a load that stores its positions at once gives, on a copy.
        const QString copy = Home.Root() + QStringLiteral("/reference.s3db");
        Db.BackupTo(copy);
        TSqliteConnection ref;
        ref.Open(copy, TSqliteConnection::TOpenMode::ReadWrite);
        TGroupsManager m;
        m.LoadRecordsFromDB(ref);
        Reference = Stored(ref);
        ReferenceSlots = Slots(m);
        ASSERT_GT(Moved(Original, Reference), int(TSlotWriter::BatchRows) + 200); // two batches
    }

    void TearDown() override
    {
        TSlotWriter::SetRowHook({});
        TSlotWriter::WaitAll();
        TUserDBTest::TearDown();
    }

    QString Pristine() const { return Home.Root() + QStringLiteral("/pristine.s3db"); }
    // The vault as SetUp made it again (Db closed while open is false).
    void Restore(bool open = true)
    {
        const QString path = Db.Path();
        Db.Close();
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        ASSERT_TRUE(QFile::copy(Pristine(), path));
        if (open)
            Db.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
    }

    static TStored Stored(TSqliteConnection& db)
    {
        TStored stored;
        auto st = db.Prepare(QStringLiteral("SELECT ID, GROUPID, POS FROM RECORDS"));
        while (st.Next())
            stored[int(st.Int(0))] = {int(st.Int(1)), st.Value(2)};
        return stored;
    }
    static int Moved(const TStored& from, const TStored& to)
    {
        int moved = 0;
        for (const auto& [id, row] : from)
            moved += to.count(id) && to.at(id) != row ? 1 : 0;
        return moved;
    }
    // Every slot of every group as "group:pos:id", the rows without a place
    // as "group:-:id".
    static QStringList Slots(const TGroupsManager& m)
    {
        QStringList out;
        for (int idx = 0; idx < m.GroupCount(); ++idx) {
            const TGroupItem g = m.GetGroups(idx);
            for (int k = 1; k <= TGroupItem::SlotCount; ++k)
                if (!g.Recs[k].Empty)
                    out << QStringLiteral("%1:%2:%3").arg(g.id).arg(k).arg(g.Recs[k].Id);
            QStringList without;
            for (const TShortRecItem& item : g.NoPlaceRecs)
                without << QStringLiteral("%1:-:%2").arg(g.id).arg(item.Id);
            without.sort();
            out << without;
        }
        return out;
    }
    // Rows of one group that share a position.
    int Doubles()
    {
        return Db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM RECORDS WHERE POS > 0 "
                                            "GROUP BY GROUPID, POS HAVING COUNT(*) > 1)"))
            .toInt();
    }
    int IdOf(const QString& name)
    {
        return Db.QueryValue(QStringLiteral("SELECT ID FROM RECORDS WHERE NAME = :N"), {{QStringLiteral("N"), name}}).toInt();
    }

    TStored Original, Reference;
    QStringList ReferenceSlots;
};

} // namespace

// Aside, the slots are there when the load returns and the positions stored
// are those a load that writes them at once stores; a few are stored at once.
TEST_F(SlotWriterTest, PositionsStoredAsideAreThoseStoredAtOnce)
{
    TGroupsManager m;
    m.LoadRecordsFromDB(Db, TSlotWrites::Aside);
    EXPECT_EQ(Slots(m), ReferenceSlots);
    TSlotWriter::WaitAll();
    EXPECT_FALSE(TSlotWriter::IsWriting(Db.Path()));
    EXPECT_EQ(Stored(Db), Reference);
    EXPECT_EQ(Doubles(), 0);

    // Nothing is left to store: the next load writes nothing.
    const qint64 before = Db.QueryValue(QStringLiteral("SELECT total_changes()")).toLongLong();
    TGroupsManager again;
    again.LoadRecordsFromDB(Db, TSlotWrites::Aside);
    EXPECT_EQ(Slots(again), ReferenceSlots);
    EXPECT_EQ(Db.QueryValue(QStringLiteral("SELECT total_changes()")).toLongLong(), before);

    // A handful of moves is stored before the load returns.
    Db.Exec(QStringLiteral("UPDATE RECORDS SET POS = 5 WHERE NAME IN ('c001', 'c002')"));
    again.LoadRecordsFromDB(Db, TSlotWrites::Aside);
    EXPECT_FALSE(TSlotWriter::IsWriting(Db.Path()));
    EXPECT_EQ(Stored(Db), Reference);
}

// What another connection changes while the positions are being stored is
// kept; the next load settles it, and no row holds two places.
TEST_F(SlotWriterTest, AChangeMadeWhileThePositionsAreStoredIsKept)
{
    const int moved = IdOf(QStringLiteral("c699"));     // given a place in a later batch; the user moves it
    const int regrouped = IdOf(QStringLiteral("n299")); // left without a place; moved to group 5 at the POS read
    const int deleted = IdOf(QStringLiteral("c698"));
    const int renamed = IdOf(QStringLiteral("c697")); // its place is stored all the same
    const QString path = Db.Path();
    TSlotWriter::SetRowHook([&](std::size_t done) {
        if (done != TSlotWriter::BatchRows)
            return;
        TSqliteConnection other; // on the job's thread, between two of its batches
        other.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
        other.Exec(QStringLiteral("UPDATE RECORDS SET POS = 900 WHERE ID = :ID"), {{QStringLiteral("ID"), moved}});
        other.Exec(QStringLiteral("UPDATE RECORDS SET GROUPID = 5 WHERE ID = :ID"), {{QStringLiteral("ID"), regrouped}});
        other.Exec(QStringLiteral("DELETE FROM RECORDS WHERE ID = :ID"), {{QStringLiteral("ID"), deleted}});
        other.Exec(QStringLiteral("UPDATE RECORDS SET NAME = 'renamed' WHERE ID = :ID"), {{QStringLiteral("ID"), renamed}});
    });
    TGroupsManager m;
    m.LoadRecordsFromDB(Db, TSlotWrites::Aside);
    TSlotWriter::WaitAll();

    TStored stored = Stored(Db);
    EXPECT_EQ(stored.at(moved), std::make_pair(1, QVariant(900)));
    EXPECT_EQ(stored.at(regrouped), std::make_pair(5, QVariant(7)));
    EXPECT_EQ(stored.count(deleted), 0u);
    EXPECT_EQ(stored.at(renamed), Reference.at(renamed));
    for (const auto& [id, row] : stored) {
        if (id != moved && id != regrouped) {
            EXPECT_EQ(row, Reference.at(id)) << id;
        }
    }

    // The next load takes the changes in; every row has one place or none.
    TGroupsManager next;
    next.LoadRecordsFromDB(Db);
    EXPECT_EQ(Doubles(), 0);
    const QStringList settled = Slots(next);
    EXPECT_TRUE(settled.contains(QStringLiteral("1:900:%1").arg(moved)));
    EXPECT_TRUE(settled.contains(QStringLiteral("5:7:%1").arg(regrouped)));
    EXPECT_EQ(settled.size(), int(Stored(Db).size()));
}

// A job ended in the middle, by the exit or killed with its transaction
// open or between two: the batches it committed stay, the rest are as the
// load read them, and the next load gives every row the place the first
// gave it.
TEST_F(SlotWriterTest, AJobEndedInTheMiddleLeavesAVaultTheNextLoadSettlesTheSame)
{
    struct TCase {
        const char* What;
        std::size_t At; // the rows done when it ends
        bool Kill;      // killed (else stopped for the exit)
    };
    const TCase cases[] = {
        {"killed between two batches", TSlotWriter::BatchRows, true},
        {"killed in a batch", TSlotWriter::BatchRows + 100, true},
        {"stopped for the exit in a batch", TSlotWriter::BatchRows + 10, false},
    };
    const QString path = Db.Path();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // (no connection of this process is open on the file across the fork)
        Restore(!c.Kill);
        if (c.Kill) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                TSlotWriter::SetRowHook([at = c.At](std::size_t done) {
                    if (done == at)
                        ::kill(::getpid(), SIGKILL);
                });
                TSqliteConnection own;
                own.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
                TGroupsManager m;
                m.LoadRecordsFromDB(own, TSlotWrites::Aside);
                TSlotWriter::WaitAll();
                ::_exit(1); // not killed
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            Db.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
        } else {
            TSlotWriter::SetRowHook([at = c.At](std::size_t done) {
                if (done == at)
                    TSlotWriter::RequestStop();
            });
            TGroupsManager m;
            m.LoadRecordsFromDB(Db, TSlotWrites::Aside);
            TSlotWriter::WaitAll();
            TSlotWriter::SetRowHook({});
        }
        const TStored left = Stored(Db);
        EXPECT_EQ(Moved(Original, left), int(TSlotWriter::BatchRows)); // the first batch, no more
        EXPECT_EQ(Moved(left, Reference), Moved(Original, Reference) - int(TSlotWriter::BatchRows));

        TGroupsManager next;
        next.LoadRecordsFromDB(Db);
        EXPECT_EQ(Slots(next), ReferenceSlots);
        EXPECT_EQ(Stored(Db), Reference);
        EXPECT_EQ(Doubles(), 0);
    }
}

// The job's writes wait for the vault's check like every other write,
// before the job begins its transaction (holding no lock of the vault): none
// is written before the verdict, none is seen, and a refused vault gets none.
TEST_F(SlotWriterTest, TheJobWaitsForTheVaultsCheck)
{
    for (const bool sound : {true, false}) { // (a refused gate stays refused)
        SCOPED_TRACE(sound ? "sound" : "damaged");
        Restore();
        std::atomic<std::size_t> written{0};
        TSlotWriter::SetRowHook([&written](std::size_t done) { written = done; });
        const std::shared_ptr<TWriteGate> gate = TWriteGate::Hold(Db.Path());
        TGroupsManager m;
        m.LoadRecordsFromDB(Db, TSlotWrites::Aside);
        gate->AwaitWaiting(1); // the job waits for the verdict
        EXPECT_EQ(written.load(), 0u);
        EXPECT_EQ(Stored(Db), Original);
        if (sound)
            gate->Open();
        else
            gate->Refuse(QStringLiteral("damaged"));
        TSlotWriter::WaitAll();
        TSlotWriter::SetRowHook({});
        EXPECT_EQ(Stored(Db), sound ? Reference : Original);
        EXPECT_EQ(Slots(m), ReferenceSlots); // the slots are the load's either way
    }
}
