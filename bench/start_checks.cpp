// What the fail-safe checks cost, each beside its baseline:
// - the start's look at a 50 MB vault before the lock screen (what this
//   account may do with the folder and the files, the header, and the
//   pages SQLite reads for the version: StartFiles::AccessFault and
//   CheckVault as the data module runs them), beside the least that tells
//   the same by hand (access(2) on the folder and the file, the header's
//   first bytes, a read-only connection and the version row);
// - the check of every page beside the lock screen (DatabaseFileCheck::
//   Probe as VaultCheck runs it, on its own connection), beside SQLite
//   alone (a read-only connection, its quick check, the version row); also
//   with a write-ahead log left beside the vault;
// - bounded decoding of a library picture against Qt's plain decoding,
//   and the refusal of a picture whose header announces 60000 x 60000.
// Medians of several runs, interleaved; the ratios are printed at the end.
//
//   bench_start_checks [benchmark flags]
#include "RandomBlobs.h"
#include "RatioReporter.h"
#include "core/AppPaths.h"
#include "core/StartFiles.h"
#include "core/db/DatabaseFileCheck.h"
#include "core/db/SqliteConnection.h"
#include "core/images/ImageDecode.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <cstring>
#include <zlib.h>

using namespace qm;

namespace {

constexpr qint64 kVaultBytes = 50LL * 1024 * 1024;

// A vault-like file of about 50 MB in the vault's place of a private
// Documents folder: a version row and picture-sized blobs.
class TBenchVault {
public:
    TBenchVault()
    {
        AppPaths::SetDocumentsDirOverride(FDir.path() + QStringLiteral("/Documents"));
        QDir().mkpath(AppPaths::DatabaseDir());
        TSqliteConnection db;
        db.Open(Path());
        db.Exec(QStringLiteral("CREATE TABLE VERSION (VER INTEGER)"));
        db.Exec(QStringLiteral("INSERT INTO VERSION VALUES (110)"));
        db.Exec(QStringLiteral("CREATE TABLE USERIMAGE (ID INTEGER PRIMARY KEY, IMG BLOB, ImageTag TEXT)"));
        bench::FillWithRandomBlobs(db, QStringLiteral("INSERT INTO USERIMAGE (IMG, ImageTag) VALUES (:IMG, :CODE)"),
                                   kVaultBytes);
    }
    QString Path() const { return AppPaths::UserDatabasePath(); }

private:
    QTemporaryDir FDir;
};

TBenchVault& Vault()
{
    static TBenchVault vault;
    return vault;
}

// The baseline of the look: the least that tells the same (the file sound,
// its version) with SQLite alone: a read-only connection, its quick check
// and the version row.
void BM_PlainCheckAndVersion(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(Vault().Path());
    bool ok = true;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        ok = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK && ok;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
        ok = sqlite3_step(st) == SQLITE_ROW && qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") == 0
            && ok;
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "SELECT VER FROM VERSION", -1, &st, nullptr);
        ok = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 110 && ok;
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
    }
    if (!ok)
        state.SkipWithError("the plain check failed");
    state.SetBytesProcessed(state.iterations() * QFileInfo(Vault().Path()).size());
}
BENCHMARK(BM_PlainCheckAndVersion)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The start's look before the lock screen, as the data module runs it.
void BM_StartLook(benchmark::State& state)
{
    for (auto _ : state) {
        const QString access = StartFiles::AccessFault();
        const StartFiles::TVerdict verdict = StartFiles::CheckVault(false);
        if (!access.isEmpty() || verdict.Refused || verdict.Version != 110)
            state.SkipWithError("the start's look failed");
    }
}
BENCHMARK(BM_StartLook)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// Its baseline: the least that tells the same by hand. The folder and the
// file may be read and written, the file starts with a database header
// whose page count its size holds, and SQLite reads its version.
void BM_PlainLook(benchmark::State& state)
{
    const QByteArray folder = QFile::encodeName(AppPaths::DatabaseDir());
    const QByteArray path = QFile::encodeName(Vault().Path());
    bool ok = true;
    for (auto _ : state) {
        ok = ::access(folder.constData(), R_OK | W_OK | X_OK) == 0 && ::access(path.constData(), R_OK | W_OK) == 0 && ok;
        unsigned char header[100];
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header) && ok;
        const off_t size = ::lseek(fd, 0, SEEK_END);
        ::close(fd);
        const quint32 pageSize = qFromBigEndian<quint16>(header + 16);
        ok = std::memcmp(header, "SQLite format 3", 16) == 0 && off_t(qFromBigEndian<quint32>(header + 28)) * pageSize <= size
            && ok;
        sqlite3* db = nullptr;
        ok = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK && ok;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT VER FROM VERSION", -1, &st, nullptr);
        ok = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 110 && ok;
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
    }
    if (!ok)
        state.SkipWithError("the plain look failed");
}
BENCHMARK(BM_PlainLook)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The check of every page beside the lock screen, as VaultCheck runs it.
void BM_ProbeVault(benchmark::State& state)
{
    const QString path = Vault().Path();
    for (auto _ : state) {
        const DatabaseFileCheck::TProbe probe = DatabaseFileCheck::Probe(path, false);
        if (!probe.Fault.isEmpty() || probe.Version != 110)
            state.SkipWithError("the probe failed");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_ProbeVault)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// After an unclean end: the vault's log is still beside it.
void BM_ProbeVaultWithItsLog(benchmark::State& state)
{
    const QString path = Vault().Path();
    TSqliteConnection writer; // holds the log open, as a killed program leaves it
    writer.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
    writer.Exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    writer.Exec(QStringLiteral("UPDATE USERIMAGE SET ImageTag = 'changed' WHERE ID % 50 = 0"));
    for (auto _ : state) {
        const DatabaseFileCheck::TProbe probe = DatabaseFileCheck::Probe(path, false);
        if (!probe.Fault.isEmpty())
            state.SkipWithError("the probe failed");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_ProbeVaultWithItsLog)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

QByteArray LibraryPicture()
{
    QImage image(240, 240, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < 240; y += 8)
        for (int x = 0; x < 240; x += 8)
            p.fillRect(x, y, 8, 8, QColor::fromHsv((x + y) % 360, 120 + (x * y) % 100, 200));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void BM_DecodePlain(benchmark::State& state)
{
    const QByteArray png = LibraryPicture();
    for (auto _ : state) {
        QImage image;
        benchmark::DoNotOptimize(image.loadFromData(png));
    }
}
BENCHMARK(BM_DecodePlain)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

void BM_DecodeBounded(benchmark::State& state)
{
    const QByteArray png = LibraryPicture();
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageDecode::Decode(png).Ok());
}
BENCHMARK(BM_DecodeBounded)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

QByteArray Chunk(const char* type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    qToBigEndian(quint32(data.size()), out.data());
    const QByteArray body = QByteArray(type, 4) + data;
    char crc[4];
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))), crc);
    return out + body + QByteArray(crc, 4);
}

void BM_RefuseHugeHeader(benchmark::State& state)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian(quint32(60000), ihdr.data());
    qToBigEndian(quint32(60000), ihdr.data() + 4);
    ihdr[8] = 8;
    ihdr[9] = 6;
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr)
        + Chunk("IDAT", QByteArray::fromHex("789c636000000002000155")) + Chunk("IEND", QByteArray());
    for (auto _ : state) {
        const ImageDecode::TResult result = ImageDecode::Decode(png);
        if (result.Ok() || !result.Refusal.contains(QLatin1String("no side may exceed")))
            state.SkipWithError("a 60000 x 60000 picture was not refused by its header");
    }
}
BENCHMARK(BM_RefuseHugeHeader)->Unit(benchmark::kMicrosecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Vault(); // the vault is made before anything is timed
    return bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nStart checks beside their baselines (same run, a 50 MB vault):\n");
        r.PrintRatio("look before the lock screen / plain look", "BM_StartLook", "BM_PlainLook", "for scale");
        r.PrintRatio("check of every page beside it / plain check", "BM_ProbeVault", "BM_PlainCheckAndVersion",
                     "for scale");
        r.PrintRatio("the same with its log beside it", "BM_ProbeVaultWithItsLog", "BM_PlainCheckAndVersion", "for scale");
        r.PrintRatio("bounded decoding / plain decoding", "BM_DecodeBounded", "BM_DecodePlain", "for scale");
        r.PrintRatio("refusal by the header / plain decoding", "BM_RefuseHugeHeader", "BM_DecodePlain", "for scale");
    });
}
