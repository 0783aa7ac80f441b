// Merging a sync part: 10,000 destinations (5,000 newer versions of
// destinations the vault holds, on their places, 5,000 new ones, which
// find no free place) into a vault of 10,000 (one on each place), on
// the program's whole path for one part (ImportSyncSingleFile): the part
// opened as a file from outside (read-only, immutable, defensive settings
// and its quick check), read and checked, the merge note written and
// flushed beside it, the rows merged in one transaction, the part closed
// and deleted with its note. Beside it, the least work that gives the same
// rows in the vault with SQLite alone: the part opened read-only, its rows
// read and inserted in one transaction on the vault's connection. Every
// run starts from a fresh copy of the vault and of the part, made outside
// the timed part. The parts of the merge's time are measured beside it:
// reading and checking the part (one decryption per script), writing the
// rows, and the decryptions alone. Medians of several runs, interleaved.
//
//   bench_sync_merge [benchmark flags]
#include "BenchVault.h"
#include "RatioReporter.h"
#include "SampleDestinations.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DayNumber.h"
#include "core/cipher/TextCipher.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/files/DataFolders.h"
#include "core/sync/SyncPartSchema.h"
#include "exchange/sync/SyncImport.h"
#include "exchange/sync/SyncManager.h"
#include "exchange/sync/SyncPartMerge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <vector>

using namespace qm;

namespace {

constexpr int kVault = 10000;
constexpr int kPart = 10000; // the first half newer versions, the second half new

struct TRow {
    QString Name;
    QString UnickId;
    QString Cipher;
    double LastUpdated;
    int Group;
    int Pos;
};

// Destination i of the vault: one on each place of the ten groups, as the
// program keeps them.
int GroupOf(int i) { return i % 10; }
int PlaceOf(int i) { return i / 10 % 1000 + 1; }

// The vault (a data module opened on it, as the program's), the part and
// the rows, made once per program.
class TBenchFiles {
public:
    TBenchFiles()
        : FVault([](TSqliteConnection& db) {
              // Nothing local is waiting for export: the merge writes no outgoing part.
              db.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = 46000"));
              bench::InsertSampleDestinations(db, kVault, PlaceOf);
          })
    {
        VaultTemplate = FDir.path() + QStringLiteral("/vault-template.s3db");
        Part = FDir.path() + QStringLiteral("/part.s3db");
        Incoming = AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncPartsImport));
        QDir().mkpath(Incoming);
        Incoming += QStringLiteral("/240101120000.s3db");

        for (int i = 0; i < kPart; ++i) {
            const QString id = i < kPart / 2 ? QStringLiteral("ID%1").arg(i) : QStringLiteral("NEW%1").arg(i);
            // The newer versions on their places, the new ones without a
            // place (every place of the vault is taken).
            const bool newer = i < kPart / 2;
            PartRows.push_back({QStringLiteral("Destination %1").arg(i), id, EncryptText(bench::SampleScript(i)), 45000.75,
                                newer ? GroupOf(i) : 3, newer ? PlaceOf(i) : 0});
        }
        // The vault as the data module opened it, kept for every run.
        User().Close();
        QFile::copy(AppPaths::UserDatabasePath(), VaultTemplate);
        FVault.DM.ConnectToUserDB();
        {
            TSqliteConnection part;
            part.Open(Part);
            TSqliteTransaction tx(part);
            UpdateSyncDB(part);
            auto st = part.Prepare(Insert());
            for (const TRow& r : PartRows) {
                Bind(st, r);
                st.Execute();
            }
            tx.Commit();
            part.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
    }

    static QString Insert()
    {
        return QStringLiteral(
            "INSERT INTO RECORDS (NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, DATECREATED, EXPIREDATA, "
            "ISDELETED, GROUPID, POS, UNICKID, LASTUPDATED, ISDEFAULT) VALUES (:NAME, 'note', :CT, :CT, 1, 44000.5, 0, "
            "0, :G, :P, :U, :LU, 0)");
    }
    static void Bind(TSqliteStatement& st, const TRow& r)
    {
        st.Reset();
        st.BindText(QStringLiteral("NAME"), r.Name)
            .BindText(QStringLiteral("CT"), r.Cipher)
            .BindText(QStringLiteral("U"), r.UnickId)
            .BindDouble(QStringLiteral("LU"), r.LastUpdated)
            .BindInt(QStringLiteral("G"), r.Group)
            .BindInt(QStringLiteral("P"), r.Pos);
    }

    // The data module's connection to the vault.
    TSqliteConnection& User() { return FVault.DM.UserDB(); }

    // A fresh vault for one run, under the data module's connection.
    void FreshVault()
    {
        User().Close();
        const QString vault = AppPaths::UserDatabasePath();
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(vault + QLatin1String(suffix));
        QFile::copy(VaultTemplate, vault);
        FVault.DM.ConnectToUserDB();
    }

    // The part waiting in the import folder, as a sync brings it.
    void FreshIncomingPart() const
    {
        QFile::remove(Incoming);
        QFile::copy(Part, Incoming);
    }

    QString VaultTemplate, Part, Incoming;
    std::vector<TRow> PartRows;

private:
    QTemporaryDir FDir;
    bench::TBenchVault FVault;
};

TBenchFiles& Files()
{
    static TBenchFiles files;
    return files;
}

// The whole merge of one part, as a sync runs it.
void BM_MergePart(benchmark::State& state)
{
    TBenchFiles& f = Files();
    QString failure;
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshVault();
        f.FreshIncomingPart();
        state.ResumeTiming();
        const TSyncPartOutcome outcome = ImportSyncSingleFile(f.Incoming);
        state.PauseTiming();
        if (outcome != TSyncPartOutcome::spMerged || QFile::exists(f.Incoming))
            failure = QStringLiteral("the part was not merged and deleted");
        else if (f.User().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt() != kVault + kPart / 2)
            failure = QStringLiteral("the merge did not take every row");
        state.ResumeTiming();
    }
    if (!failure.isEmpty())
        state.SkipWithError(failure.toStdString().c_str());
    state.SetItemsProcessed(state.iterations() * kPart);
}
BENCHMARK(BM_MergePart)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The baseline: the part's rows read with SQLite alone and inserted as they
// are, in one transaction on the vault's connection.
void BM_PlainInserts(benchmark::State& state)
{
    TBenchFiles& f = Files();
    const QByteArray part = QFile::encodeName(f.Part);
    const char* const select = "SELECT NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, DATECREATED, EXPIREDATA, "
                               "ISDELETED, GROUPID, POS, UNICKID, LASTUPDATED, ISDEFAULT FROM RECORDS";
    const char* const insert = "INSERT INTO RECORDS (NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, "
                               "DATECREATED, EXPIREDATA, ISDELETED, GROUPID, POS, UNICKID, LASTUPDATED, ISDEFAULT) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshVault();
        state.ResumeTiming();
        sqlite3* from = nullptr;
        ok = sqlite3_open_v2(part.constData(), &from, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK && ok;
        sqlite3* db = f.User().Handle();
        ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        sqlite3_stmt* read = nullptr;
        sqlite3_stmt* write = nullptr;
        sqlite3_prepare_v2(from, select, -1, &read, nullptr);
        sqlite3_prepare_v2(db, insert, -1, &write, nullptr);
        int rows = 0;
        while (sqlite3_step(read) == SQLITE_ROW) {
            for (int c = 0; c < 13; ++c)
                sqlite3_bind_value(write, c + 1, sqlite3_column_value(read, c));
            ok = sqlite3_step(write) == SQLITE_DONE && ok;
            sqlite3_reset(write);
            ++rows;
        }
        sqlite3_finalize(read);
        sqlite3_finalize(write);
        ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && rows == kPart && ok;
        sqlite3_close(from);
    }
    if (!ok)
        state.SkipWithError("a plain read or insert failed");
    state.SetItemsProcessed(state.iterations() * kPart);
}
BENCHMARK(BM_PlainInserts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// Where the merge's time goes: reading and checking the part's rows (each
// script decrypted once)...
void BM_ReadPartRecords(benchmark::State& state)
{
    TBenchFiles& f = Files();
    TSqliteConnection user;
    user.Open(f.VaultTemplate, TSqliteConnection::TOpenMode::ReadOnlyForeign);
    TSqliteConnection part;
    for (auto _ : state) {
        part.Open(f.Part, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        TSyncManager manager(user, part);
        benchmark::DoNotOptimize(manager.ReadRecords().size());
    }
    state.SetItemsProcessed(state.iterations() * kPart);
}
BENCHMARK(BM_ReadPartRecords)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// ...writing the rows read (updates; inserts, each with its service block read)...
void BM_WritePartRecords(benchmark::State& state)
{
    TBenchFiles& f = Files();
    std::vector<TSyncRecordRow> rows;
    {
        TSqliteConnection user;
        user.Open(f.VaultTemplate, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        TSqliteConnection part;
        part.Open(f.Part, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        rows = TSyncManager(user, part).ReadRecords();
    }
    for (auto _ : state) {
        state.PauseTiming();
        f.FreshVault();
        TSqliteConnection part;
        state.ResumeTiming();
        TSyncManager(f.User(), part).MergeRecords(rows);
    }
    state.SetItemsProcessed(state.iterations() * kPart);
}
BENCHMARK(BM_WritePartRecords)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// ...and, of the reading, the decryptions alone.
void BM_DecryptScripts(benchmark::State& state)
{
    TBenchFiles& f = Files();
    for (auto _ : state)
        for (const TRow& r : f.PartRows)
            benchmark::DoNotOptimize(DecryptText(r.Cipher));
    state.SetItemsProcessed(state.iterations() * kPart);
}
BENCHMARK(BM_DecryptScripts)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QM_NONINTERACTIVE", "1");
    Files(); // the vault, the part and the rows are made before anything is timed
    return bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nSync-part merge beside the plain read and inserts of the same rows (same run, %d rows into %d):\n",
                    kPart, kVault);
        r.PrintRatio("merge / plain read and inserts", "BM_MergePart", "BM_PlainInserts", "goal <= 2x");
        r.PrintRatio("reading and checking the part", "BM_ReadPartRecords", "BM_PlainInserts", "part of it");
        r.PrintRatio("writing the rows", "BM_WritePartRecords", "BM_PlainInserts", "part of it");
        r.PrintRatio("the decryptions alone", "BM_DecryptScripts", "BM_PlainInserts", "part of it");
    });
}
