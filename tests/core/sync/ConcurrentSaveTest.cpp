// A change saved on another connection (the endpoint's thread) while a part
// is being written: whatever the order of its stamp, its commit and the
// writer's look at the vault, the change goes into this part or the next,
// never behind the export point unsent.
#include "LockWait.h"
#include "QtText.h"
#include "SqlRows.h"
#include "TempHome.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/sync/ChangeStamp.h"
#include "core/sync/StampedWrite.h"
#include "core/sync/SyncPartWriter.h"
#include "SyncDayNumbers.h"

#include <QDir>
#include <sqlite3.h>
#include <stdexcept>
#include <thread>

using namespace qm;

namespace {

using test::kNoon;
using test::kOneHour;
using test::kOneSecond;

class ConcurrentSaveTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        Path = Home.Root() + QStringLiteral("/user.s3db");
        Ui.Open(Path);
        UserSchema::CreateCurrent(Ui);
        Ui.Exec(QStringLiteral("DELETE FROM RECORDS"));
        Ui.Exec(QStringLiteral("DELETE FROM SPLASHIMAGES"));
        Ui.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = :V, LASTUPDATED = 0"), {{QStringLiteral("V"), kNoon}});
        Endpoint.Open(Path, TSqliteConnection::TOpenMode::ReadWrite);
        Folder = Home.Documents() + QStringLiteral("/Quillmere/QMSyncParts");
    }
    void TearDown() override { TSyncPartWriter::SetPointHook({}); }

    // A destination stored as a save stores it, in its stamped write.
    static void Store(TSqliteConnection& db, TStampedWrite& write, int id, const QString& name)
    {
        db.Exec(QStringLiteral("INSERT OR REPLACE INTO RECORDS (ID, NAME, GROUPID, POS, UNICKID, LASTUPDATED) VALUES "
                               "(:ID, :NAME, 1, :ID, :U, :LU)"),
                {{QStringLiteral("ID"), id},
                 {QStringLiteral("NAME"), name},
                 {QStringLiteral("U"), QStringLiteral("REC%1").arg(id)},
                 {QStringLiteral("LU"), write.Stamp()}});
    }
    static void Save(TSqliteConnection& db, int id, const QString& name, double clock)
    {
        TStampedWrite write(db, clock);
        Store(db, write, id, name);
        write.Commit();
    }
    TSyncPartReport Write(double clock) { return TSyncPartWriter(Ui, Folder, [clock] { return clock; }).Write(); }
    // The names every part written holds.
    QStringList Sent()
    {
        QStringList names;
        for (const QString& file : QDir(Folder).entryList({QStringLiteral("*.s3db")}, QDir::Files, QDir::Name)) {
            TSqliteConnection part;
            part.Open(Folder + QLatin1Char('/') + file, TSqliteConnection::TOpenMode::ReadOnlyForeign);
            names << test::Rows(part, QStringLiteral("SELECT NAME FROM RECORDS ORDER BY NAME"));
        }
        names.sort();
        return names;
    }
    double ExportPoint() { return Ui.QueryValue(QStringLiteral("SELECT LASTEXPORT FROM OPTIONS")).toDouble(); }

    QString Path;
    TSqliteConnection Ui;       // the UI thread's: its saves, and the writer
    TSqliteConnection Endpoint; // another thread's
    QString Folder;
};

} // namespace

// The endpoint's save has taken its stamp and written its row, but not yet
// committed, when a part is written: the writer waits for the vault's lock
// and takes the row into its part; the export point never passes it unsent.
TEST_F(ConcurrentSaveTest, AChangeStampedBeforeTheWriterLooksButCommittedAfterGoesIntoAPart)
{
    Save(Ui, 1, QStringLiteral("Saved in the window"), kNoon + kOneSecond);
    // the endpoint's clock behind the writer's (the same millisecond, or
    // the local time put back meanwhile)
    for (const double behind : {0.0, kOneHour}) {
        SCOPED_TRACE(behind);
        TStampedWrite capture(Endpoint, kNoon + 2 * kOneSecond - behind);
        Store(Endpoint, capture, 2, QStringLiteral("Captured"));

        test::TLockWait wait;
        wait.Watch(Ui);
        const double writerClock = kNoon + 2 * kOneSecond;
        TSyncPartReport first;
        std::thread writer([&] {
            first = Write(writerClock);
            wait.Finish();
        });
        wait.Await();
        EXPECT_TRUE(wait.Waited()) << "the writer looked without the lock";
        capture.Commit();
        writer.join();
        sqlite3_busy_timeout(Ui.Handle(), 5000);
        ASSERT_TRUE(first.Written());

        Write(writerClock + kOneSecond);
        EXPECT_EQ(Sent(), (QStringList{"Captured", "Saved in the window"}));
        QDir(Folder).removeRecursively();
        Ui.Exec(QStringLiteral("DELETE FROM RECORDS WHERE ID = 2"));
        Save(Ui, 1, QStringLiteral("Saved in the window"), kNoon + kOneSecond);
    }
}

// The endpoint's save takes its stamp after the writer has looked at the
// vault and before the export point moves (the part is being put on the
// disk meanwhile), with a clock that does not lie beyond the writer's: its
// stamp lies beyond the export point all the same, and the next part
// carries it.
TEST_F(ConcurrentSaveTest, AChangeStampedWhileThePartIsWrittenGoesIntoTheNextPart)
{
    const double writerClock = kNoon + 2 * kOneSecond;
    for (const double behind : {0.0, kOneHour}) {
        SCOPED_TRACE(behind);
        QDir(Folder).removeRecursively();
        Save(Ui, 1, QStringLiteral("Saved in the window"), ExportPoint() + kOneSecond);
        double stamp = 0;
        TSyncPartWriter::SetPointHook([&](const char* point) {
            if (qstrcmp(point, "selected") != 0)
                return;
            TStampedWrite capture(Endpoint, writerClock - behind);
            Store(Endpoint, capture, 2, QStringLiteral("Captured"));
            capture.Commit();
            stamp = capture.Stamp();
        });
        const TSyncPartReport first = Write(writerClock);
        TSyncPartWriter::SetPointHook({});
        ASSERT_TRUE(first.Written());
        EXPECT_EQ(Sent(), QStringList{"Saved in the window"});
        EXPECT_GT(stamp, ExportPoint());

        const TSyncPartReport next = Write(writerClock + kOneSecond);
        ASSERT_TRUE(next.Written());
        EXPECT_EQ(next.Records, 1);
        EXPECT_EQ(Sent(), (QStringList{"Captured", "Saved in the window"}));
        Ui.Exec(QStringLiteral("DELETE FROM RECORDS WHERE ID = 2"));
    }
}

// However a write ends (its part written, stopped by a failure after its
// look at the vault, or inside a caller's transaction, which holds the
// lock itself and reserves nothing), no reservation outlives it: the stamps
// follow the export point (here set back by hand) and the clock as before.
TEST_F(ConcurrentSaveTest, NoReservationOutlivesTheWrite)
{
    enum TEnd { eWritten, eFailed, eCallerCommitted, eCallerRolledBack };
    const struct {
        const char* what;
        TEnd end;
        double exportPoint; // where the write leaves it
    } cases[] = {
        {"written", eWritten, kNoon + kOneHour},
        {"failed on the way to the disk", eFailed, kNoon},
        {"in a caller's transaction, committed", eCallerCommitted, kNoon + kOneHour},
        {"in a caller's transaction, rolled back", eCallerRolledBack, kNoon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Folder).removeRecursively();
        Ui.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = :V"), {{QStringLiteral("V"), kNoon}});
        Save(Ui, 1, QStringLiteral("One"), kNoon + kOneSecond);
        if (c.end == eFailed) {
            TSyncPartWriter::SetPointHook([](const char* point) {
                if (qstrcmp(point, "built") == 0)
                    throw std::runtime_error("the disk is gone");
            });
            EXPECT_THROW(Write(kNoon + kOneHour), std::runtime_error);
            TSyncPartWriter::SetPointHook({});
        } else if (c.end == eWritten) {
            EXPECT_TRUE(Write(kNoon + kOneHour).Written());
        } else {
            TSqliteTransaction caller(Ui);
            EXPECT_TRUE(Write(kNoon + kOneHour).Written());
            // another connection finds the lock held until the end
            sqlite3_busy_timeout(Endpoint.Handle(), 0);
            EXPECT_THROW({ TStampedWrite held(Endpoint, kNoon); }, TSqlError);
            sqlite3_busy_timeout(Endpoint.Handle(), 5000);
            if (c.end == eCallerCommitted)
                caller.Commit();
        }
        EXPECT_DOUBLE_EQ(ExportPoint(), c.exportPoint);
        // (without the row saved, which a later change is stamped after too)
        Ui.Exec(QStringLiteral("DELETE FROM RECORDS WHERE ID = 1"));
        EXPECT_DOUBLE_EQ(ChangeStamp::Floor(Endpoint), c.exportPoint + ChangeStamp::Step);
        Ui.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = :V"), {{QStringLiteral("V"), kNoon}});
        EXPECT_DOUBLE_EQ(ChangeStamp::Floor(Endpoint), kNoon + ChangeStamp::Step);
        EXPECT_DOUBLE_EQ(ChangeStamp::At(Endpoint, kNoon + kOneSecond), kNoon + kOneSecond);
    }
}
