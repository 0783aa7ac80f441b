// The duplicate finder over 1,000 stored faces (240 x 240 PNG, drawn
// portraits, no two alike): making their signatures, and one whole search
// pass that finds no pair (499,500 pairs), each beside decoding the same
// 1,000 pictures in the same run. The faces are read from a real user
// database the way the finder reads them. Medians of several runs; the
// ratios are printed at the end.
//
//   bench_duplicate_search [benchmark flags]
#include "OffscreenMain.h"
#include "challenge/ChallengeModel.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "challenge/library/ImageObject.h"
#include "challenge/library/LibraryManager.h"
#include "BenchFolders.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "pictures/compare/CompareThread.h"
#include "pictures/compare/PrepareThread.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <cstdio>
#include <stdexcept>

using namespace qm;

namespace {

constexpr int kFaces = 1000;
constexpr int kThreshold = 20; // the slider's design value 80

// A private home with 1,000 own faces in the user database, loaded into the
// picture library with their bitmaps.
class TBenchHome {
    bench::TBenchFolders FFolders; // first made, last gone

public:
    TBenchHome()
    {
        {
            TSqliteConnection lib;
            lib.Open(AppPaths::LibraryDatabasePath());
            LibrarySchema::CreateCurrent(lib);
        }
        FDM = std::make_unique<TMainDM>();
        if (!FDM->DataModuleCreate())
            throw std::runtime_error("data module");
        // Drawn faces, each kept only when no face kept before looks like
        // it at the design threshold (a few of the drawn ones do).
        const TDecoyGenerator faces(27);
        std::vector<QImage> kept;
        TCompareImageArray keptSignatures;
        for (int i = 0; int(kept.size()) < kFaces; ++i) {
            const QImage picture = faces.Generate(i).Image;
            auto signature = std::make_unique<TCompareImage>(std::make_shared<TImageObject>(), picture);
            if (signature->FindDuplicate(keptSignatures, kThreshold, 0) >= 0)
                continue;
            kept.push_back(picture);
            keptSignatures.push_back(std::move(signature));
        }
        {
            TSqliteTransaction tx(FDM->UserDB());
            for (int i = 0; i < kFaces; ++i)
                FDM->UserDB().Exec(
                    QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, IMAGETAG, DATECREATED, USED, ANAME, UNICKID) "
                                   "VALUES (:IMG, :T, '', :D, 0, '', 'X')"),
                    {{QStringLiteral("IMG"), PictureToPng(kept[size_t(i)])},
                     {QStringLiteral("T"), i % 4 == 0 ? 1 : 0},
                     {QStringLiteral("D"), 45000.0 + i}});
            tx.Commit();
        }
        auto st = FDM->UserDB().Prepare(QStringLiteral("SELECT IMG FROM USERIMAGE ORDER BY ID"));
        while (st.Next())
            Png.push_back(st.Blob(0));
        TLibraryManager& library = Model::LibraryManager();
        library.LoadPersonalAndCommunityFromDB();
        library.LoadPersonalAndCommunityImagesFromDB();
        for (const TImageList* list : {&library.Personal(), &library.Community()})
            for (const TImageObjectPtr& face : *list)
                Sources.push_back({face, face->Image()});
        PersonalCount = library.GetPersonalCount();
        Signatures.resize(Sources.size());
        TPrepareThread(nullptr, Sources, PersonalCount, Signatures).Execute();
    }
    ~TBenchHome()
    {
        Signatures.clear();
        Sources.clear();
        Model::FreeLibraryManager();
        FDM->BeforeExit();
        FDM.reset();
    }

    std::vector<QByteArray> Png;
    std::vector<TCompareSource> Sources;
    int PersonalCount = 0;
    TCompareImageArray Signatures;

private:
    std::unique_ptr<TMainDM> FDM;
};

TBenchHome& Home()
{
    static TBenchHome home;
    return home;
}

// The baseline: decoding the 1,000 stored pictures.
void BM_DecodeStoredFaces(benchmark::State& state)
{
    const std::vector<QByteArray>& png = Home().Png;
    for (auto _ : state) {
        for (const QByteArray& bytes : png) {
            QImage image;
            image.loadFromData(bytes);
            benchmark::DoNotOptimize(image.bits());
        }
    }
    state.counters["faces"] = double(png.size());
}

// The preparing worker's work for all faces (on this thread).
void BM_MakeSignatures(benchmark::State& state)
{
    TBenchHome& home = Home();
    for (auto _ : state) {
        TCompareImageArray array(home.Sources.size());
        TPrepareThread(nullptr, home.Sources, home.PersonalCount, array).Execute();
        benchmark::DoNotOptimize(array.back()->Data().data());
    }
    state.counters["faces"] = double(home.Sources.size());
}

// One whole pass of the comparing worker (on this thread) that finds no pair.
void BM_SearchPassWithoutPairs(benchmark::State& state)
{
    TBenchHome& home = Home();
    const int count = int(home.Signatures.size());
    for (auto _ : state) {
        TCompareThread worker(nullptr, home.Signatures);
        worker.Index = 0;
        worker.Founded = 0;
        worker.Threshold = kThreshold;
        int founded = 0;
        worker.OnFinish = [&founded](int, int f) { founded = f; };
        worker.Execute();
        if (founded != -1) {
            state.SkipWithError("the drawn faces hold a pair");
            break;
        }
    }
    state.counters["pairs"] = double(count) * (count - 1) / 2;
}

} // namespace

#define QM_REPEATED ->Repetitions(qm::bench::kRepetitions)->ReportAggregatesOnly(true)
BENCHMARK(BM_DecodeStoredFaces)->Unit(benchmark::kMillisecond) QM_REPEATED;
BENCHMARK(BM_MakeSignatures)->Unit(benchmark::kMillisecond) QM_REPEATED;
BENCHMARK(BM_SearchPassWithoutPairs)->Unit(benchmark::kMillisecond) QM_REPEATED;

int main(int argc, char** argv)
{
    return qm::bench::RunOffscreen<QGuiApplication>(argc, argv, [](const qm::bench::TRatioReporter& r) {
        std::printf("\nDuplicate finder beside decoding the same 1,000 pictures (same run):\n");
        r.PrintRatio("signatures of 1,000 faces / decoding", "BM_MakeSignatures", "BM_DecodeStoredFaces", "for scale");
        r.PrintRatio("one search pass, no pair / decoding", "BM_SearchPassWithoutPairs", "BM_DecodeStoredFaces",
                     "for scale");
    });
}
