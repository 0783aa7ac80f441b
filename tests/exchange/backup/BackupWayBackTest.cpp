// A start that cannot open the vault names the newest backup and says how
// to get it back from inside the program; the way it gives works.
#include "BackupRestoreFixture.h"
#include "core/Housekeeping.h"
#include "core/ProgramExit.h"
#include "core/files/DataFolders.h"
#include "core/ui/ModalResults.h"
#include "exchange/backup/ManualBackup.h"
#include "tests/core/db/LogOnlyDatabases.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

class BackupWayBackTest : public TVaultTest {};

// The restore as the user runs it: "Local", then the backup picked in the
// folder the picker opens on, and Yes to the question.
class TLocalPick final : public IRestoreUi {
public:
    QString Name;          // the backup's file name the user picks
    QString PickerFolder;  // where the picker opened
    QStringList Messages;

    int AskSource() override { return mrContinue; }
    TReceivedFile ReceiveBackup(const QString&) override { return {}; }
    bool ConfirmReplace() override { return true; }
    void PickLocalFile(const QString& folder, const std::function<void(const QString&)>& onSelected) override
    {
        PickerFolder = folder;
        if (QFile::exists(folder + QLatin1Char('/') + Name))
            onSelected(folder + QLatin1Char('/') + Name);
    }
    void SetProgress(const QString&, int) override {}
    void CloseProgress() override {}
    void ShowMessage(const QString& text) override { Messages << text; }
};

} // namespace

TEST_F(BackupWayBackTest, AVaultEmptiedBesideAPartialLogNamesTheNewestBackupAndHowToRestoreIt)
{
    const QString vault = AppPaths::UserDatabasePath();
    const QString folder = AppPaths::DatabaseDir();
    Dm->UserDB().Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ('in the backup')"));
    const QString backup = ManualBackupPath(QDateTime::currentDateTime());
    QString error;
    ASSERT_TRUE(MakeManualBackup(backup, {}, &error)) << error.toStdString();
    ASSERT_EQ(NewestBackup(), backup);
    const QStringList inBackup = OpenVaultNames();
    ASSERT_TRUE(inBackup.contains(QStringLiteral("in the backup")));

    // Later rows wait in the log, and the vault's file is emptied beside
    // it: the log holds only part of the vault.
    Dm.reset();
    LeaveRowsInLog(vault, AddRowsSql(true, 40), false);
    QFile::remove(vault + QStringLiteral("-shm"));
    ASSERT_TRUE(QFile(vault).resize(0));
    Errors.clear();
    {
        TMainDM refused;
        EXPECT_FALSE(refused.DataModuleCreate());
    }
    ForgetProgramExit();
    ASSERT_EQ(Errors.size(), 1) << Errors.join(QLatin1Char('\n')).toStdString();
    const QString said = Errors[0];
    const QString name = QFileInfo(backup).fileName();
    for (const QString& part :
         {QStringLiteral("the log holds only part of a database"),
          QStringLiteral("The newest backup of the vault is ") + QDir::toNativeSeparators(backup),
          QStringLiteral("A backup is a password-protected archive that only Quillmere's restore reads"),
          QStringLiteral("move user.s3db and the files beside it whose names begin with user.s3db out of the folder ")
              + QDir::toNativeSeparators(folder),
          QStringLiteral("on its start screen choose Settings, then Restore, then Local, and pick ") + name})
        EXPECT_TRUE(said.contains(part)) << part.toStdString() << "\nin: " << said.toStdString();
    // (the way back begins with a new vault; no second sentence repeats it)
    EXPECT_FALSE(said.contains(QStringLiteral("To start with a new, empty vault instead"))) << said.toStdString();

    // What it says works: the files moved out of the folder, a start that
    // makes a new vault, and the restore of that backup ("Local" opens on
    // the backup folder, where it lies).
    const QString moved = Home.Root() + QStringLiteral("/moved");
    QDir().mkpath(moved);
    for (const QString& file : QDir(folder).entryList({QStringLiteral("user.s3db*")}, QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::rename(folder + QLatin1Char('/') + file, moved + QLatin1Char('/') + file));
    Errors.clear();
    Dm = std::make_unique<TMainDM>();
    ASSERT_TRUE(Dm->DataModuleCreate()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Dm->IsFirstStartProgram());
    VaultCheck::Wait();
    TLocalPick ui;
    ui.Name = name;
    EXPECT_EQ(TRestoreCommand(ui).Run(nullptr), mrOk);
    EXPECT_EQ(ui.PickerFolder, AppPaths::DataSubFolder(QLatin1String(DataFolders::Backups)));
    EXPECT_EQ(ui.Messages, QStringList{QStringLiteral("Database imported. Restart Quillmere")});
    EXPECT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Names(vault), inBackup);
}
