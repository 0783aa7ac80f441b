// The daily backup of a 50 MB user database: the consistent copy, the
// zipping under the backup password, and both together as start-up runs
// them. Peak memory is the process's resident high-water mark.
#include "RandomBlobs.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DailyBackup.h"
#include "core/db/SqliteConnection.h"
#include "core/files/FileRoutines.h"
#include "core/zip/FileToZip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace qm;

namespace {

constexpr qint64 kDatabaseBytes = 50LL * 1024 * 1024;

double PeakRssMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kB on Linux
}

// A private home with a user database of about 50 MB of card-like rows and
// picture blobs (random bytes: nothing to gain from compression anyway).
class TBenchHome {
public:
    TBenchHome()
    {
        AppPaths::SetDocumentsDirOverride(FDir.path() + QStringLiteral("/Documents"));
        AppSettings::SetFilePathOverride(FDir.path() + QStringLiteral("/quillmere.conf"));
        QDir().mkpath(AppPaths::DatabaseDir());
        TSqliteConnection db;
        db.Open(AppPaths::UserDatabasePath());
        db.Exec(QStringLiteral("CREATE TABLE SPLASHIMAGES (ID INTEGER PRIMARY KEY, IMG BLOB, CODE TEXT)"));
        bench::FillWithRandomBlobs(db, QStringLiteral("INSERT INTO SPLASHIMAGES (IMG, CODE) VALUES (:IMG, :CODE)"),
                                   kDatabaseBytes);
        db.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    ~TBenchHome()
    {
        AppPaths::SetDocumentsDirOverride(QString());
        AppSettings::SetFilePathOverride(QString());
    }
    QString Path(const QString& name) const { return FDir.path() + QLatin1Char('/') + name; }

private:
    QTemporaryDir FDir;
};

TBenchHome& Home()
{
    static TBenchHome home;
    return home;
}

void BM_DailyBackup(benchmark::State& state)
{
    Home();
    const double before = PeakRssMiB();
    const QDate day(2024, 3, 15);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(DailyBackupPath(day));
        state.ResumeTiming();
        MakeBaseBackup(day);
        WaitForBaseBackup();
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(AppPaths::UserDatabasePath()).size());
    state.counters["archive_MiB"] = double(QFileInfo(DailyBackupPath(day)).size()) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
    state.counters["peak_rss_growth_MiB"] = PeakRssMiB() - before;
}
BENCHMARK(BM_DailyBackup)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime(); // zipping runs on a worker

void BM_ConsistentCopy(benchmark::State& state)
{
    Home();
    const QString target = Home().Path(QStringLiteral("copy.s3db"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        TSqliteConnection db;
        db.Open(AppPaths::UserDatabasePath(), TSqliteConnection::TOpenMode::ReadWrite);
        db.BackupTo(target);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(AppPaths::UserDatabasePath()).size());
}
BENCHMARK(BM_ConsistentCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ZipUnderPassword(benchmark::State& state)
{
    Home();
    const QString source = AppPaths::UserDatabasePath();
    const QString target = Home().Path(QStringLiteral("backup.s3db"));
    const QString password = AppSettings::DatabaseBackupPassword();
    for (auto _ : state) {
        if (!FileToZip(source, target, password))
            state.SkipWithError("zipping failed");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(source).size());
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_ZipUnderPassword)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
