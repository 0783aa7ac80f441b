/*
 * Checks that the model's shared accessors, a records manager loaded without a connection argument
 * and the group manager all work on the user database that TMainDM opens. The test writes a sample
 * script to a new row, loads groups and records, and reads the row back through the current path.
 */
#include "TempHome.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/model/Model.h"
#include "core/model/RecordsManager.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"

using namespace qm;

namespace {
class ModelGlobalsTest : public test::TTempHomeTest {};
} // namespace

// The managers' default forms work on the data module's user connection.
TEST_F(ModelGlobalsTest, DefaultFormsUseTheDataModule)
{
    SetErrorMessageSink([](const QString&) {});
    Home.WriteLibrary();
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    TSqliteConnection& db = dm.UserDB();

    TScriptParser parser;
    parser.CreateSampleScript();
    db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS) VALUES ('Site', 0, 0)"));
    const int id = int(db.LastInsertRowId());
    WriteScriptToDB(db, id, parser.GetOperationsText());

    TGroupsManager& groups = Model::GroupManager();
    EXPECT_EQ(&groups, &Model::GroupManager());
    groups.LoadFromDB();
    groups.LoadRecordsFromDB();
    // The row was inserted with POS 0 and shows in slot 11 after loading; the records loaded later
    // report Pos 11, so the group load wrote that slot back to the row.
    EXPECT_EQ(groups.GetGroups(0).Recs[11].Id, id);
    TShortRecItem item;
    item.Id = id;
    groups.Insert(0, 2, item);
    EXPECT_EQ(groups.GetGroups(0).Recs[2].Id, id);

    TRecordsManager records;
    records.LoadFromDB(true);
    ASSERT_NE(records.FindForID(id), nullptr);
    Model::CurrentPath().Assign(records.FindForID(id));
    EXPECT_EQ(Model::CurrentPath().Name, QStringLiteral("Site"));
    EXPECT_EQ(Model::CurrentPath().Pos, 11);
    EXPECT_EQ(Model::CurrentPath().Command, parser.GetOperationsText());
    Model::LogList().append(QStringLiteral("entry"));
    EXPECT_EQ(Model::LogList().size(), 1);
    SetErrorMessageSink({});
}
