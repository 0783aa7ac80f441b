// Importing a destination archive of 5,000 destinations into a vault of
// 10,000 (half of them merged by identity, half inserted after a look-up by
// identity and by name), beside reading and parsing the same 5,000 entries
// alone. The import's look-ups must not search the list per entry, so the
// import should stay within a small multiple of the reading. The vault and
// the archive are made before anything is timed; each figure is the median
// of several runs.
#include "RatioReporter.h"
#include "SampleDestinations.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/script/ScriptParser.h"
#include "core/zip/Zip.h"
#include "exchange/destinations/DestinationImport.h"
#include "records/destfile/BoundedBuffer.h"
#include "records/destfile/DestinationFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <benchmark/benchmark.h>

using namespace qm;

namespace {

constexpr int kVault = 10000;
constexpr int kArchive = 5000;

// The sample script of destination i, placed in a group and at a position
// (group -1: no place, as a file without one).
QString PlacedScript(int i, int group, int pos)
{
    TScriptParser parser;
    parser.ParseOperationsText(bench::SampleScript(i));
    if (group >= 0) {
        parser.ServiceInfo()->SetGroupID(QString::number(group));
        parser.ServiceInfo()->SetPos(QString::number(pos));
    }
    return parser.GetOperationsText();
}

class TNoWindows final : public IDestinationImportUi {
public:
    void SetProgress(const QString&, int) override {}
    void CloseProgress() override {}
    void ProcessEvents() override {}
    void ShowMessage(const QString&) override {}
    bool ConfirmAddressChange(const QString&) override { return true; }
};

// The vault file and the archive, made once for all runs.
class TFiles {
public:
    TFiles()
    {
        AppPaths::SetDocumentsDirOverride(FDir.path());
        AppSettings::SetFilePathOverride(FDir.path() + QStringLiteral("/quillmere.conf"));
        Vault = FDir.path() + QStringLiteral("/vault.s3db");
        Archive = FDir.path() + QStringLiteral("/import.qmb");
        {
            TSqliteConnection db;
            db.Open(Vault);
            UserSchema::CreateCurrent(db);
            bench::InsertSampleDestinations(db, kVault, [](int i) { return i / 10 + 1; });
        }
        TZip zip = TZip::CreateZipper();
        zip.Open(Archive, AppSettings::DestinationArchivePassword());
        for (int i = 0; i < kArchive; ++i) {
            // Every even entry is a destination of the vault, at its place; the
            // others are new ones (an identity the vault does not know, no place).
            const bool merge = i % 2 == 0;
            const int v = merge ? i * 2 : kVault + i;
            const QString name = QStringLiteral("%1 %2").arg(merge ? QStringLiteral("Destination") : QStringLiteral("New")).arg(v);
            const QString script = merge ? PlacedScript(v, v % 10, v / 10 + 1) : PlacedScript(v, -1, 0);
            zip.AddStream(QStringLiteral("entry%1.qid").arg(i), EncodeDestinationFile(name, script));
        }
        zip.Close();
    }
    QString Vault;
    QString Archive;
    QString Work() const { return FDir.path() + QStringLiteral("/work.s3db"); }

private:
    QTemporaryDir FDir;
};

TFiles& Files()
{
    static TFiles files;
    return files;
}

void BM_ReadAndParseArchive(benchmark::State& state)
{
    for (auto _ : state) {
        TZip zip = TZip::CreateUnzipper();
        zip.Open(Files().Archive, AppSettings::DestinationArchivePassword());
        int parsed = 0;
        for (const QString& name : zip.FileList()) {
            QByteArray data;
            TDestinationFileContent content;
            if (!ReadZipEntry(zip, name, MaxDestinationFileBytes, data) || !DecodeDestinationFile(data, content))
                continue;
            TScriptParser parser;
            parser.ParseOperationsText(content.Script);
            parsed += parser.IsEmptyScript() ? 0 : 1;
        }
        zip.Close();
        if (parsed != kArchive)
            state.SkipWithError("an entry did not read back");
    }
    state.SetItemsProcessed(state.iterations() * kArchive);
}
BENCHMARK(BM_ReadAndParseArchive)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

void BM_ImportArchiveIntoVault(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(Files().Work());
        QFile::copy(Files().Vault, Files().Work());
        TSqliteConnection db;
        db.Open(Files().Work(), TSqliteConnection::TOpenMode::ReadWrite);
        TNoWindows ui;
        // The import window keeps its working list from one import to the
        // next; the list is let go outside the timed part, as the window
        // does when it closes.
        auto import = std::make_unique<TDestinationImport>(ui, db);
        state.ResumeTiming();
        const bool ok = import->ImportPathFile(Files().Archive);
        state.PauseTiming();
        if (!ok || import->ImportedCount() != kArchive)
            state.SkipWithError("the archive did not import whole");
        import.reset();
        const int rows = db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt();
        if (rows != kVault + kArchive / 2)
            state.SkipWithError("unexpected number of destinations");
        db.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kArchive);
}
BENCHMARK(BM_ImportArchiveIntoVault)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    Files(); // vault and archive, outside every timed region
    return bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nDestination import beside its baseline (same run, %d entries into %d):\n", kArchive, kVault);
        r.PrintRatio("import / read and parse the archive", "BM_ImportArchiveIntoVault", "BM_ReadAndParseArchive",
                     "goal <= 2x");
    });
}
