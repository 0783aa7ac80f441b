/*
 * Drives the device registry form through its list, tap, rename, delete and undo, and sync paths
 * against a real user database in a temporary home. The fixture installs a transfer double that
 * records what is sent and requested and returns a result the test sets in advance. It also
 * installs a silent faces import page, sinks that collect error and plain message texts, and a
 * manual UI clock so timed renames can be stepped by hand. Open builds and shows the form, Tap
 * feeds a press and release at a point computed from a row's rectangle, and AnswerQuestion queues
 * a zero-delay timer that answers the next modal dialog from inside its own event loop. TearDown
 * frees the main window and then clears each hook SetUp installed, so later tests start from
 * defaults.
 */
#include "QtText.h"
#include "Screenshot.h"
#include "SqlRows.h"
#include "TempHome.h"
#include "challenge/ChallengeModel.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/db/UserSchema.h"
#include "core/files/DataFolders.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "core/sync/SyncPartSchema.h"
#include "core/ui/DialogForm.h"
#include "core/ui/ExplorerForm.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScreenRoutines.h"
#include "core/zip/Zip.h"
#include "exchange/devices/DeviceRowDelegate.h"
#include "core/services/FacesImportPageService.h"
#include "core/services/FileTransferService.h"
#include "exchange/devices/RegForm.h"
#include "core/ui/DialogRoutines.h"
#include "records/main/RecordsForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

using namespace qm;

namespace {

// This device's identity, given to every form and registry here; in registry mode its MAC and name
// make up row 0.
const TDeviceIdentity kFormOwn{QStringLiteral("PC-1"), QStringLiteral("00:1A:2B:3C:4D:5E")};

// The file transfer as the test wants it.
struct TTransferLog {
    QStringList Sent;          // paths handed to SendFile
    QByteArrayList SentBytes;  // their contents at that moment
    QStringList Asked;         // extensions asked to receive
    QStringList Folders;       // the folders they go to
    // With the default cancel result, a tap that asks to receive a file gets nothing until a test
    // sets Result and Received.
    int Result = mrCancel;     // what ReceiveFile gives
    QString Received;          // the path it gives with 6
};

// Writes into a log owned by the fixture, so it must not outlive Transfer; TearDown removes it
// from the service before the fixture is destroyed.
class TRegFakeTransfer final : public IFileTransferService {
public:
    explicit TRegFakeTransfer(TTransferLog& log) : FLog(log) {}
    void SendFile(QWidget*, const QString& path) override
    {
        FLog.Sent << path;
        QFile f(path);
        // The bytes are read at send time because the form removes the sent file's folder
        // afterwards; if the open fails, readAll gives an empty array.
        f.open(QIODevice::ReadOnly);
        FLog.SentBytes << f.readAll();
    }
    TReceivedFile ReceiveFile(const QString& extension, const QString& folder) override
    {
        FLog.Asked << extension;
        FLog.Folders << folder;
        // Hands back whatever Result and Received hold at the moment of the call, so a test can
        // change them between taps.
        return TReceivedFile{FLog.Result, FLog.Received};
    }

private:
    TTransferLog& FLog;
};

// The faces window's import page as the sync reaches it: the pictures
// stay in the import lists.
class TQuietImportPage final : public IFacesImportPageService {
public:
    void PrepareForSyncedPictures() override {}
    void ShowSyncedPictures(bool) override {}
};

class RegFormTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        // The clock is installed before anything else so that timers the forms create run on it
        // and advance only when a test calls Clock.Advance.
        SetUiClock(&Clock);
        Home.WriteLibrary(4);
        // ASSERT_TRUE ends SetUp here if the data module cannot be created, and the test body does
        // not run.
        ASSERT_TRUE(DM.DataModuleCreate());
        // Messages go into lists instead of modal boxes, so a test can read them back after the
        // call that raised them.
        SetErrorMessageSink([this](const QString& text) { Errors << text; });
        SetPlainMessageSink([this](const QString& text) { Messages << text; });
        SetFileTransferService(std::make_unique<TRegFakeTransfer>(Transfer));
        SetFacesImportPageService(std::make_unique<TQuietImportPage>());
        Main = new TRecordsForm; // the main window, not shown
    }
    void TearDown() override
    {
        // The main window is freed while the services and data module it may touch are still in
        // place.
        FreeForm(Main);
        SetFileTransferService(nullptr);
        SetFacesImportPageService(nullptr);
        SetErrorMessageSink({});
        SetPlainMessageSink({});
        Model::FreeLibraryManager();
        DM.BeforeExit();
        SetUiClock(nullptr);
    }

    std::unique_ptr<TRegForm> Open(bool isSync = false)
    {
        // The form is built with this device's identity and the user database, and the mode is set
        // before it is shown.
        auto form = std::make_unique<TRegForm>(kFormOwn, DM.UserDB());
        form->SetIsSync(isSync);
        // A fixed size keeps row rectangles, and therefore the points OnRow computes, stable from
        // run to run.
        form->resize(360, 615);
        form->show();
        // Processing events lets the show and layout finish before a test reads row geometry.
        QCoreApplication::processEvents();
        return form;
    }
    void AddDevices()
    {
        // The three inserts go in this order, so Devices() lists Laptop, Kitchen tablet and Work
        // PC by rowid, and this device never appears there.
        TDeviceRegistry registry(DM.UserDB(), kFormOwn);
        registry.Insert(QStringLiteral("Laptop"), QStringLiteral("11:11:11:11:11:11"));
        registry.Insert(QStringLiteral("Kitchen tablet"), QStringLiteral("22:22:22:22:22:22"));
        registry.Insert(QStringLiteral("Work PC"), QStringLiteral("33:33:33:33:33:33"));
    }
    static QStringList Cells(TRegForm& form)
    {
        // A device row's text joins its MAC and name with "##**##"; filler rows have empty text.
        QStringList cells;
        for (int i = 0; i < form.PathsGrid()->count(); ++i)
            cells << form.PathsGrid()->item(i)->text();
        return cells;
    }
    // A release on the row's button (the right seventh) or on its name.
    static QPointF OnRow(TRegForm& form, int row, bool onButton)
    {
        // The x is 12 px from the viewport's right edge for the button, or 40 px in for the name,
        // and the y is the row's centre; a viewport 340 px wide gives x = 328 for a button tap.
        const QRect r = form.PathsGrid()->visualItemRect(form.PathsGrid()->item(row));
        const qreal w = form.PathsGrid()->viewport()->width();
        return QPointF(onButton ? w - 12 : 40, r.center().y());
    }
    static void Tap(TRegForm& form, const QPointF& at)
    {
        // Press and release land on the same point, so the distance between them is zero and the
        // form counts it as a tap.
        form.PathsGridMouseDown(at);
        form.PathsGridMouseUp(at);
    }
    // Answers the next shared question with Yes (6) or No (7) and keeps its text.
    void AnswerQuestion(int result)
    {
        // The call that opens the dialog blocks in its own loop, and this zero-delay timer fires
        // inside that loop; an ASSERT_NE failure only returns from the lambda.
        QTimer::singleShot(0, [this, result] {
            auto* dialog = qobject_cast<TDialogForm*>(DialogForm.data());
            ASSERT_NE(dialog, nullptr);
            Questions << dialog->TextLabel()->text();
            // done closes the dialog with this result, and the form reads it as the user's answer.
            dialog->done(result);
        });
    }
    // A database backup of another device's vault holding one new destination.
    QString Backup(const QString& zipPath)
    {
        const QString otherPath = Home.Root() + QStringLiteral("/other.s3db");
        // The file is removed first so every call builds a fresh database rather than adding to an
        // old one.
        QFile::remove(otherPath);
        {
            TSqliteConnection other;
            other.Open(otherPath);
            UserSchema::CreateCurrent(other);
            TScriptParser script;
            script.ServiceInfo()->SetUnickID(QStringLiteral("FROMDB"));
            const TStoredScript stored = EncryptStoredScript(script.GetOperationsText());
            // Both command text columns get the same encrypted script, and CT2ENCRYPTED is set to
            // 1.
            other.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, UNICKID, "
                                      "LASTUPDATED) VALUES ('From the backup', :CT, :CT, 1, 'FROMDB', 45000.5)"),
                       {{QStringLiteral("CT"), stored.CommandText}});
            // With a DELETE journal no write-ahead log file remains beside the database, so the
            // single file zipped next holds all of its data.
            other.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        TZip zip = TZip::CreateZipper();
        // The archive is protected with the database backup password from settings.
        EXPECT_TRUE(zip.Open(zipPath, AppSettings::DatabaseBackupPassword()));
        zip.AddFile(otherPath);
        EXPECT_TRUE(zip.Close());
        return zipPath;
    }
    // test::Rows joins the columns of each row with "|", giving entries such as
    // "11:11:11:11:11:11|Laptop".
    QStringList Devices() { return test::Rows(DM.UserDB(), QStringLiteral("SELECT MAC, NAME FROM DEVICES ORDER BY rowid")); }
    // This is the folder ReceiveFile is asked to use and where the file picker opens.
    QString SyncFolder() const { return AppPaths::DataSubFolder(QLatin1String(DataFolders::Sync)); }

    TManualUiClock Clock;
    TMainDM DM;
    TTransferLog Transfer;
    QStringList Errors, Messages, Questions;
    QPointer<TRecordsForm> Main;
    // Whether the main window was told to rebuild its list.
    bool Changed() const { return Main && Main->PrepareGridOnActivate(); }
};

} // namespace

// Three stored devices plus this one fill rows 0 to 3, and rows 4 to 9 are empty fillers that
// bring the count to ten.
TEST_F(RegFormTest, RegistryModeListsThisDeviceAndFillsTenRows)
{
    AddDevices();
    auto form = Open();
    const QStringList cells = Cells(*form);
    ASSERT_EQ(cells.size(), 10);
    EXPECT_EQ(cells[0], QStringLiteral("00:1A:2B:3C:4D:5E##**##PC-1"));
    EXPECT_EQ(cells[1], QStringLiteral("11:11:11:11:11:11##**##Laptop"));
    EXPECT_EQ(cells[3], QStringLiteral("33:33:33:33:33:33##**##Work PC"));
    EXPECT_TRUE(cells[4].isEmpty());
    EXPECT_EQ(form->PathsGrid()->currentRow(), 0);
    // Row 0 in registry mode is captioned Export and other rows Import, while sync mode uses Sync.
    EXPECT_EQ(TDeviceRowDelegate::Caption(false, 0), QStringLiteral("Export"));
    EXPECT_EQ(TDeviceRowDelegate::Caption(false, 5), QStringLiteral("Import"));
    EXPECT_EQ(TDeviceRowDelegate::Caption(true, 0), QStringLiteral("Sync"));
    EXPECT_EQ(form->FindControl<QLabel*>(QStringLiteral("TitleLabel"))->text(), QStringLiteral("Device ID"));
    EXPECT_FALSE(test::SaveScreenshot(form.get(), QStringLiteral("RegForm-Registry")).isEmpty());
}

TEST_F(RegFormTest, SyncModeListsTheOtherDevicesAlone)
{
    // In sync mode with no stored devices there are no rows, not even fillers, and this device is
    // never listed.
    auto empty = Open(true);
    EXPECT_TRUE(Cells(*empty).isEmpty());
    // The first form is closed before devices are added, so the second form reads the new rows.
    empty.reset();
    AddDevices();
    auto form = Open(true);
    EXPECT_EQ(Cells(*form).size(), 3);
    EXPECT_EQ(form->FirstRow(), 0);
    EXPECT_FALSE(test::SaveScreenshot(form.get(), QStringLiteral("RegForm-Sync")).isEmpty());
}

TEST_F(RegFormTest, ATapOnTheFirstRowSendsThisDevicesIdentity)
{
    auto form = Open();
    // A release far from its press is no tap.
    form->PathsGridMouseDown(OnRow(*form, 0, true) + QPointF(0, 30));
    form->PathsGridMouseUp(OnRow(*form, 0, true));
    EXPECT_TRUE(Transfer.Sent.isEmpty());
    // DummyPoint keeps the release point even when no tap is recognised.
    EXPECT_EQ(form->DummyPoint(), OnRow(*form, 0, true));
    // A tap on the name does not act.
    Tap(*form, OnRow(*form, 0, false));
    EXPECT_TRUE(Transfer.Sent.isEmpty());

    // A tap on row 0's button exports this device as PC-1.qdi, a file that begins with the zip
    // signature.
    Tap(*form, OnRow(*form, 0, true));
    ASSERT_EQ(Transfer.Sent.size(), 1);
    EXPECT_EQ(QFileInfo(Transfer.Sent[0]).fileName(), QStringLiteral("PC-1.qdi"));
    EXPECT_TRUE(Transfer.SentBytes[0].startsWith("PK\x03\x04"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(Transfer.Sent[0]).absolutePath())); // its folder went after sending
}

TEST_F(RegFormTest, ImportThroughARowReceivesAnIdentityFile)
{
    AddDevices();
    auto form = Open();
    QDir().mkpath(SyncFolder());
    const QString file = SyncFolder() + QStringLiteral("/PC-9.qdi");
    ASSERT_TRUE(DeviceIdentityFile::Write(file, {QStringLiteral("PC-9"), QStringLiteral("99:99:99:99:99:99")}));

    // Received on a filler row: a new device.
    Transfer.Result = mrYes;
    Transfer.Received = file;
    // Row 6 is a filler, so the received file is added as a new device; the grid shows it at row
    // 4, after the three stored devices.
    Tap(*form, OnRow(*form, 6, true));
    EXPECT_EQ(Transfer.Asked, QStringList{QStringLiteral("qdi")});
    EXPECT_EQ(Transfer.Folders, QStringList{SyncFolder()});
    EXPECT_EQ(Cells(*form)[4], QStringLiteral("99:99:99:99:99:99##**##PC-9"));
    EXPECT_EQ(form->PathsGrid()->currentRow(), 6); // the rebuilt list keeps the row selected

    // The same file again: refused.
    Tap(*form, OnRow(*form, 7, true));
    EXPECT_EQ(Errors, QStringList{QStringLiteral("Is not valid Quillmere Path file")});

    // Through the laptop's row, from a local file: the laptop is replaced.
    const QString other = SyncFolder() + QStringLiteral("/PC-8.qdi");
    ASSERT_TRUE(DeviceIdentityFile::Write(other, {QStringLiteral("PC-8"), QStringLiteral("88:88:88:88:88:88")}));
    // With the continue result the form opens a file picker on the sync folder instead of using
    // Received.
    Transfer.Result = mrContinue;
    // This runs inside the picker's loop: it clicks PC-8.qdi and advances the clock so the picker
    // can close itself, and it cancels the picker if it stays open so the tap returns.
    QTimer::singleShot(0, [this] {
        TExplorerForm* picker = ExplorerForm.data();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->CurrentPath(), SyncFolder());
        QStringList listed;
        for (int i = 0; i < picker->FileBrowserList()->count(); ++i) {
            listed << picker->FileBrowserList()->item(i)->text();
            if (listed.last().compare(QLatin1String("PC-8.qdi"), Qt::CaseInsensitive) == 0)
                picker->FileBrowserListItemClick(i);
        }
        Clock.Advance(500); // the picker closes itself
        if (picker->isVisible()) {
            ADD_FAILURE() << "the picker stayed open; it listed " << listed.join(QLatin1Char(',')).toStdString();
            picker->done(mrCancel);
        }
    });
    // Importing through the laptop's row removes the laptop and appends PC-8, which leaves the
    // grid as own device, Kitchen tablet, Work PC, PC-9 and PC-8, with PC-8 at row 4.
    Tap(*form, OnRow(*form, 1, true));
    EXPECT_EQ(Devices(), (QStringList{QStringLiteral("22:22:22:22:22:22|Kitchen tablet"),
                                      QStringLiteral("33:33:33:33:33:33|Work PC"),
                                      QStringLiteral("99:99:99:99:99:99|PC-9"),
                                      QStringLiteral("88:88:88:88:88:88|PC-8")}));
    EXPECT_EQ(Cells(*form)[4], QStringLiteral("88:88:88:88:88:88##**##PC-8"));
}

TEST_F(RegFormTest, ANameIsSavedOnceItStoodUnchangedForAWholeTick)
{
    AddDevices();
    auto form = Open();
    // This device and the filler rows cannot be renamed.
    form->PathsGrid()->setCurrentRow(0);
    form->EditBtnClick();
    EXPECT_FALSE(form->NameEdit()->isVisible());
    form->PathsGrid()->setCurrentRow(8);
    form->EditBtnClick();
    EXPECT_FALSE(form->NameEdit()->isVisible());

    form->PathsGrid()->setCurrentRow(1);
    // Editing row 1 shows its current name and disables the grid until the edit ends.
    form->EditBtnClick();
    ASSERT_TRUE(form->NameEdit()->isVisible());
    EXPECT_EQ(form->NameEdit()->text(), QStringLiteral("Laptop"));
    EXPECT_FALSE(form->PathsGrid()->isEnabled());
    form->NameEdit()->setText(QStringLiteral("Travel laptop"));
    EXPECT_FALSE(test::SaveScreenshot(form.get(), QStringLiteral("RegForm-Rename")).isEmpty());

    // Each tick compares the text with what the previous look saw, so saving needs two ticks: one
    // that sees the change and one that sees no change.
    Clock.Advance(TRegForm::ResetFocusIntervalMs); // changed since the last look: still typing
    EXPECT_TRUE(form->NameEdit()->isVisible());
    EXPECT_EQ(Devices()[0], QStringLiteral("11:11:11:11:11:11|Laptop"));
    Clock.Advance(TRegForm::ResetFocusIntervalMs); // unchanged for a tick: saved
    EXPECT_FALSE(form->NameEdit()->isVisible());
    EXPECT_FALSE(form->IsRenameTimerActive());
    EXPECT_TRUE(form->PathsGrid()->isEnabled());
    EXPECT_EQ(Devices()[0], QStringLiteral("11:11:11:11:11:11|Travel laptop"));
    EXPECT_EQ(Cells(*form)[1], QStringLiteral("11:11:11:11:11:11##**##Travel laptop"));

    // Emptied: the old name stays. A click on the background saves at once.
    form->EditBtnClick();
    form->NameEdit()->clear();
    form->MainLayoutClick();
    EXPECT_EQ(Devices()[0], QStringLiteral("11:11:11:11:11:11|Travel laptop"));
}

TEST_F(RegFormTest, DeleteAsksAndCanBeUndone)
{
    AddDevices();
    auto form = Open();
    form->PathsGrid()->setCurrentRow(0);
    // Row 0 is this device, so no question is asked and nothing is deleted.
    form->DeleteButtonClick(); // this device: protected
    EXPECT_TRUE(Questions.isEmpty());

    form->PathsGrid()->setCurrentRow(2);
    AnswerQuestion(mrNo);
    form->DeleteButtonClick();
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Delete \"Kitchen tablet\"?")});
    EXPECT_EQ(Devices().size(), 3);
    // After a No answer nothing was deleted, so undo leaves the count at three.
    form->RecoverBtnClick(); // nothing deleted, nothing to undo
    EXPECT_EQ(Devices().size(), 3);

    form->PathsGrid()->setCurrentRow(2);
    AnswerQuestion(mrYes);
    form->DeleteButtonClick();
    EXPECT_EQ(Devices().size(), 2);
    // The list is rebuilt after the delete, so Work PC moves up from row 3 to row 2.
    EXPECT_EQ(Cells(*form)[2], QStringLiteral("33:33:33:33:33:33##**##Work PC"));
    form->RecoverBtnClick();
    EXPECT_EQ(Devices().size(), 3);
    EXPECT_TRUE(Cells(*form).contains(QStringLiteral("22:22:22:22:22:22##**##Kitchen tablet")));
}

TEST_F(RegFormTest, SyncMergesTheWaitingPartsAndMarksTheDestinationsChanged)
{
    const QString folder = AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncPartsImport));
    QDir().mkpath(folder);
    {
        TSqliteConnection part;
        // The part file goes into the import folder that the sync picks up.
        part.Open(folder + QStringLiteral("/230316120000.s3db"));
        UpdateSyncDB(part);
        TScriptParser script;
        script.ServiceInfo()->SetUnickID(QStringLiteral("FROMPART"));
        const TStoredScript stored = EncryptStoredScript(script.GetOperationsText());
        part.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, UNICKID, "
                                 "LASTUPDATED) VALUES ('From the laptop', :CT, :CT, 1, 'FROMPART', 45000.5)"),
                  {{QStringLiteral("CT"), stored.CommandText}});
        part.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    auto form = Open();
    // Opening the form alone does not tell the main window to rebuild its list.
    EXPECT_FALSE(Changed());
    AnswerQuestion(mrYes);
    // The sync counts the waiting parts, asks before merging, merges the record into the user
    // database and marks the main window changed.
    form->SyncTextClick();
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Found 1 file for sync. Proceed?")});
    EXPECT_EQ(DM.UserDB().QueryValue(QStringLiteral("SELECT NAME FROM RECORDS WHERE UNICKID = 'FROMPART'")).toString(),
              QStringLiteral("From the laptop"));
    EXPECT_TRUE(Changed());
}

TEST_F(RegFormTest, SyncModeMergesADatabaseReceivedFromADevice)
{
    AddDevices();
    const QString backup = Backup(Home.Root() + QStringLiteral("/backup.zip"));

    // In sync mode row 1 is the first stored device, and a tap asks for an s3db file.
    auto form = Open(true);
    Transfer.Result = mrYes;
    Transfer.Received = backup;
    AnswerQuestion(mrYes);
    Tap(*form, OnRow(*form, 1, true));
    EXPECT_EQ(Transfer.Asked, QStringList{QStringLiteral("s3db")});
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Sync Database?")});
    // The merge counts arrive as one plain message with the parts separated by \r; the backup adds
    // one new record.
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Updated group: 0;\rNew record: 1;\rUpdated record: 0;")});
    EXPECT_TRUE(Changed());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RegFormTest, SyncModeTakesALocalDatabaseAndClosesAfterIt)
{
    AddDevices();
    QDir().mkpath(SyncFolder());
    // The zip is written under a .s3db name, which is the extension the picker is asked to show.
    Backup(SyncFolder() + QStringLiteral("/laptop.s3db"));
    auto form = Open(true);
    Transfer.Result = mrContinue; // the user prefers a local file
    QTimer::singleShot(0, [this] {
        TExplorerForm* picker = ExplorerForm.data();
        ASSERT_NE(picker, nullptr);
        // The answer is queued from inside the picker so that its timer fires in the "Sync
        // Database?" dialog that follows the pick.
        AnswerQuestion(mrYes);
        for (int i = 0; i < picker->FileBrowserList()->count(); ++i)
            if (picker->FileBrowserList()->item(i)->text().compare(QLatin1String("laptop.s3db"), Qt::CaseInsensitive) == 0)
                picker->FileBrowserListItemClick(i);
        Clock.Advance(500);
        if (picker->isVisible()) {
            ADD_FAILURE() << "the picker stayed open";
            picker->done(mrCancel);
        }
    });
    Tap(*form, OnRow(*form, 2, true));
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Sync Database?")});
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Updated group: 0;\rNew record: 1;\rUpdated record: 0;")});
    // After a sync from a local file the form closes with mrOk once the picker has closed.
    EXPECT_EQ(form->result(), mrOk); // the registry closes once the picker has closed
    EXPECT_TRUE(Changed());
}

TEST_F(RegFormTest, TheBackButtonsCloseUnlessANameIsBeingTyped)
{
    AddDevices();
    auto form = Open();
    form->PathsGrid()->setCurrentRow(1);
    form->EditBtnClick();
    form->NameEdit()->setText(QStringLiteral("Typing"));
    // While a name is being edited, Back runs the same check as a timer tick instead of closing
    // the form.
    form->BackClick(); // the rename check: still typing
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->NameEdit()->isVisible());
    form->BackClick(); // unchanged since: saved
    EXPECT_FALSE(form->NameEdit()->isVisible());
    EXPECT_EQ(Devices()[0], QStringLiteral("11:11:11:11:11:11|Typing"));
    // With no edit in progress, Back closes the form with mrCancel.
    form->BackClick();
    EXPECT_EQ(form->result(), mrCancel);
}
