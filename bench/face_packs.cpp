// Face packs of 1,000 faces: writing one (each face reduced to 71 x 71 and
// encoded as PNG), reading one back through the pack reader (index, names
// looked up, every entry read into memory within its bounds), the same
// with every picture decoded, and, in the same run, bare libzip reading the
// same entries into memory and plain decoding of the same PNG bytes as the
// baselines. The reader's peak memory above its starting point is reported
// for packs of 250, 1,000 and 4,000 faces: it should stay flat in the count.
// That figure is taken in a fresh process of this program for each pack
// (in this one the reader would reuse heap the writer freed and show no
// growth at all). The packs are written before anything is timed; every
// figure is the median of several runs.
#include "RatioReporter.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "core/AppSettings.h"
#include "pictures/packs/FacePackReader.h"
#include "pictures/packs/FacePackWriter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <vector>
#include <zip.h>

using namespace qm;

namespace {

const QDateTime kStamp(QDate(2024, 3, 1), QTime(12, 0));

// Resident and peak resident memory of the process in KiB.
qint64 StatusKiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key))).trimmed().split(' ').first().toLongLong();
    return -1;
}
// Resets the peak so that the next measure covers only what follows.
void ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct TBenchPacks {
    TBenchPacks()
    {
        AppSettings::SetFilePathOverride(FDir.path() + QStringLiteral("/quillmere.conf"));
        TDecoyGenerator drawn(7);
        for (int i = 0; i < 50; ++i)
            Faces.push_back(drawn.Generate(i).Image);
    }
    ~TBenchPacks() { AppSettings::SetFilePathOverride(QString()); }

    QString Write(int count, const QString& name)
    {
        const QString path = FDir.path() + QLatin1Char('/') + name;
        TFacePackWriter writer(TPackKind::pkFaces, kStamp, path);
        if (!writer.Open())
            return {};
        for (int i = 0; i < count; ++i)
            writer.Add(i + 1, QStringLiteral("WMEY"), Faces[size_t(i % 50)]);
        return writer.Close() ? path : QString();
    }
    QString Pack(int count)
    {
        auto it = FPacks.find(count);
        if (it == FPacks.end())
            it = FPacks.emplace(count, Write(count, QStringLiteral("read-%1.qmf").arg(count))).first;
        return it->second;
    }

    QTemporaryDir FDir;
    std::vector<QImage> Faces;
    std::map<int, QString> FPacks;
};

TBenchPacks& Packs()
{
    static TBenchPacks packs;
    return packs;
}

void BM_WritePack(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        const QString path = Packs().Write(count, QStringLiteral("written.qmf"));
        if (path.isEmpty())
            state.SkipWithError("pack not written");
        QFile::remove(path);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Reads every picture line of a pack; with decode, each picture decoded.
qint64 ReadPack(const QString& path, bool decode)
{
    qint64 bytes = 0;
    TFacePackReader reader(path);
    if (!reader.Open())
        return -1;
    for (const TPackLine& line : reader.PictureLines()) {
        if (decode) {
            const ImageDecode::TResult r = reader.ReadPicture(line);
            bytes += r.Ok() ? r.Image.width() : 0;
        } else {
            QByteArray data;
            reader.ReadPictureBytes(line, data);
            bytes += data.size();
        }
    }
    return bytes;
}

void BM_ReadPack(benchmark::State& state)
{
    const QString path = Packs().Pack(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadPack(path, false));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The argument that makes this program read one pack and report its peak
// memory growth instead of running the benchmarks.
const char* const kMeasureReader = "--measure-reader=";

// In a fresh process: reads every picture line of the pack and prints the
// peak resident memory above what the process held before it began.
int MeasureReader(const QString& path)
{
    const qint64 startKiB = StatusKiB("VmRSS:");
    ResetPeak();
    const qint64 bytes = ReadPack(path, false);
    const qint64 peakKiB = StatusKiB("VmHWM:");
    std::printf("read=%lld peak_above_start_KiB=%lld\n", static_cast<long long>(bytes),
                static_cast<long long>(peakKiB - startKiB));
    return bytes > 0 ? 0 : 1;
}

// The reader's peak memory growth for a pack of range(0) faces, measured in
// a fresh process of this program.
void BM_ReaderPeakMemory(benchmark::State& state)
{
    const QString path = Packs().Pack(int(state.range(0)));
    double peak = -1;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kMeasureReader) + path});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            state.SkipWithError("the reading process failed");
            break;
        }
        const QByteArray out = child.readAllStandardOutput();
        const qsizetype at = out.indexOf("peak_above_start_KiB=");
        if (at >= 0)
            peak = out.mid(at + 21).trimmed().toDouble();
    }
    state.counters["peak_above_start_KiB"] = peak;
}

void BM_ReadPackDecoded(benchmark::State& state)
{
    const QString path = Packs().Pack(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadPack(path, true));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Baseline: libzip alone, every entry but the index read into memory.
void BM_BareLibzipRead(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(Packs().Pack(int(state.range(0))));
    const QByteArray password = AppSettings::FacePackPassword().toUtf8();
    for (auto _ : state) {
        int error = 0;
        zip_t* z = zip_open(path.constData(), ZIP_RDONLY, &error);
        zip_set_default_password(z, password.constData());
        const zip_int64_t n = zip_get_num_entries(z, 0);
        qint64 bytes = 0;
        for (zip_int64_t i = 0; i + 1 < n; ++i) {
            zip_stat_t st;
            zip_stat_index(z, zip_uint64_t(i), 0, &st);
            QByteArray data(qsizetype(st.size), Qt::Uninitialized);
            zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
            bytes += zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        zip_close(z);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Baseline: decoding the same PNG bytes, without any archive.
void BM_BareDecode(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<QByteArray> png;
    {
        TFacePackReader reader(Packs().Pack(count));
        reader.Open();
        for (const TPackLine& line : reader.PictureLines()) {
            QByteArray data;
            reader.ReadPictureBytes(line, data);
            png.push_back(data);
        }
    }
    for (auto _ : state)
        for (const QByteArray& bytes : png) {
            QImage img;
            img.loadFromData(bytes, "PNG");
            benchmark::DoNotOptimize(img.width());
        }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

#define QM_REPEATED ->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true)
BENCHMARK(BM_WritePack)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1) QM_REPEATED;
BENCHMARK(BM_BareLibzipRead)->Arg(1000)->Unit(benchmark::kMillisecond) QM_REPEATED;
BENCHMARK(BM_ReadPack)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond) QM_REPEATED;
BENCHMARK(BM_BareDecode)->Arg(1000)->Unit(benchmark::kMillisecond) QM_REPEATED;
BENCHMARK(BM_ReadPackDecoded)->Arg(1000)->Unit(benchmark::kMillisecond) QM_REPEATED;
BENCHMARK(BM_ReaderPeakMemory)->Arg(250)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (qstrncmp(argv[i], kMeasureReader, qstrlen(kMeasureReader)) == 0)
            return MeasureReader(QString::fromLocal8Bit(argv[i] + qstrlen(kMeasureReader)));
    for (int count : {250, 1000, 4000})
        Packs().Pack(count); // written before anything is timed
    return bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& r) {
        std::printf("\nFace packs beside their baselines (same run):\n");
        r.PrintRatio("read 1,000 / bare libzip read", "BM_ReadPack/1000", "BM_BareLibzipRead/1000", "entries into memory");
        r.PrintRatio("read and decode 1,000 / bare decode", "BM_ReadPackDecoded/1000", "BM_BareDecode/1000",
                     "pictures decoded");
        r.PrintRatio("read 4,000 / read 1,000", "BM_ReadPack/4000", "BM_ReadPack/1000", "linear: about 4x");
    });
}
