// The close-up of a group of 1,000 destinations in a real file (positions
// 1, 3, 5, ... become 1, 2, 3, ...; each script decrypted, its position
// set, encrypted again and written in one transaction) beside the least
// work that gives the same rows: one loop that reads each script, decrypts
// and parses it, sets the position, encrypts it and updates the row, with
// its two statements prepared once, in one transaction. Medians of several
// runs; at most 1.5x.
//
//   bench_positions_closeup [benchmark flags]
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "records/main/PositionStore.h"
#include "BenchVault.h"
#include "RatioReporter.h"
#include "SampleDestinations.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <vector>

using namespace qm;

namespace {

constexpr int kDestinations = 1000;

bench::TBenchVault& Vault()
{
    static bench::TBenchVault vault([](TSqliteConnection& db) {
        // all in group 0, on every second position
        TSqliteTransaction tx(db);
        auto st = db.Prepare(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, COMMANDTEXT, COMMANDTEXT2, "
                                            "CT2ENCRYPTED, UNICKID, LASTUPDATED) VALUES (:NAME, 0, :POS, :CT, :CT, 1, "
                                            ":U, 45000.5)"));
        for (int i = 0; i < kDestinations; ++i) {
            st.Reset();
            st.BindText(QStringLiteral("NAME"), QStringLiteral("Destination %1").arg(i))
                .BindInt(QStringLiteral("POS"), 2 * i + 1)
                .BindText(QStringLiteral("CT"), EncryptStoredScript(bench::SampleScript(i)).CommandText)
                .BindText(QStringLiteral("U"), QStringLiteral("U%1").arg(i));
            st.Execute();
        }
        tx.Commit();
    });
    return vault;
}

std::vector<int> Ids(TSqliteConnection& db)
{
    std::vector<int> ids;
    auto st = db.Prepare(QStringLiteral("SELECT ID FROM RECORDS WHERE GROUPID = 0 ORDER BY POS"));
    while (st.Next())
        ids.push_back(int(st.Int(0)));
    return ids;
}

void BM_CloseUp(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    const std::vector<int> ids = Ids(db);
    TPositionStore store(db);
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.CloseUp(ids, 1));
    }
}
BENCHMARK(BM_CloseUp)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

void BM_BareLoop(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    const std::vector<int> ids = Ids(db);
    for (auto _ : state) {
        TSqliteTransaction tx(db);
        auto read = db.Prepare(QStringLiteral("SELECT COMMANDTEXT FROM RECORDS WHERE ID = :ID"));
        auto write = db.Prepare(
            QStringLiteral("UPDATE RECORDS SET COMMANDTEXT = :CT, COMMANDTEXT2 = :CT, POS = :POS WHERE ID = :ID"));
        int pos = 1;
        for (int id : ids) {
            read.Reset();
            read.BindInt(QStringLiteral("ID"), id);
            read.Next();
            TScriptParser parser;
            parser.ParseOperationsText(DecryptStoredScript(read.Text(0), QString(), 1));
            parser.ServiceInfo()->SetPos(QString::number(pos));
            write.Reset();
            write.BindText(QStringLiteral("CT"), EncryptStoredScript(parser.GetOperationsText()).CommandText)
                .BindInt(QStringLiteral("POS"), pos)
                .BindInt(QStringLiteral("ID"), id);
            write.Execute();
            ++pos;
        }
        tx.Commit();
    }
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Vault(); // the vault is filled before anything is timed
    bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nClose-up of a 1,000-destination group beside the bare loop (same run):\n");
        r.PrintRatio("close-up / bare loop", "BM_CloseUp", "BM_BareLoop", "at most 1.5x");
    });
    SetUiClock(nullptr);
    return 0;
}
