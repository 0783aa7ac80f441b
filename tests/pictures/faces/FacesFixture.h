/*
 * Gives face tests a temporary home with a written library, a created data module, a hand-moved UI
 * clock and an error sink that collects each message into Shown. SetUp installs these in that
 * order. TearDown frees the library, removes the sink and clock, and closes the data module. In
 * between, tests add rows with InsertFaces, load them into the library with Load, and check the
 * database through Count, Value and SyncParts.
 */
#pragma once
#include "TempHome.h"
#include "challenge/ChallengeModel.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "challenge/library/ImageObject.h"
#include "challenge/library/LibraryManager.h"
#include "core/AppPaths.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/ui/ManualUiClock.h"

#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>

namespace qm::test {

// A running data module over a fresh user database, own faces and
// look-alikes drawn as portraits, a clock moved by hand, and the errors
// the program would show collected in Shown.
class FacesFixture : public TTempHomeTest {
protected:
    void SetUp() override
    {
        Home.WriteLibrary(4);
        ASSERT_TRUE(DM.DataModuleCreate());
        SetUiClock(&Clock);
        // The sink captures this, so TearDown removes it before the fixture goes away.
        SetErrorMessageSink([this](const QString& text) { Shown << text; });
    }
    void TearDown() override
    {
        Model::FreeLibraryManager();
        SetErrorMessageSink({});
        SetUiClock(nullptr);
        DM.BeforeExit();
    }

    // Stores faces (imgType 0 Familiar, 1 LookALikes) oldest first; gives
    // their row IDs.
    std::vector<int> InsertFaces(int imgType, int count, const QString& tag = {}, const QString& name = {})
    {
        std::vector<int> ids;
        // The drawing generator is chosen by imgType. Inserted + i indexes the drawing, the date
        // and the U-number, so rows from separate calls differ: two calls of 2 give U0 and U1,
        // then U2 and U3, with growing dates.
        TDecoyGenerator drawn(imgType == 0 ? 101 : 202);
        for (int i = 0; i < count; ++i) {
            DM.UserDB().Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, ImageTag, DATECREATED, USED, ANAME, "
                                            "UNICKID) VALUES (:IMG, :T, :TAG, :D, 0, :N, :U)"),
                             {{QStringLiteral("IMG"), PictureToPng(drawn.Generate(Inserted + i).Image)},
                              {QStringLiteral("T"), imgType},
                              {QStringLiteral("TAG"), tag},
                              {QStringLiteral("D"), 45000.0 + Inserted + i},
                              {QStringLiteral("N"), name},
                              {QStringLiteral("U"), QStringLiteral("U%1").arg(Inserted + i)}});
            ids.push_back(int(DM.UserDB().LastInsertRowId()));
        }
        Inserted += count;
        return ids;
    }
    void Load() { Model::LibraryManager().LoadAllFromDB(); }
    int Count(const QString& sql) { return DM.UserDB().QueryValue(sql).toInt(); }
    QVariant Value(const QString& sql, int id)
    {
        return DM.UserDB().QueryValue(sql, {{QStringLiteral("ID"), id}});
    }
    // A trigger that makes every delete of a face fail.
    void FailDeletes()
    {
        DM.UserDB().Exec(QStringLiteral("CREATE TRIGGER NO_DELETE BEFORE DELETE ON USERIMAGE "
                                        "BEGIN SELECT RAISE(ABORT, 'deletes are switched off'); END"));
    }
    int SyncParts() const
    {
        // Counts the .s3db files in QMSyncParts under the data folder; a folder that does not
        // exist gives 0.
        return int(QDir(AppPaths::DataFolder() + QStringLiteral("/QMSyncParts"))
                       .entryList({QStringLiteral("*.s3db")}, QDir::Files)
                       .size());
    }

    TMainDM DM;
    TManualUiClock Clock;
    QStringList Shown;
    // Running total of rows InsertFaces has added across all its calls.
    int Inserted = 0;
};

} // namespace qm::test
