// Building a 4x6 challenge (three grids of 24 cells, 3 own faces each) from
// a picture library of 1,000 pictures and 100 own faces: the grid fills with
// their used flags written at once (each picture is read and decoded as it
// is placed, so that a damaged one is left out), and the same with every
// shown picture read from its database once more, as a fresh window would;
// beside the least work that shows the same: the 72 pictures of the three
// grids (63 from the library, 9 own faces) read by SQLite alone and
// decoded. Peak memory is the process's resident high-water mark. Medians
// of several runs; the ratios are printed at the end.
//
//   bench_challenge_build [benchmark flags]
#include "OffscreenMain.h"
#include "challenge/ChallengeModel.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "challenge/engine/ChallengeEngine.h"
#include "challenge/engine/LockOutPolicy.h"
#include "challenge/library/ImageObject.h"
#include "challenge/library/LibraryManager.h"
#include "BenchFolders.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>
#include <vector>
#include <sys/resource.h>

#include <cstdio>

using namespace qm;

namespace {

constexpr int kLibraryPictures = 1000;
constexpr int kOwnFaces = 100;

double PeakRssMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A private home with the library and the user's faces, and a running data
// module over them.
class TBenchHome {
    bench::TBenchFolders FFolders; // first made, last gone

public:
    TBenchHome()
    {
        // 50 drawn faces, stored over and over as the 1,000 library pictures
        TDecoyGenerator faces(11);
        std::vector<QByteArray> png;
        for (int i = 0; i < 50; ++i)
            png.push_back(PictureToPng(faces.Generate(i).Image));
        {
            TSqliteConnection lib;
            lib.Open(AppPaths::LibraryDatabasePath());
            LibrarySchema::CreateCurrent(lib);
            TSqliteTransaction tx(lib);
            for (int i = 0; i < kLibraryPictures; ++i)
                lib.Exec(QStringLiteral("INSERT INTO IDENTIMAGE (IMG, ImageTag, USED) VALUES (:IMG, :TAG, 0)"),
                         {{QStringLiteral("IMG"), png[size_t(i % 50)]}, {QStringLiteral("TAG"), faces.TagFor(i)}});
            tx.Commit();
        }
        FDM = std::make_unique<TMainDM>();
        if (!FDM->DataModuleCreate())
            throw std::runtime_error("data module");
        TSqliteTransaction tx(FDM->UserDB());
        for (int i = 0; i < kOwnFaces; ++i)
            FDM->UserDB().Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, IMAGETAG, DATECREATED, USED, ANAME, "
                                              "UNICKID) VALUES (:IMG, 0, '', :D, 0, '', 'X')"),
                               {{QStringLiteral("IMG"), png[size_t(i % 50)]}, {QStringLiteral("D"), 45000.0 + i}});
        tx.Commit();
        Model::LibraryManager().LoadAllFromDB();
    }
    ~TBenchHome()
    {
        Model::FreeLibraryManager();
        FDM->BeforeExit();
        FDM.reset();
    }

private:
    std::unique_ptr<TMainDM> FDM;
};

TBenchHome& Home()
{
    static TBenchHome home;
    return home;
}

// One challenge of three 4x6 grids, passed grid by grid.
void BuildChallenge(bool readPictures, benchmark::State& state)
{
    Home();
    QRandomGenerator rng(1234);
    TLockOutPolicy policy;
    for (auto _ : state) {
        TChallengeEngine engine(Model::LibraryManager(), rng, policy);
        engine.Start(iqm4x6, 3);
        for (int grid = 0; grid < 3; ++grid) {
            if (readPictures)
                for (const TGridCell& cell : engine.Cells()) {
                    cell.Picture->SetImage(QImage()); // read again, as a fresh run would
                    benchmark::DoNotOptimize(cell.Picture->GetImage().width());
                }
            for (int cell : engine.OwnCellsForTest())
                engine.ImageClick(cell);
        }
        if (engine.State() != csPassed)
            state.SkipWithError("challenge not passed");
    }
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

void BM_Build4x6Challenge(benchmark::State& state) { BuildChallenge(false, state); }
void BM_Build4x6ChallengeWithPictures(benchmark::State& state) { BuildChallenge(true, state); }

// The baseline: 63 library pictures and 9 own faces, each read by its ID
// with SQLite alone (one prepared statement per file) and decoded.
void BM_PlainReadAndDecode72(benchmark::State& state)
{
    Home();
    QRandomGenerator rng(1234);
    sqlite3* library = nullptr;
    sqlite3* user = nullptr;
    sqlite3_open_v2(QFile::encodeName(AppPaths::LibraryDatabasePath()).constData(), &library, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_open_v2(QFile::encodeName(AppPaths::UserDatabasePath()).constData(), &user, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* fromLibrary = nullptr;
    sqlite3_stmt* fromUser = nullptr;
    sqlite3_prepare_v2(library, "SELECT IMG FROM IDENTIMAGE WHERE ID = ?", -1, &fromLibrary, nullptr);
    sqlite3_prepare_v2(user, "SELECT IMG FROM USERIMAGE WHERE ID = ?", -1, &fromUser, nullptr);
    const auto idsOf = [](sqlite3* db, const char* sql) {
        std::vector<int> ids;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
        return ids;
    };
    const std::vector<int> libraryIds = idsOf(library, "SELECT ID FROM IDENTIMAGE");
    const std::vector<int> ownIds = idsOf(user, "SELECT ID FROM USERIMAGE WHERE IMGTYPE = 0");
    int decoded = 0;
    const auto readAndDecode = [&decoded](sqlite3_stmt* st, int id) {
        sqlite3_bind_int(st, 1, id);
        if (sqlite3_step(st) == SQLITE_ROW) {
            QImage picture;
            picture.loadFromData(static_cast<const uchar*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
            decoded += picture.isNull() ? 0 : 1;
        }
        sqlite3_reset(st);
    };
    for (auto _ : state) {
        decoded = 0;
        for (int i = 0; i < 63; ++i)
            readAndDecode(fromLibrary, libraryIds[rng.bounded(quint32(libraryIds.size()))]);
        for (int i = 0; i < 9; ++i)
            readAndDecode(fromUser, ownIds[rng.bounded(quint32(ownIds.size()))]);
    }
    sqlite3_finalize(fromLibrary);
    sqlite3_finalize(fromUser);
    sqlite3_close_v2(library);
    sqlite3_close_v2(user);
    if (decoded != 72)
        state.SkipWithError("not every picture decoded");
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

} // namespace

#define QM_REPEATED ->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true)
BENCHMARK(BM_Build4x6Challenge)->Unit(benchmark::kMillisecond) QM_REPEATED;
BENCHMARK(BM_Build4x6ChallengeWithPictures)->Unit(benchmark::kMillisecond) QM_REPEATED;
BENCHMARK(BM_PlainReadAndDecode72)->Unit(benchmark::kMillisecond) QM_REPEATED;

int main(int argc, char** argv)
{
    return qm::bench::RunOffscreen<QGuiApplication>(argc, argv, [](const qm::bench::TRatioReporter& r) {
        std::printf("\n4x6 challenge beside reading and decoding its 72 pictures (same run):\n");
        r.PrintRatio("challenge built / plain read and decode", "BM_Build4x6Challenge", "BM_PlainReadAndDecode72",
                     "for scale");
        r.PrintRatio("with every picture read again", "BM_Build4x6ChallengeWithPictures", "BM_PlainReadAndDecode72",
                     "for scale");
    });
}
