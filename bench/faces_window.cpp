// Opening the faces window's Add page with 1,000 stored faces: the lists
// read from user.s3db, the grids filled and the Familiar grid painted for
// the first time (which reads the pictures of the faces in view only),
// beside the least work that shows the same: a plain SQLite read of the
// rows the lists hold, then the pictures of the faces in view read and
// decoded. Peak memory is reported as a counter (maxrss, in MiB). Medians
// of several runs; the ratio is printed at the end.
//
//   bench_faces_window [benchmark flags]
#include "BenchVault.h"
#include "OffscreenMain.h"
#include "challenge/ChallengeModel.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "challenge/library/ImageObject.h"
#include "challenge/library/LibraryManager.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "pictures/faces/BaseMainForm.h"
#include "pictures/faces/FaceGridView.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>

using namespace qm;

namespace {

constexpr int kFaces = 1000;

double PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// A data module over a vault with kFaces own faces (drawn portraits, 50
// different ones repeated) and a small picture library.
class TBenchVault {
public:
    TBenchVault()
    {
        AppPaths::SetDocumentsDirOverride(FDir.path());
        // the data files of the program (images/) lie in the build folder's bin/
        AppPaths::SetExePathOverride(QStringLiteral(QM_BENCH_DATA_DIR));
        AppSettings::SetFilePathOverride(FDir.path() + QStringLiteral("/quillmere.conf"));
        QDir().mkpath(AppPaths::DatabaseDir());
        bench::MarkDailyBackupMade();
        {
            TSqliteConnection library;
            library.Open(AppPaths::LibraryDatabasePath());
            LibrarySchema::CreateCurrent(library);
        }
        if (!DM.DataModuleCreate())
            qFatal("no data module");
        TDecoyGenerator drawn(31);
        std::vector<QByteArray> pictures;
        for (int i = 0; i < 50; ++i)
            pictures.push_back(PictureToPng(drawn.Generate(i).Image));
        TSqliteConnection& db = DM.UserDB();
        TSqliteTransaction tx(db);
        auto st = db.Prepare(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, ImageTag, DATECREATED, USED, ANAME, "
                                            "UNICKID) VALUES (:IMG, 0, '', :D, 0, '', :U)"));
        for (int i = 0; i < kFaces; ++i) {
            st.Reset();
            st.BindBlob(QStringLiteral("IMG"), pictures[size_t(i % 50)]);
            st.BindDouble(QStringLiteral("D"), 45000.0 + i);
            st.BindText(QStringLiteral("U"), QStringLiteral("U%1").arg(i));
            st.Execute();
        }
        tx.Commit();
    }
    ~TBenchVault() { DM.BeforeExit(); }
    TMainDM DM;

private:
    QTemporaryDir FDir;
};

TBenchVault& Vault()
{
    static TBenchVault vault;
    return vault;
}

void BM_OpenAddPage(benchmark::State& state)
{
    Vault();
    TBaseMainForm window;
    window.resize(360, 615);
    QImage canvas(window.PersonalGrid()->size(), QImage::Format_ARGB32_Premultiplied);
    int loaded = 0;
    for (auto _ : state) {
        // lists without pictures, the grids filled, the first paint
        Model::LibraryManager().LoadPersonalAndCommunityFromDB();
        window.PrepareAddTab();
        const int before = window.PersonalGrid()->LoadedPictures();
        QPainter p(&canvas);
        window.PersonalGrid()->render(&p);
        loaded = window.PersonalGrid()->LoadedPictures() - before;
    }
    if (Model::LibraryManager().GetPersonalCount() != kFaces)
        state.SkipWithError("the faces did not load");
    state.counters["pictures_read"] = loaded;
    state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_OpenAddPage)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

// The number of pictures the first paint of the Familiar grid reads.
int PicturesInView()
{
    static const int count = [] {
        TBaseMainForm window;
        window.resize(360, 615);
        QImage canvas(window.PersonalGrid()->size(), QImage::Format_ARGB32_Premultiplied);
        Model::LibraryManager().LoadPersonalAndCommunityFromDB();
        window.PrepareAddTab();
        const int before = window.PersonalGrid()->LoadedPictures();
        QPainter p(&canvas);
        window.PersonalGrid()->render(&p);
        return window.PersonalGrid()->LoadedPictures() - before;
    }();
    return count;
}

// The baseline: the rows of the lists with SQLite alone, then the first
// faces' pictures (as many as the grid shows) read and decoded.
void BM_PlainListAndPicturesInView(benchmark::State& state)
{
    sqlite3* db = Vault().DM.UserDB().Handle();
    const int inView = PicturesInView();
    int decoded = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::BareRead(Vault().DM.UserDB(),
                                                 "SELECT ID, ImageTag, DATECREATED, IMGTYPE, USED, ANAME, UNICKID "
                                                 "FROM USERIMAGE ORDER BY DATECREATED, ID"));
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT IMG FROM USERIMAGE WHERE IMGTYPE = 0 ORDER BY DATECREATED, ID LIMIT ?", -1, &st,
                           nullptr);
        sqlite3_bind_int(st, 1, inView);
        decoded = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QImage picture;
            picture.loadFromData(static_cast<const uchar*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
            decoded += picture.isNull() ? 0 : 1;
        }
        sqlite3_finalize(st);
    }
    if (decoded != inView)
        state.SkipWithError("not every picture in view decoded");
    state.counters["pictures_read"] = decoded;
    state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_PlainListAndPicturesInView)->Unit(benchmark::kMillisecond)->Repetitions(bench::kRepetitions)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return qm::bench::RunOffscreen<QApplication>(argc, argv, [](const qm::bench::TRatioReporter& r) {
        std::printf("\nFaces window beside its baseline (same run, %d faces):\n", kFaces);
        r.PrintRatio("Add page opened / plain list and pictures", "BM_OpenAddPage", "BM_PlainListAndPicturesInView",
                     "for scale");
    });
}
