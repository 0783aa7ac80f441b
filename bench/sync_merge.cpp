// Merging a sync part: 10,000 destinations (5,000 newer versions of
// destinations the vault holds, 5,000 new ones) into a vault of 10,000,
// beside plain SQLite inserts of the same 10,000 rows (one prepared
// statement, one transaction) into the same vault. Every run starts from a
// fresh copy of the vault, made outside the timed part. The parts of the
// merge's time are measured beside it: reading and checking the part (one
// decryption per script), writing the rows, and the decryptions alone.
// Medians of several runs, interleaved.
//
//   bench_sync_merge [benchmark flags]
#include "RatioReporter.h"
#include "SampleDestinations.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DayNumber.h"
#include "core/cipher/TextCipher.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/sync/SyncPartSchema.h"
#include "exchange/sync/SyncManager.h"
#include "exchange/sync/SyncPartMerge.h"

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
};

// The vault, the part and the rows, made once per program.
class TBenchFiles {
public:
    TBenchFiles()
    {
        AppPaths::SetDocumentsDirOverride(FDir.path());
        AppSettings::SetFilePathOverride(FDir.path() + QStringLiteral("/quillmere.conf"));
        VaultTemplate = FDir.path() + QStringLiteral("/vault-template.s3db");
        Vault = FDir.path() + QStringLiteral("/vault.s3db");
        Part = FDir.path() + QStringLiteral("/part.s3db");
        Outgoing = FDir.path() + QStringLiteral("/QMSyncParts");

        for (int i = 0; i < kPart; ++i) {
            const QString id = i < kPart / 2 ? QStringLiteral("ID%1").arg(i) : QStringLiteral("NEW%1").arg(i);
            PartRows.push_back({QStringLiteral("Destination %1").arg(i), id, EncryptText(bench::SampleScript(i)), 45000.75});
        }
        {
            TSqliteConnection db;
            db.Open(VaultTemplate);
            UserSchema::CreateCurrent(db);
            // Nothing local is waiting for export: the merge writes no outgoing part.
            db.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = 46000"));
            bench::InsertSampleDestinations(db, kVault, [](int i) { return i % 1000 + 1; });
            db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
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
            "0, 3, 12, :U, :LU, 0)");
    }
    static void Bind(TSqliteStatement& st, const TRow& r)
    {
        st.Reset();
        st.BindText(QStringLiteral("NAME"), r.Name)
            .BindText(QStringLiteral("CT"), r.Cipher)
            .BindText(QStringLiteral("U"), r.UnickId)
            .BindDouble(QStringLiteral("LU"), r.LastUpdated);
    }

    // A fresh vault for one run, opened on user.
    void FreshVault(TSqliteConnection& user) const
    {
        user.Close();
        QFile::remove(Vault);
        QFile::copy(VaultTemplate, Vault);
        user.Open(Vault, TSqliteConnection::TOpenMode::ReadWrite);
    }

    QString VaultTemplate, Vault, Part, Outgoing;
    std::vector<TRow> PartRows;

private:
    QTemporaryDir FDir;
};

TBenchFiles& Files()
{
    static TBenchFiles files;
    return files;
}

void BM_MergePart(benchmark::State& state)
{
    TBenchFiles& f = Files();
    for (auto _ : state) {
        state.PauseTiming();
        TSqliteConnection user;
        f.FreshVault(user);
        TSqliteConnection part;
        part.Open(f.Part, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        state.ResumeTiming();
        const TSyncPartResult result = TSyncPartMerge(user, part, f.Outgoing, [] { return 46001.0; }).Run();
        if (result.Stats.records_adden != kPart / 2 || result.Stats.records_updated != kPart / 2)
            state.SkipWithError("the merge did not take every row");
    }
    state.SetItemsProcessed(state.iterations() * kPart);
}
BENCHMARK(BM_MergePart)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The baseline: the same rows inserted as they are, with SQLite alone on
// the same connection.
void BM_PlainInserts(benchmark::State& state)
{
    TBenchFiles& f = Files();
    std::vector<QByteArray> names, ciphers, ids;
    for (const TRow& r : f.PartRows) {
        names.push_back(r.Name.toUtf8());
        ciphers.push_back(r.Cipher.toUtf8());
        ids.push_back(r.UnickId.toUtf8());
    }
    // :NAME, :CT (both copies), :U, :LU are the parameters 1 to 4
    const QByteArray sql = TBenchFiles::Insert().toUtf8();
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        TSqliteConnection user;
        f.FreshVault(user);
        state.ResumeTiming();
        sqlite3* db = user.Handle();
        ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        for (size_t i = 0; i < f.PartRows.size(); ++i) {
            sqlite3_bind_text(st, 1, names[i].constData(), int(names[i].size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 2, ciphers[i].constData(), int(ciphers[i].size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 3, ids[i].constData(), int(ids[i].size()), SQLITE_STATIC);
            sqlite3_bind_double(st, 4, f.PartRows[i].LastUpdated);
            ok = sqlite3_step(st) == SQLITE_DONE && ok;
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    }
    if (!ok)
        state.SkipWithError("a plain insert failed");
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
        TSqliteConnection user;
        f.FreshVault(user);
        TSqliteConnection part;
        state.ResumeTiming();
        TSyncManager(user, part).MergeRecords(rows);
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
    Files(); // the vault, the part and the rows are made before anything is timed
    return bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nSync-part merge beside plain inserts of the same rows (same run, %d rows into %d):\n", kPart,
                    kVault);
        r.PrintRatio("merge / plain inserts", "BM_MergePart", "BM_PlainInserts", "for scale");
        r.PrintRatio("reading and checking the part", "BM_ReadPartRecords", "BM_PlainInserts", "part of it");
        r.PrintRatio("writing the rows", "BM_WritePartRecords", "BM_PlainInserts", "part of it");
        r.PrintRatio("the decryptions alone", "BM_DecryptScripts", "BM_PlainInserts", "part of it");
    });
}
