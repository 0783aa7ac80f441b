/*
 * Builds the engine test world in a temporary home. SetUp writes a picture library file, opens the
 * data module on it, adds own faces and look-alikes to the user database and loads the library
 * manager. It then installs the manual clock, the seeded generator and a wall clock into the
 * challenge code. TearDown removes these again before the data module closes, because SetUp hands
 * over addresses of this fixture's members. Subclasses change the three virtual counts to shape
 * what the grid can show.
 */
#pragma once
#include "TempHome.h"
#include "challenge/ChallengeModel.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "challenge/engine/DefaultIque.h"
#include "challenge/engine/LockOutPolicy.h"
#include "challenge/library/ImageObject.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/stats/Ticks.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/model/Model.h"
#include "core/ui/ManualUiClock.h"

#include <QDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <memory>

namespace qm::test {

// A running data module over a picture library of drawn faces and a user
// database with own faces and look-alikes; a seeded generator and a clock
// moved by hand for the challenge.
class EngineFixture : public TTempHomeTest {
protected:
    virtual int LibraryPictures() const { return 40; }
    virtual int OwnFaces() const { return 12; }
    virtual int LookAlikes() const { return 4; }

    void SetUp() override
    {
        // The library file must exist before DataModuleCreate opens it.
        WritePortraitLibrary(LibraryPictures());
        DM = std::make_unique<TMainDM>();
        ASSERT_TRUE(DM->DataModuleCreate());
        TDecoyGenerator own(777);
        // Own faces go in as IMGTYPE 0 dated from 45000 upward with seed 777, and look-alikes as
        // IMGTYPE 1 dated from 46000 upward with seed 555. The two sets therefore differ from each
        // other, and each repeats from run to run.
        for (int i = 0; i < OwnFaces(); ++i)
            InsertUserImage(0, 45000 + i, own.Generate(i).Image);
        TDecoyGenerator alike(555);
        for (int i = 0; i < LookAlikes(); ++i)
            InsertUserImage(1, 46000 + i, alike.Generate(i).Image);
        Model::LibraryManager().LoadAllFromDB();
        SetUiClock(&Clock);
        Model::Ticks().Clear();
        SetChallengeRandom(&Rng);
        // The wall clock follows the manual clock, so an Advance(1200) moves both by 1200 ms.
        SetChallengeWallClock([this] { return WallBase + Clock.NowMs(); });
        Model::ShowAfterUnlockForm = false;
        Model::DisableCancelAction = false;
        Model::LogList().clear();
    }
    void TearDown() override
    {
        SetChallengeRandom(nullptr);
        SetChallengeWallClock({});
        Model::FreeLibraryManager();
        Model::Ticks().Clear();
        SetUiClock(nullptr);
        // The check covers a teardown that runs without a data module having been made.
        if (DM)
            DM->BeforeExit();
        DM.reset();
    }

    static void WritePortraitLibrary(int pictures)
    {
        QDir().mkpath(AppPaths::DatabaseDir());
        TSqliteConnection db;
        db.Open(AppPaths::LibraryDatabasePath());
        LibrarySchema::CreateCurrent(db);
        // Seed 4242 makes the library the same in every run; all rows go in one transaction with
        // USED 0.
        TDecoyGenerator decoys(4242);
        db.Begin();
        for (int i = 0; i < pictures; ++i)
            db.Exec(QStringLiteral("INSERT INTO IDENTIMAGE (IMG, ImageTag, USED) VALUES (:IMG, :TAG, 0)"),
                    {{QStringLiteral("IMG"), PictureToPng(decoys.Generate(i).Image)},
                     {QStringLiteral("TAG"), decoys.TagFor(i)}});
        db.Commit();
    }

    int InsertUserImage(int imgType, double date, const QImage& image)
    {
        // Rows carry an empty tag, an empty name and the UNICKID 'X'; the value returned is the ID
        // of the row just inserted.
        DM->UserDB().Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, IMAGETAG, DATECREATED, USED, ANAME, "
                                         "UNICKID) VALUES (:IMG, :T, '', :D, 0, '', 'X')"),
                          {{QStringLiteral("IMG"), PictureToPng(image)},
                           {QStringLiteral("T"), imgType},
                           {QStringLiteral("D"), date}});
        return int(DM->UserDB().LastInsertRowId());
    }

    // A restart of the program: the data module and the library anew.
    void Restart()
    {
        // The library manager is freed before the data module closes, the same order as TearDown.
        Model::FreeLibraryManager();
        DM->BeforeExit();
        DM.reset();
        DM = std::make_unique<TMainDM>();
        ASSERT_TRUE(DM->DataModuleCreate());
        Model::LibraryManager().LoadAllFromDB();
    }

    TLibraryManager& Library() { return Model::LibraryManager(); }

    TManualUiClock Clock;
    // A fixed seed makes the grids the same in every run.
    QRandomGenerator Rng{20240611u};
    qint64 WallBase = 1'700'000'000'000;
    std::unique_ptr<TMainDM> DM;
};

} // namespace qm::test
