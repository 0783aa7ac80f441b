/*
 * Drives the import and export window and its share-places dialog through their controls, against
 * a test vault holding two destinations, Alpha and Beta. The fixture installs a face challenge
 * with a fixed outcome and a transfer service that logs sends and receives and returns a preset
 * answer. TearDown removes both and restores the picker hook. Tests click the window's rectangles,
 * then check mode state, visible ticks, files written under the data subfolders, the fixture's
 * Messages and database rows. Modal dialogs along the way are answered by WhenShown callbacks that
 * must be registered before the click that opens them.
 */
#include "CraftedZip.h"
#include "Screenshot.h"
#include "ModalAnswer.h"
#include "tests/exchange/destinations/DestinationsFixture.h"
#include "challenge/lock/ChallengeRunner.h"
#include "core/AppPaths.h"
#include "core/services/FileTransferService.h"
#include "core/ui/DialogForm.h"
#include "core/ui/ExplorerForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/RestoreDialogForm.h"
#include "core/ui/RoundButton.h"
#include "core/ui/TopBar.h"
#include "exchange/backup/ManualBackup.h"
#include "exchange/devices/RegForm.h"
#include "exchange/impexp/ImpExpForm.h"
#include "exchange/impexp/SharePlacesForm.h"
#include "core/ui/ManualUiClock.h"
#include "exchange/transfer/FileTransferDialogService.h"
#include "exchange/transfer/SendAnywhereForm.h"
#include "records/main/RecordsForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

using namespace qm;
using namespace qm::test;

namespace {

// A face challenge with a fixed outcome that counts its runs.
class TFixedChallenge final : public IChallengeRunner {
public:
    explicit TFixedChallenge(bool pass, int* runs) : FPass(pass), FRuns(runs) {}
    // Counts the run through the caller's counter and answers at once, so a test sees the outcome
    // as soon as its click returns.
    void Run(QWidget*, std::function<void(bool)> onResult) override
    {
        ++*FRuns;
        onResult(FPass);
    }
    int ShowPartnerPicture(QWidget*, const TSplashContent&) override { return 1; }

private:
    bool FPass;
    // The counter belongs to the fixture and outlives the runner, because TearDown clears the
    // runner first.
    int* FRuns;
};

// The file-transfer dialog: a receive gives what the test says; sends are noted.
class TImpExpFakeTransfer final : public IFileTransferService {
public:
    TImpExpFakeTransfer(TReceivedFile received, QStringList* log) : FReceived(std::move(received)), FLog(log) {}
    void SendFile(QWidget*, const QString& attachment) override { *FLog << QStringLiteral("send ") + attachment; }
    // Logs the extension and target folder, then returns the preset answer without touching any
    // file, so the test must create the file that answer names.
    TReceivedFile ReceiveFile(const QString& extension, const QString& downloadPath) override
    {
        *FLog << QStringLiteral("receive %1 into %2").arg(extension, downloadPath);
        return FReceived;
    }

private:
    TReceivedFile FReceived;
    QStringList* FLog;
};

using test::WhenShown;

class ImpExpFormTest : public DestinationsFixture {
protected:
    // Keeps the real picker hook for TearDown. Alpha gets an address, user and password, and Beta
    // only a user and password; the masked CSV counts depend on this.
    void SetUp() override
    {
        DestinationsFixture::SetUp();
        FRunPicker = TImpExpForm::RunPicker;
        SetChallenge(true);
        AddDestination(QStringLiteral("Alpha"), 1, 1,
                       MakeScript({.Url = QStringLiteral("https://alpha.example"), .User = QStringLiteral("al"),
                                   .Password = QStringLiteral("pw1")}),
                       QStringLiteral("UA"));
        AddDestination(QStringLiteral("Beta"), 2, 1, MakeScript({.User = QStringLiteral("be"), .Password = QStringLiteral("pw2")}),
                       QStringLiteral("UB"));
    }
    // Puts back the static hook and drops both fakes before the base fixture tears down, so no
    // later test inherits them.
    void TearDown() override
    {
        TImpExpForm::RunPicker = FRunPicker;
        SetChallengeRunner(nullptr);
        SetFileTransferService(nullptr);
        DestinationsFixture::TearDown();
    }
    // Each call installs a new runner, and each one counts into the same ChallengeRuns.
    void SetChallenge(bool pass) { SetChallengeRunner(std::make_unique<TFixedChallenge>(pass, &ChallengeRuns)); }
    static TQMRectangle* Rect(TBaseForm& form, const char* name)
    {
        return form.FindControl<TQMRectangle*>(QString::fromLatin1(name));
    }
    static QWidget* W(TBaseForm& form, const char* name) { return form.FindControl<QWidget*>(QString::fromLatin1(name)); }
    // Lists the QMText folder where the text exports land; whether it is empty shows whether an
    // export wrote anything.
    QStringList TextFiles() const
    {
        QStringList out;
        QDirIterator it(AppPaths::DataSubFolder(QStringLiteral("QMText")), QDir::Files);
        while (it.hasNext())
            out << it.next();
        return out;
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A new fake on each call, so the answer can change between clicks in one test while Transfers
    // keeps growing.
    void SetTransfer(int result, const QString& path = QString())
    {
        TReceivedFile received;
        received.ModalResult = result;
        received.FilePath = path;
        SetFileTransferService(std::make_unique<TImpExpFakeTransfer>(received, &Transfers));
    }
    // The folder archives are exported to and received into.
    QString PathFolder() const { return AppPaths::DataSubFolder(QStringLiteral("QMPath")); }

    int ChallengeRuns = 0;
    QStringList Transfers;

private:
    std::function<int(TExplorerForm*)> FRunPicker;
};

TEST_F(ImpExpFormTest, ANewWindowStartsWithArchiveAllGroupsDesktopAddressesAndNoCriticalData)
{
    TImpExpForm form;
    // A new window has archive mode, group -1 for all groups, URL method 0 and critical data off.
    // The group list has All first but stays hidden.
    EXPECT_EQ(form.ImpExpMode(), iemQMB);
    EXPECT_EQ(form.ImpExpGroup(), -1);
    EXPECT_EQ(form.URLEMetod(), 0);
    EXPECT_FALSE(form.IncludeCriticalData());
    // Texts as shown.
    const std::pair<const char*, const char*> texts[] = {
        {"PathImportRectangle", "Import:"},        {"PathExportRectangle", "Export:"},
        {"QMBRectangle", "QMB"},                    {"CSVRectangle", "CSV"},
        {"XMLRectangle", "XML"},                    {"HTMLRectangle", "HTML"},
        {"TXTRectangle", "TXT"},                    {"BackupImportRectangle", "Restore:"},
        {"BackupExportRectangle", "Backup:"},       {"RegisterDeviceRectangle", "Register Device"},
        {"SyncRectangle", "Sync"}};
    for (const auto& [name, text] : texts) {
        ASSERT_NE(Rect(form, name), nullptr) << name;
        EXPECT_EQ(Rect(form, name)->text(), QString::fromLatin1(text)) << name;
    }
    for (const auto& [name, text] : {std::pair{"ICDLabel", "Include Critical Data:"}, std::pair{"DescLabel", "Desktop URL"},
                                     std::pair{"MobiLabel", "Mobile URL"}, std::pair{"BothLabel", "Both"},
                                     std::pair{"DestinationsLabel", "Destinations"},
                                     std::pair{"BackupLabel", "Backup  Restore"}})
        EXPECT_EQ(form.FindControl<QLabel*>(QString::fromLatin1(name))->text(), QString::fromLatin1(text)) << name;
    EXPECT_TRUE(form.ExpPassEdit()->text().isEmpty());
    EXPECT_TRUE(form.GroupCB()->isHidden());
    EXPECT_FALSE(W(form, "HelpImage")->isHidden());
    // The group list: "All", then the groups in their order.
    ASSERT_GT(form.GroupCB()->count(), 1);
    EXPECT_EQ(form.GroupCB()->itemText(0), QStringLiteral("All"));
}

TEST_F(ImpExpFormTest, FormatButtonsActAsOneChoiceInGreenAndWhite)
{
    TImpExpForm form;
    const char* names[] = {"QMBRectangle", "CSVRectangle", "XMLRectangle", "HTMLRectangle", "TXTRectangle"};
    // Exactly the chosen rectangle turns white and the other four green. The mode follows the
    // button's index, QMB 0 through TXT 4.
    for (int chosen = 0; chosen < 5; ++chosen) {
        Rect(form, names[chosen])->click();
        EXPECT_EQ(form.ImpExpMode(), TImpExpMode(chosen));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Rect(form, names[i])->Fill(), i == chosen ? TImpExpForm::White : TImpExpForm::Green)
                << names[i] << " with " << names[chosen];
    }
}

TEST_F(ImpExpFormTest, CriticalDataAndUrlMethodShowTheirTicks)
{
    TImpExpForm form;
    form.show();
    // One click turns critical data on and shows its tick; a second click turns it off and hides
    // both ticks.
    static_cast<QAbstractButton*>(W(form, "ICDRectangle"))->click();
    EXPECT_TRUE(form.ICD());
    EXPECT_TRUE(form.IncludeCriticalData());
    EXPECT_FALSE(W(form, "ICDCB")->isHidden());
    static_cast<QAbstractButton*>(W(form, "ICDRectangle"))->click();
    EXPECT_FALSE(form.IncludeCriticalData());
    EXPECT_TRUE(W(form, "ICDCB")->isHidden());
    EXPECT_TRUE(form.CriticalDataCB()->isHidden());

    const char* ticks[] = {"DescCB", "MobiCB", "BothCB"};
    const char* frames[] = {"DescRectangle", "MobiRectangle", "BothRectangle"};
    // The frames set methods 0, 1 and 2 and show only their own tick.
    for (int m = 0; m < 3; ++m) {
        static_cast<QAbstractButton*>(W(form, frames[m]))->click();
        EXPECT_EQ(form.URLEMetod(), m);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(W(form, ticks[i])->isHidden(), i != m) << ticks[i];
    }
    // Another value is kept without changing what is shown.
    form.SetURLEMetod(7);
    EXPECT_EQ(form.URLEMetod(), 7);
    // The loop's last click chose method 2, and BothCB stays shown after 7 is set.
    EXPECT_FALSE(W(form, "BothCB")->isHidden());
}

TEST_F(ImpExpFormTest, BackArrowAndTopBannerCloseWithTheirResults)
{
    // The left arrow ends the modal loop with Cancel and the title image with Abort. The click is
    // queued with a zero timer so it runs inside exec.
    for (const int expected : {int(mrCancel), int(mrAbort)}) {
        TImpExpForm form;
        QTimer::singleShot(0, &form, [&form, expected] {
            if (expected == mrCancel)
                emit form.TopBar()->NavLeft()->Clicked();
            else
                emit form.TopBar()->TitleImage()->Clicked();
        });
        EXPECT_EQ(form.exec(), expected);
    }
}

TEST_F(ImpExpFormTest, TextExportsReportWhereTheyWroteAndMaskWithoutCriticalData)
{
    TImpExpForm form;
    // iemCVS is the CSV mode. Without critical data no challenge runs, the one file's path is
    // reported, and the mask text appears where the secrets would be, so pw1 is absent.
    form.SetImpExpMode(iemCVS);
    form.ExportAllPathBtnClick();
    ASSERT_EQ(TextFiles().size(), 1);
    const QString path = TextFiles().first();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Successfully exported to \r\n") + path});
    EXPECT_EQ(ChallengeRuns, 0);
    const QByteArray csv = Read(path);
    EXPECT_TRUE(csv.contains("Value:Tryouts9087;"));
    EXPECT_FALSE(csv.contains("pw1"));
}

TEST_F(ImpExpFormTest, CriticalDataIsWrittenOnlyAfterThePassedChallenge)
{
    // The challenge runs once either way. A failure writes no file and leaves LastExportPath
    // empty; a pass writes the TXT with Alpha's password in clear.
    for (const bool pass : {false, true}) {
        SCOPED_TRACE(pass ? "passed" : "failed");
        SetChallenge(pass);
        ChallengeRuns = 0;
        Messages.clear();
        TImpExpForm form;
        form.SetImpExpMode(iemTXT);
        form.SetICD(true);
        form.ExportAllPathBtnClick();
        EXPECT_EQ(ChallengeRuns, 1);
        EXPECT_EQ(form.LastExportPath().isEmpty(), !pass);
        if (pass)
            EXPECT_TRUE(Read(form.LastExportPath()).contains("Password:  pw1"));
        else
            EXPECT_TRUE(TextFiles().isEmpty());
    }
}

TEST_F(ImpExpFormTest, TheHiddenCodeOpensTheGroupListAndAChoiceExportsThatGroup)
{
    // The groups are listed in another order than their identities.
    Db().Exec(QStringLiteral("UPDATE GROUPS SET POS = 20 - ID"));
    // Positions of 20 minus the identity list the groups from the highest identity down, so the
    // list order differs from the identities exported.
    Db().Exec(QStringLiteral("UPDATE GROUPS SET NAME = 'Home' WHERE ID = 2"));
    TImpExpForm form;
    form.show();
    form.SetImpExpMode(iemXML);
    form.ExpPassEdit()->setText(QStringLiteral("wb3ruk")); // case matters: an export of all
    form.ExportAllPathBtnClick();
    EXPECT_TRUE(Read(form.LastExportPath()).contains("<name>Alpha</name>"));
    EXPECT_TRUE(Read(form.LastExportPath()).contains("<name>Beta</name>"));
    EXPECT_TRUE(form.GroupCB()->isHidden());

    QFile::remove(form.LastExportPath());
    // The mixed-case code opens the group list instead of exporting; nothing is chosen and no file
    // is written yet.
    form.ExpPassEdit()->setText(QStringLiteral("Wb3ruK"));
    form.ExportAllPathBtnClick();
    EXPECT_FALSE(form.GroupCB()->isHidden());
    EXPECT_EQ(form.GroupCB()->currentIndex(), -1);
    EXPECT_TRUE(TextFiles().isEmpty()); // nothing yet
    SaveScreenshot(&form, QStringLiteral("impexp-group-list"));

    // Entry k is the k-th group in the list's order, named and exported by its identity.
    const int home = form.GroupCB()->findText(QStringLiteral("Home"));
    ASSERT_EQ(home, 8); // ID 2 is the eighth of the ten groups listed from ID 9 down
    // setCurrentIndex alone does not emit activated. The emitted activated signal, as a user's
    // pick would, starts the export of group identity 2.
    form.GroupCB()->setCurrentIndex(home);
    emit form.GroupCB()->activated(home);
    EXPECT_EQ(form.ImpExpGroup(), 2);
    // Only Beta is in the file, so the export was limited to that group.
    const QByteArray xml = Read(form.LastExportPath());
    EXPECT_TRUE(xml.contains("<name>Beta</name>"));
    EXPECT_FALSE(xml.contains("<name>Alpha</name>"));
    // Closing the popup hides the list again.
    form.GroupCB()->hidePopup();
    EXPECT_TRUE(form.GroupCB()->isHidden());
}

TEST_F(ImpExpFormTest, AnArchiveReceivedByKeyIsImportedAndTheMainListRebuiltLater)
{
    TRecordsForm records;
    // Building the records form registers it as RecordsForm. The import then only flags it for
    // refresh instead of rebuilding it at once.
    ASSERT_EQ(RecordsForm.data(), &records);
    WriteArchive(P(QStringLiteral("received.qmb")),
                 {{QStringLiteral("a.qid"), Qid(QStringLiteral("Gamma"), {.User = QStringLiteral("g")})}});
    // mrYes with a path counts as a received file. The receive targets QMPath, which exists
    // afterwards.
    SetTransfer(mrYes, P(QStringLiteral("received.qmb")));
    TImpExpForm form;
    form.ImportPathsBtnClick();
    EXPECT_EQ(Transfers, QStringList{QStringLiteral("receive qmb into ") + PathFolder()});
    EXPECT_TRUE(QFileInfo(PathFolder()).isDir());
    EXPECT_TRUE(records.RefreshNeed());
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE NAME = 'Gamma'")), QStringList{QStringLiteral("1")});

    // Something that is no archive: said so, the list stays as it is.
    records.SetRefreshNeed(false);
    QFile junk(P(QStringLiteral("junk.qmb")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();
    SetTransfer(mrYes, P(QStringLiteral("junk.qmb")));
    // A file that is not an archive gives the generic message and leaves the refresh flag as it
    // was reset.
    form.ImportPathsBtnClick();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Is not valid Quillmere Path file")});
    EXPECT_FALSE(records.RefreshNeed());

    // An archive whose one destination file is beyond the program's limit:
    // the limit is said, not that the file is none.
    Messages.clear();
    QFile huge(P(QStringLiteral("huge.qmb")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // LayOutZip crafts one entry that claims 2 shifted left by 30, or 2147483648 bytes. The
    // message therefore names the entry and its size instead of calling the file invalid.
    huge.write(LayOutZip({{1000, qint64(2) << 30, "Huge.qid"}}));
    huge.close();
    SetTransfer(mrYes, P(QStringLiteral("huge.qmb")));
    form.ImportPathsBtnClick();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("This destination was not imported: it goes beyond a limit of "
                                                   "Quillmere:\r\nHuge.qid: the file is 2147483648 bytes long, more "
                                                   "than the 16 MiB a destination file may hold")});
    EXPECT_FALSE(records.RefreshNeed());

    // Back from the dialog: nothing happens.
    Messages.clear();
    // mrCancel with no path: no message and no refresh.
    SetTransfer(mrCancel);
    form.ImportPathsBtnClick();
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_FALSE(records.RefreshNeed());
}

TEST_F(ImpExpFormTest, AnArchiveExportIsHandedToTheTransferDialog)
{
    // The archive goes to QMPath with a .qmb name and is handed to SendFile. The dialog's Cancel
    // raises no message.
    SetTransfer(mrCancel);
    TImpExpForm form;
    form.ExportAllPathBtnClick();
    ASSERT_FALSE(form.LastExportPath().isEmpty());
    EXPECT_TRUE(form.LastExportPath().startsWith(PathFolder() + QStringLiteral("/")));
    EXPECT_TRUE(form.LastExportPath().endsWith(QStringLiteral(".qmb")));
    EXPECT_EQ(Transfers, QStringList{QStringLiteral("send ") + form.LastExportPath()});
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(ImpExpFormTest, ImportThroughThePickerImportsTheChosenArchive)
{
    // mrContinue leads the import to the file picker, whose modal run is replaced by RunPicker
    // here.
    SetTransfer(mrContinue);
    WriteArchive(AppPaths::DataSubFolder(QStringLiteral("QMPath")) + QStringLiteral("/in.qmb"),
                 {{QStringLiteral("a.qid"), Qid(QStringLiteral("Gamma"), {.User = QStringLiteral("g")})}});
    QFile junk(AppPaths::DataSubFolder(QStringLiteral("QMPath")) + QStringLiteral("/junk.qmb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();
    TImpExpForm form;
    QStringList shown;
    // The hook drives the picker directly and returns its result instead of running it modally.
    TImpExpForm::RunPicker = [&](TExplorerForm* picker) {
        shown = picker->FilterListFileExt();
        EXPECT_EQ(picker->FileBrowserHeaderLabel()->text(), QStringLiteral("Select Destinations"));
        // A file that is no archive: the picker stays.
        picker->TotalWork(AppPaths::DataSubFolder(QStringLiteral("QMPath")), true);
        for (int row = 0; row < picker->FileBrowserList()->count(); ++row)
            if (picker->FileBrowserList()->item(row)->text().startsWith(QStringLiteral("junk")))
                picker->FileBrowserListItemClick(row);
        // After the junk file the picker stays open and the message is recorded; after the real
        // archive it asks to close.
        EXPECT_FALSE(picker->NeedClose());
        for (int row = 0; row < picker->FileBrowserList()->count(); ++row)
            if (picker->FileBrowserList()->item(row)->text().startsWith(QStringLiteral("in")))
                picker->FileBrowserListItemClick(row);
        EXPECT_TRUE(picker->NeedClose());
        return int(mrOk);
    };
    form.ImportPathsBtnClick();
    // The picker offers zip, qma and qmb, and only the valid archive's Gamma joins Alpha and Beta.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("zip"), QStringLiteral("qma"), QStringLiteral("qmb")}));
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Is not valid Quillmere Path file")});
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME FROM RECORDS ORDER BY NAME")),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
}

TEST_F(ImpExpFormTest, WindowScreenshotPerFormatAndWithCriticalData)
{
    const char* names[] = {"qmb", "csv", "xml", "html", "txt"};
    // One screenshot per format, with URL methods 0, 1, 2, 0, 1 from mode % 3.
    for (int mode = 0; mode < 5; ++mode) {
        TImpExpForm form;
        form.SetImpExpMode(TImpExpMode(mode));
        form.SetURLEMetod(mode % 3);
        form.show();
        EXPECT_FALSE(SaveScreenshot(&form, QStringLiteral("impexp-%1").arg(QString::fromLatin1(names[mode]))).isEmpty());
    }
    TImpExpForm form;
    form.SetImpExpMode(iemCVS);
    form.SetICD(true);
    form.SetURLEMetod(2);
    form.show();
    EXPECT_FALSE(SaveScreenshot(&form, QStringLiteral("impexp-critical-data")).isEmpty());
}

TEST_F(ImpExpFormTest, BackupIsMadeAfterTheQuestionAndOfferedToTheTransferDialog)
{
    SetTransfer(mrCancel);
    TImpExpForm form;
    form.show();
    const QString backups = AppPaths::DataSubFolder(QStringLiteral("QMBackups"));
    const QStringList before = QDir(backups).entryList(QDir::Files);
    QString question;
    // The question is modal, so its answer is set up before the click. Yes makes exactly one new
    // file in QMBackups, and the question names that file.
    WhenShown<TDialogForm>([&question](TDialogForm* d) {
        question = d->TextLabel()->text();
        d->SaveBtnClick(); // Yes
    });
    // The new backup goes to SendFile, while the window stays open with its hint.
    Rect(form, "BackupExportRectangle")->click();
    QStringList made = QDir(backups).entryList(QDir::Files);
    for (const QString& name : before)
        made.removeAll(name);
    ASSERT_EQ(made.size(), 1);
    const QString target = backups + QLatin1Char('/') + made.first();
    EXPECT_EQ(question, ManualBackupQuestion(target));
    EXPECT_EQ(Transfers, QStringList{QStringLiteral("send ") + target});
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.IsBaseHintVisible());
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(ImpExpFormTest, RestoreAsksWhereFromReceivesByKeyAndKeepsTheVaultForAFileThatIsNoBackup)
{
    const QString backups = AppPaths::DataSubFolder(QStringLiteral("QMBackups"));
    QFile junk(P(QStringLiteral("junk.s3db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();
    SetTransfer(mrYes, junk.fileName());
    TImpExpForm form;
    form.show();
    bool confirmed = false;
    // Choosing Receive in the restore dialog could lead to the replacement question. If that
    // question appears, it is answered Yes and recorded.
    WhenShown<TRestoreDialogForm>([&confirmed](TRestoreDialogForm* d) {
        WhenShown<TDialogForm>([&confirmed](TDialogForm* q) {
            confirmed = q->TextLabel()->text().startsWith(QStringLiteral("Replace your Database?"));
            q->SaveBtnClick();
        });
        d->YesBtn()->click(); // "Receive"
    });
    Rect(form, "BackupImportRectangle")->click();
    // The receive asks for s3db into QMBackups. The junk file fails extraction before the
    // question, so the vault keeps Alpha and Beta.
    EXPECT_EQ(Transfers, QStringList{QStringLiteral("receive s3db into ") + backups});
    // A file that is no backup is refused before the replacement question.
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Cannot extract database")});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME FROM RECORDS ORDER BY NAME")),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));

    // Receiving given up: nothing more is asked or changed.
    Transfers.clear();
    Messages.clear();
    // This time the service answers mrOk with no path.
    SetTransfer(mrOk);
    WhenShown<TRestoreDialogForm>([](TRestoreDialogForm* d) { d->YesBtn()->click(); });
    Rect(form, "BackupImportRectangle")->click();
    EXPECT_EQ(Transfers, QStringList{QStringLiteral("receive s3db into ") + backups});
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(form.isVisible());
}

TEST_F(ImpExpFormTest, RestoreCancelledAtItsQuestionClosesTheWindowWithTheBackResult)
{
    SetTransfer(mrCancel);
    TImpExpForm form;
    // Undo in the restore dialog closes the whole window with Cancel before any receive is asked
    // for.
    QTimer::singleShot(0, &form, [&form] {
        WhenShown<TRestoreDialogForm>([](TRestoreDialogForm* d) { d->UndoBtn()->click(); });
        Rect(form, "BackupImportRectangle")->click();
    });
    EXPECT_EQ(form.exec(), int(mrCancel));
    EXPECT_TRUE(Transfers.isEmpty());
}

TEST_F(ImpExpFormTest, DatabaseSyncReportsItsCountsAndClosesTheWindowOrSaysWhyNot)
{
    // Something that is no backup: said so, the window stays, the vault as it was.
    QFile junk(P(QStringLiteral("junk.s3db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();
    {
        TImpExpForm form;
        form.show();
        // Junk gives the extraction message, the window stays visible, and its result stays 0
        // because it never finished.
        form.SyncDatabase(junk.fileName());
        EXPECT_EQ(Messages, QStringList{QStringLiteral("Cannot extract database")});
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.result(), 0);
    }

    // A backup of this vault brings back a destination deleted since.
    const QString backup = P(QStringLiteral("backup.s3db"));
    QString error;
    // The real backup is taken before Beta (UB) is deleted, so the sync adds one record and
    // updates nothing.
    ASSERT_TRUE(MakeManualBackup(backup, {}, &error)) << error.toStdString();
    Db().Exec(QStringLiteral("DELETE FROM RECORDS WHERE UNICKID = 'UB'"));
    Messages.clear();
    TImpExpForm form;
    form.show();
    form.SyncDatabase(backup);
    // The counts are separated by bare CR characters, and on success the window closes with Ok.
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Updated group: 0;\rNew record: 1;\rUpdated record: 0;")});
    EXPECT_EQ(form.result(), int(mrOk));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME FROM RECORDS ORDER BY NAME")),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
}

TEST_F(ImpExpFormTest, RegisterDeviceAndSyncOpenTheRegistryInTheirModes)
{
    TImpExpForm form;
    form.show();
    // Both rectangles open TRegForm, told apart by IsSync. Back returns to the window, which stays
    // visible.
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "Sync" : "Register Device");
        int opened = -1;
        WhenShown<TRegForm>([&opened](TRegForm* registry) {
            opened = registry->IsSync() ? 1 : 0;
            registry->BackClick();
        });
        Rect(form, sync ? "SyncRectangle" : "RegisterDeviceRectangle")->click();
        EXPECT_EQ(opened, sync ? 1 : 0);
        EXPECT_TRUE(form.isVisible());
    }
}

// ---- share places ----------------------------------------------------------------

TEST_F(ImpExpFormTest, SharePlacesStartsWithTheFirstChoicesAndItsResults)
{
    // Each combo starts at index 0. The format list holds five entries and is hidden, as is the
    // right arrow's picture.
    TSharePlacesForm dialog;
    EXPECT_EQ(dialog.FormatCB()->currentIndex(), 0);
    EXPECT_EQ(dialog.IncludeCB()->currentIndex(), 0);
    EXPECT_EQ(dialog.FunctionCB()->currentIndex(), 0);
    EXPECT_EQ(dialog.FormatCB()->count(), 5);
    EXPECT_EQ(dialog.IncludeCB()->itemText(1), QStringLiteral("~~ Authentication Data - No"));
    EXPECT_EQ(dialog.FunctionCB()->itemText(1), QStringLiteral("Export"));
    EXPECT_TRUE(dialog.FormatCB()->isHidden());
    EXPECT_TRUE(dialog.TopBar()->NavRigth()->Picture()->isHidden());

    // The left arrow and UndoBtn both end with Ok, the title image with Cancel and the right arrow
    // with Continue.
    const std::pair<std::function<void(TSharePlacesForm&)>, int> exits[] = {
        {[](TSharePlacesForm& d) { emit d.TopBar()->NavLeft()->Clicked(); }, int(mrOk)},
        {[](TSharePlacesForm& d) { d.FindControl<QAbstractButton*>(QStringLiteral("UndoBtn"))->click(); }, int(mrOk)},
        {[](TSharePlacesForm& d) { emit d.TopBar()->TitleImage()->Clicked(); }, int(mrCancel)},
        {[](TSharePlacesForm& d) { emit d.TopBar()->NavRigth()->Clicked(); }, int(mrContinue)},
    };
    for (const auto& [act, expected] : exits) {
        TSharePlacesForm d;
        // act is copied into the queued lambda, so it does not depend on the loop's binding.
        QTimer::singleShot(0, &d, [&d, act = act] { act(d); });
        EXPECT_EQ(d.exec(), expected);
    }
}

TEST_F(ImpExpFormTest, SharePlacesExportOfCsvWithoutAuthenticationDataIsMasked)
{
    TSharePlacesForm dialog;
    dialog.show();
    // The rows drop their lists down; a choice closes the list.
    dialog.FindControl<QAbstractButton*>(QStringLiteral("FunctionRectCheck"))->click();
    // Clicking an item sets that row's combo and closes the list, leaving OpenList null. Index 1
    // gives Export here, then no authentication data, then CSV.
    ASSERT_NE(dialog.OpenList(), nullptr);
    emit dialog.OpenList()->itemClicked(dialog.OpenList()->item(1));
    EXPECT_EQ(dialog.OpenList(), nullptr);
    EXPECT_EQ(dialog.FunctionCB()->currentIndex(), 1);
    dialog.IncludeRectCheckClick();
    emit dialog.OpenList()->itemClicked(dialog.OpenList()->item(1));
    dialog.FormatRectCheckClick();
    EXPECT_FALSE(SaveScreenshot(&dialog, QStringLiteral("share-places-list-open")).isEmpty());
    emit dialog.OpenList()->itemClicked(dialog.OpenList()->item(1));
    EXPECT_EQ(dialog.FindControl<QLabel*>(QStringLiteral("FormatRectCheckValue"))->text(), QStringLiteral("CSV"));
    EXPECT_FALSE(SaveScreenshot(&dialog, QStringLiteral("share-places")).isEmpty());

    // The export runs with no challenge, because authentication data is left out. Five masked
    // values replace Alpha's three secrets and Beta's two.
    dialog.FindControl<QAbstractButton*>(QStringLiteral("ActionRectangle"))->click();
    EXPECT_EQ(ChallengeRuns, 0);
    ASSERT_EQ(TextFiles().size(), 1);
    const QString path = TextFiles().first();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".csv")));
    const QByteArray csv = Read(path);
    EXPECT_TRUE(csv.contains("NameAlpha;"));
    EXPECT_TRUE(csv.contains("NameBeta;"));
    EXPECT_EQ(csv.count("Value:Tryouts9087;"), 5); // Alpha's address, user, password; Beta's user, password
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Successfully exported to \r\n") + path});
    // The export runs without opening the import and export window.
    EXPECT_TRUE(ImpExpForm.isNull());
    EXPECT_TRUE(dialog.isVisible()); // the dialog stays open
}

} // namespace

// An archive that reached this computer another way than by key (a copy on
// a stick, a download): the transfer dialog's receiving side offers "Use a
// file of this computer", the picker opens on the user's folders, and the
// archive is imported with the checks of a received one. The archive is
// the real export of a vault holding Alpha and Beta; the vault it goes
// into has lost them.
TEST_F(ImpExpFormTest, TheTransferDialogsLocalFileRoadImportsAnArchiveOfAnotherVault)
{
    // A real export, with the send dialog cancelled, gives the archive. It is moved to a Downloads
    // folder and all records are deleted, so the import must bring them back.
    SetTransfer(mrCancel);
    QString archive;
    {
        TImpExpForm exporter;
        exporter.ExportAllPathBtnClick();
        archive = exporter.LastExportPath();
    }
    ASSERT_TRUE(QFileInfo::exists(archive));
    const QString downloads = Home.Root() + QStringLiteral("/Downloads");
    QDir().mkpath(downloads);
    ASSERT_TRUE(QFile::rename(archive, downloads + QStringLiteral("/from-the-laptop.qmb")));
    Db().Exec(QStringLiteral("DELETE FROM RECORDS"));

    // The manual clock lets the test advance the picker's delayed close by hand. It is cleared
    // right after the import.
    TManualUiClock clock;
    SetUiClock(&clock);
    // The real transfer dialog service replaces the fake, so the receive opens TSendAnywhereForm.
    SetFileTransferService(std::make_unique<TFileTransferDialogService>());
    QString dialogTitle;
    bool offered = false;
    QString pickerStart;
    // The handlers are nested in the order the windows open: the transfer dialog first, then the
    // picker opened by its local-file button.
    WhenShown<TSendAnywhereForm>([&](TSendAnywhereForm* dialog) {
        dialogTitle = dialog->Extension;
        offered = dialog->LocalFileRectangle()->isVisible();
        test::SaveScreenshot(dialog, QStringLiteral("transfer_receive_local_file"));
        WhenShown<TExplorerForm>([&](TExplorerForm* picker) {
            pickerStart = picker->CurrentPath();
            // The picker opens in QMPath and is moved to Downloads to reach the archive.
            picker->TotalWork(downloads, true);
            for (int row = 0; row < picker->FileBrowserList()->count(); ++row)
                if (picker->FileBrowserList()->item(row)->text().startsWith(QStringLiteral("from-the-laptop")))
                    picker->FileBrowserListItemClick(row);
            clock.Advance(500); // the picker closes after the file was taken
        });
        qobject_cast<QAbstractButton*>(dialog->LocalFileRectangle())->click();
    });
    TImpExpForm form;
    form.ImportPathsBtnClick();
    SetUiClock(nullptr);
    EXPECT_EQ(dialogTitle, QStringLiteral("qmb"));
    EXPECT_TRUE(offered);
    EXPECT_EQ(pickerStart, PathFolder());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME FROM RECORDS ORDER BY NAME")),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    // The transfer dialog is gone once the import ends.
    EXPECT_TRUE(SendAnywhereForm.isNull());
}
