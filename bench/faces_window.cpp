// Opening the faces window's Add page with 1,000 stored faces: the lists
// read from user.s3db, the grids filled and the Familiar grid painted for
// the first time (which reads the pictures of the faces in view only),
// beside a bare SQLite read of the same rows' IMG. Peak memory is reported
// as a counter (maxrss, in MiB).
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
#include <sys/resource.h>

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
BENCHMARK(BM_OpenAddPage)->Unit(benchmark::kMillisecond);

// The baseline: reading every face's IMG once, nothing decoded.
void BM_BareImgRead(benchmark::State& state)
{
    TSqliteConnection& db = Vault().DM.UserDB();
    for (auto _ : state) {
        qint64 bytes = 0;
        auto st = db.Prepare(QStringLiteral("SELECT IMG FROM USERIMAGE WHERE IMGTYPE = 0 ORDER BY DATECREATED, ID"));
        while (st.Next())
            bytes += st.Blob(0).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_BareImgRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return qm::bench::RunOffscreen<QApplication>(argc, argv); }
