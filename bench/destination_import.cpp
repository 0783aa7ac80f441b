// Importing a destination archive of 5,000 destinations into a vault of
// 7,500 in a real file, which the import fills to 10,000, every place of
// the ten groups (1,000 each; a vault of 10,000 would leave the new
// destinations no place, and they would be refused): half of the entries
// merged by identity, half inserted after a look-up by identity and by
// name. The whole session is timed, to the vault's connection closed (its
// write-ahead log put into the vault), beside the least work that reads the
// same entries: libzip alone reading each entry, the destination file split
// into name and script, and the script parsed. The vault and the archive
// are made before anything is timed; each figure is the median of several
// runs.
//
//   bench_destination_import [benchmark flags]
#include "RatioReporter.h"
#include "SampleDestinations.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/script/ScriptParser.h"
#include "core/zip/Zip.h"
#include "exchange/destinations/DestinationImport.h"
#include "records/destfile/DestinationFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <zip.h>

using namespace qm;

namespace {

// A group holds 1000 destinations: the vault and the archive's new entries
// together fill all ten.
constexpr int kVault = 7500;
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
            // others are new ones (an identity the vault does not know), each
            // in a group but without a place yet: they fill the free places,
            // so the vault ends with every group full and nothing refused.
            const bool merge = i % 2 == 0;
            const int v = merge ? (i / 2) * (kVault / (kArchive / 2)) : kVault + i;
            const QString name = QStringLiteral("%1 %2").arg(merge ? QStringLiteral("Destination") : QStringLiteral("New")).arg(v);
            const QString script = merge ? PlacedScript(v, v % 10, v / 10 + 1) : PlacedScript(v, (i / 2) % 10, 0);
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

// The baseline: the archive's entries read with libzip alone (the same
// password), each destination file split into its name and script, and
// the script parsed.
void BM_PlainReadAndParse(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(Files().Archive);
    const QByteArray password = AppSettings::DestinationArchivePassword().toUtf8();
    bool ok = true;
    for (auto _ : state) {
        int error = 0;
        zip_t* z = zip_open(path.constData(), ZIP_RDONLY, &error);
        if (!z) {
            ok = false;
            break;
        }
        zip_set_default_password(z, password.constData());
        const zip_int64_t n = zip_get_num_entries(z, 0);
        int parsed = 0;
        QByteArray data;
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t st;
            if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0)
                continue;
            data.resize(qsizetype(st.size));
            zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
            const zip_int64_t got = f ? zip_fread(f, data.data(), st.size) : -1;
            if (f)
                zip_fclose(f);
            if (got != zip_int64_t(st.size) || data.size() < 8)
                continue;
            // two fields, each a 32-bit little-endian length and its bytes
            const auto length = [&data](qsizetype at) { return qFromLittleEndian<qint32>(data.constData() + at); };
            const qint32 nameLength = length(0);
            const QString name = QString::fromLatin1(data.constData() + 4, nameLength);
            const qint32 scriptLength = length(4 + nameLength);
            const QString script = QString::fromLatin1(data.constData() + 8 + nameLength, scriptLength);
            TScriptParser parser;
            parser.ParseOperationsText(script);
            parsed += parser.IsEmptyScript() || name.isEmpty() ? 0 : 1;
        }
        zip_close(z);
        ok = ok && parsed == kArchive;
    }
    if (!ok)
        state.SkipWithError("an entry did not read back");
    state.SetItemsProcessed(state.iterations() * kArchive);
}
BENCHMARK(BM_PlainReadAndParse)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

int CountRows(const QString& vault)
{
    TSqliteConnection db;
    db.Open(vault, TSqliteConnection::TOpenMode::ReadWrite);
    return db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt();
}

// The import, from opening the archive to the end of the session (the
// working list let go, as when the window closes) and the vault's
// connection closed; each run on a fresh copy of the vault, made outside
// the timed part.
void BM_ImportArchiveIntoVault(benchmark::State& state)
{
    QString failure;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(Files().Work());
        QFile::copy(Files().Vault, Files().Work());
        TSqliteConnection db;
        db.Open(Files().Work(), TSqliteConnection::TOpenMode::ReadWrite);
        TNoWindows ui;
        auto import = std::make_unique<TDestinationImport>(ui, db);
        state.ResumeTiming();
        const bool ok = import->ImportPathFile(Files().Archive);
        const int imported = import->ImportedCount();
        const int withoutPlace = int(import->NoPlaceNames().size());
        import.reset();
        // The connection's close checkpoints the write-ahead log the session
        // left (some MiB) into the vault.
        db.Close();
        state.PauseTiming();
        if (!ok || imported != kArchive)
            failure = QStringLiteral("the archive did not import whole (%1 of %2 imported, %3 without a place)")
                          .arg(imported)
                          .arg(kArchive)
                          .arg(withoutPlace);
        else if (CountRows(Files().Work()) != kVault + kArchive / 2)
            failure = QStringLiteral("unexpected number of destinations");
        state.ResumeTiming();
    }
    if (!failure.isEmpty())
        state.SkipWithError(failure.toStdString().c_str());
    state.SetItemsProcessed(state.iterations() * kArchive);
}
BENCHMARK(BM_ImportArchiveIntoVault)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    Files(); // vault and archive, outside every timed region
    return bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nDestination import beside its baseline (same run, %d entries into a vault of %d, filling it to %d):\n",
                    kArchive, kVault, kVault + kArchive / 2);
        r.PrintRatio("import / plain read and parse", "BM_ImportArchiveIntoVault", "BM_PlainReadAndParse",
                     "goal <= 2x");
    });
}
