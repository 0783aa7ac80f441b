// The daily backup of a 50 MB user database as the start takes it beside
// the lock screen (TakeBaseBackup on the vault check's thread: a read
// transaction holds the vault as it stood, SQLite's online backup copies
// it, and the backup's worker zips the copy under the backup password),
// and its parts (the consistent copy, the zipping); beside the least work
// that gives the same archive: the file copied by hand (read and write; the
// vault's log is folded in, as the program's exit leaves it) or by SQLite's
// online backup, and libzip storing the copy under the same password with
// the same (traditional) encryption. Peak memory is the process's resident
// high-water mark. Medians of several runs; the ratios are printed at the
// end.
//
//   bench_daily_backup [benchmark flags]
#include "RandomBlobs.h"
#include "RatioReporter.h"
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
#include <sqlite3.h>
#include <sys/resource.h>
#include <zip.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <cstdio>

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
    bool begun = true;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(DailyBackupPath(day));
        state.ResumeTiming();
        bool called = false;
        TakeBaseBackup(day, [&called] { called = true; });
        WaitForBaseBackup();
        begun = begun && called;
    }
    if (!begun || !QFileInfo::exists(DailyBackupPath(day)))
        state.SkipWithError("no backup was made");
    state.SetBytesProcessed(state.iterations() * QFileInfo(AppPaths::UserDatabasePath()).size());
    state.counters["archive_MiB"] = double(QFileInfo(DailyBackupPath(day)).size()) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
    state.counters["peak_rss_growth_MiB"] = PeakRssMiB() - before;
}
// zipping runs on a worker
BENCHMARK(BM_DailyBackup)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true)->UseRealTime();

void BM_ConsistentCopy(benchmark::State& state)
{
    Home();
    const QString target = Home().Path(QStringLiteral("copy.s3db"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        TSqliteConnection db;
        db.Open(AppPaths::UserDatabasePath(), TSqliteConnection::TOpenMode::ReadOnly);
        db.BackupTo(target);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(AppPaths::UserDatabasePath()).size());
}
BENCHMARK(BM_ConsistentCopy)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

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
BENCHMARK(BM_ZipUnderPassword)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// libzip alone: the copy stored (not compressed) under the password, as
// the program's backup stores it.
bool ZipByHand(const QByteArray& copy, const QByteArray& archive, const QByteArray& password)
{
    int error = 0;
    zip_t* z = zip_open(archive.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_source_t* file = z ? zip_source_file(z, copy.constData(), 0, -1) : nullptr;
    const zip_int64_t index = file ? zip_file_add(z, "backup.s3db", file, ZIP_FL_ENC_UTF_8) : -1;
    bool ok = index >= 0 && zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0
        && zip_file_set_encryption(z, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE, password.constData()) == 0;
    ok = z && zip_close(z) == 0 && ok;
    return ok;
}

// The baseline: SQLite's online backup into a file, then libzip storing it
// under the password, as plainly as they go.
void BM_PlainBackupAndZip(benchmark::State& state)
{
    Home();
    const QByteArray source = QFile::encodeName(AppPaths::UserDatabasePath());
    const QByteArray copy = QFile::encodeName(Home().Path(QStringLiteral("plain-copy.s3db")));
    const QByteArray archive = QFile::encodeName(Home().Path(QStringLiteral("plain-backup.zip")));
    const QByteArray password = AppSettings::DatabaseBackupPassword().toUtf8();
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(QFile::decodeName(copy));
        QFile::remove(QFile::decodeName(archive));
        state.ResumeTiming();
        sqlite3* from = nullptr;
        sqlite3* to = nullptr;
        sqlite3_open_v2(source.constData(), &from, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_open_v2(copy.constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
        ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE && ok;
        sqlite3_backup_finish(b);
        sqlite3_close_v2(to);
        sqlite3_close_v2(from);
        ok = ZipByHand(copy, archive, password) && ok;
    }
    if (!ok)
        state.SkipWithError("the plain backup failed");
    state.SetBytesProcessed(state.iterations() * QFileInfo(AppPaths::UserDatabasePath()).size());
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_PlainBackupAndZip)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true)->UseRealTime();

// The least of all: the file's bytes copied by hand, then libzip storing
// the copy under the password.
void BM_PlainCopyAndZip(benchmark::State& state)
{
    Home();
    const QByteArray source = QFile::encodeName(AppPaths::UserDatabasePath());
    const QByteArray copy = QFile::encodeName(Home().Path(QStringLiteral("plain-file-copy.s3db")));
    const QByteArray archive = QFile::encodeName(Home().Path(QStringLiteral("plain-file-backup.zip")));
    const QByteArray password = AppSettings::DatabaseBackupPassword().toUtf8();
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(QFile::decodeName(copy));
        QFile::remove(QFile::decodeName(archive));
        state.ResumeTiming();
        const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(copy.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ok = in >= 0 && out >= 0 && ok;
        for (ssize_t n; ok && (n = ::read(in, buffer.data(), buffer.size())) > 0;)
            ok = ::write(out, buffer.data(), size_t(n)) == n;
        ::close(in);
        ::close(out);
        ok = ZipByHand(copy, archive, password) && ok;
    }
    if (!ok)
        state.SkipWithError("the plain copy failed");
    state.SetBytesProcessed(state.iterations() * QFileInfo(AppPaths::UserDatabasePath()).size());
}
BENCHMARK(BM_PlainCopyAndZip)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Home(); // the vault is made before anything is timed
    return bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nDaily backup beside a plain copy and zip of the same file (same run, 50 MB):\n");
        r.PrintRatio("daily backup / file copied by hand and zipped", "BM_DailyBackup/real_time",
                     "BM_PlainCopyAndZip/real_time", "for scale");
        r.PrintRatio("daily backup / SQLite's backup and zip by hand", "BM_DailyBackup/real_time",
                     "BM_PlainBackupAndZip/real_time", "for scale");
        r.PrintRatio("consistent copy alone", "BM_ConsistentCopy", "BM_PlainBackupAndZip/real_time", "part of it");
        r.PrintRatio("zipping alone", "BM_ZipUnderPassword", "BM_PlainBackupAndZip/real_time", "part of it");
    });
}
