// Building a 4x6 challenge (three grids of 24 cells, 3 own faces each) from
// a picture library of 1,000 pictures and 100 own faces: the grid fills with
// their used flags written at once (each picture is read and decoded as it
// is placed, so that a damaged one is left out), and the same with every
// shown picture read from its database once more, as a fresh window would.
// Peak memory is the process's resident high-water mark.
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
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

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

} // namespace

BENCHMARK(BM_Build4x6Challenge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build4x6ChallengeWithPictures)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return qm::bench::RunOffscreen<QGuiApplication>(argc, argv); }
