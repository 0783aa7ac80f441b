#include "exchange/backup/RestoreCommand.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/VaultRecovery.h"
#include "core/ProgramExit.h"
#include "core/files/DataFolders.h"
#include "core/files/FileRoutines.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ExplorerForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ProgressForm.h"
#include "core/ui/RestoreDialogForm.h"
#include "core/ui/ScreenRoutines.h"
#include "challenge/lock/ScreenLock.h"
#include "exchange/backup/RestartApp.h"
#include "exchange/backup/UnpackedBackup.h"
#include "exchange/backup/VaultSwap.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <utility>

namespace qm {

// The program's windows.

int TRestoreWindows::AskSource()
{
    return ShowDialogYesNo([]() -> QDialog* { return new TRestoreDialogForm; }, nullptr, {}, {});
}

TReceivedFile TRestoreWindows::ReceiveBackup(const QString& folder)
{
    return FileTransfer().ReceiveFile(QStringLiteral("s3db"), folder);
}

bool TRestoreWindows::ConfirmReplace()
{
    return ShowDialogYesNo({}, nullptr,
                           QStringLiteral("Replace your Database?\r\n The program will automatically restart after "
                                          "the database raplacement completed."),
                           {})
        == mrYes;
}

void TRestoreWindows::PickLocalFile(const QString& folder, const std::function<void(const QString&)>& onSelected)
{
    FreeForm(ExplorerForm);
    auto* picker = new TExplorerForm;
    picker->SetActionType(atDBImport);
    picker->OnFileSelected = [onSelected](TExplorerForm* form) {
        onSelected(form->SelectedFile());
        form->SetNeedClose(true); // whatever the answer
    };
    picker->SetCustomPath(folder);
    picker->exec();
    FreeForm(ExplorerForm);
}

void TRestoreWindows::SetProgress(const QString& label, int percent)
{
    if (!ProgressForm) {
        ProgressForm = new TProgressForm;
        ProgressForm->show();
    }
    ProgressForm->ProgressLabel()->setText(label);
    ProgressForm->ProgressBar()->setValue(percent);
    QCoreApplication::processEvents();
}

void TRestoreWindows::CloseProgress() { FreeForm(ProgressForm); }

// In the program's own window, as every other step of the restore.
void TRestoreWindows::ShowMessage(const QString& text) { ShowNotice(text, QStringLiteral("restore.svg")); }

// The command.

TRestoreCommand::TRestoreCommand(IRestoreUi& ui) : FUi(ui) {}

int TRestoreCommand::Run(QWidget* caller)
{
    if (caller && caller->focusWidget())
        caller->focusWidget()->clearFocus();
    const bool wasVisible = caller && caller->isVisible();
    if (caller)
        caller->hide();

    const int source = FUi.AskSource();
    if (source != mrYes && source != mrContinue)
        return mrCancel;

    const QString folder = AppPaths::DataSubFolder(QLatin1String(DataFolders::Backups));
    CreateDir(folder);
    if (source == mrYes) {
        const TReceivedFile received = FUi.ReceiveBackup(folder);
        if (received.ModalResult == mrYes) {
            ImportDatabase(received.FilePath, [this] { return FUi.ConfirmReplace(); });
        } else if (received.ModalResult == mrContinue) {
            PickLocal(folder);
        }
    } else {
        PickLocal(folder);
    }
    if (caller && wasVisible && !IsProgramExiting())
        caller->show();
    return mrOk;
}

void TRestoreCommand::PickLocal(const QString& folder)
{
    FUi.PickLocalFile(folder,
                      [this](const QString& file) { ImportDatabase(file, [this] { return FUi.ConfirmReplace(); }); });
}

namespace {

// What the user reads when the restore stopped for this computer's sake.
QString LocalFaultText(const TLocalFault& fault, const QString& stage)
{
    return (fault.DiskFull ? fault.Message : QStringLiteral("The backup could not be %1: %2").arg(stage, fault.Message))
        + QStringLiteral(". Your database is unchanged.");
}

} // namespace

TRestoreOutcome TRestoreCommand::ImportDatabase(const QString& fileName, const std::function<bool()>& confirm)
{
    LogFileAdd(QStringLiteral("ImportDatabase ") + fileName);
    TMainDM* dm = TMainDM::Instance();
    FUi.SetProgress(QStringLiteral("Unpacking..."), 0);

    // 1. The first entry, under a name of ours, in a folder of ours.
    TUnpackedBackup work(fileName, QStringLiteral("restore"),
                         [this](int percent) { FUi.SetProgress(QStringLiteral("Unpacking..."), percent); });
    const QString extracted = work.Path();
    const bool unpacked = dm && work.Ok();
    if (!unpacked) {
        FUi.CloseProgress();
        LogFileAdd(QStringLiteral("ImportDatabase: cannot extract %1: %2")
                       .arg(fileName, dm ? work.Refusal() : QStringLiteral("the data module is not running")));
        if (dm && work.Fault().IsSet()) {
            FUi.ShowMessage(LocalFaultText(work.Fault(), QStringLiteral("unpacked")));
            return roLocalFault;
        }
        FUi.ShowMessage(QStringLiteral("Cannot extract database"));
        return roCannotExtract;
    }
    FUi.SetProgress(QStringLiteral("Replacing..."), 100);
    FUi.CloseProgress();

    // 2. Nothing is touched before the file has passed every check.
    QString reason;
    TLocalFault fault;
    bool faultShown = false;
    {
        // (what the data module says of a file that does not open comes in
        // the look of the restore's own messages)
        const TNoticeLook look(QStringLiteral("restore.svg"));
        if (!dm->TestDBFile(extracted, false, &fault)) {
            reason = QStringLiteral("it does not open");
            faultShown = true; // the data module has shown the error's text
        } else {
            reason = CheckRestoredDatabase(dm->TestDB(), &fault);
            dm->TestDB().Close();
            if (reason.isEmpty())
                reason = CheckRestoredDatabaseUpgrades(extracted, work.Folder(), &fault);
        }
    }
    if (!reason.isEmpty()) {
        LogFileAdd(QStringLiteral("ImportDatabase: refused: ") + reason);
        // A disk that failed or filled up here is no fault of the backup's.
        if (fault.IsSet()) {
            if (!faultShown)
                FUi.ShowMessage(LocalFaultText(fault, QStringLiteral("checked")));
            return roLocalFault;
        }
        FUi.ShowMessage(QStringLiteral("Database incorrect or corrupt"));
        return roIncorrect;
    }
    if (confirm && !confirm())
        return roDeclined;

    // 3. The swap, with the endpoint off and the vault closed (the swap
    // waits for the program's own work on the vault beside it).
    IHttpEndpoint* endpoint = dm->HTTPServer();
    const bool endpointWasActive = endpoint && endpoint->IsActive();
    if (endpoint)
        endpoint->SetActive(false);
    dm->UserDB().Close();
    QString error;
    if (!SwapVault(extracted, &error, &fault, fileName)) {
        if (!dm->ConnectToUserDB()) {
            ProgramExit();
            return roVaultLost;
        }
        if (endpoint && endpointWasActive)
            endpoint->SetActive(true);
        FUi.ShowMessage(fault.DiskFull
                            ? LocalFaultText(fault, QString())
                            : QStringLiteral("The database could not be replaced: %1. Your database is unchanged.").arg(error));
        return roNotReplaced;
    }

    // From here the running program has no vault: no lock may fall on it
    // (its challenge would find no face of the user, and nothing would be
    // there to unlock). A lock asked for while the notices are up (F12, the
    // idle lock) ends the program at once instead, and the new one starts
    // at its own lock.
    bool ended = false;
    const auto restart = [&ended] {
        if (std::exchange(ended, true))
            return;
        RestartApp();
        ProgramExit();
    };
    const TInsteadOfLock instead(restart);
    if (!work.Remove() && !ended)
        FUi.ShowMessage(QStringLiteral("Cannot delete temp directory:") + work.Folder());
    if (!ended) {
        FUi.ShowMessage(QStringLiteral("Database imported. Restart Quillmere"));
        // Told: the next start has nothing more to say of the restore. (A
        // lock that ended the program first leaves the note, and the new
        // program tells the user which vault they have.)
        if (!ended && !VaultRecovery::RemoveRestoreNote(AppPaths::UserDatabasePath()))
            LogFileAdd(QStringLiteral("ImportDatabase: the restore's note could not be removed"));
    }
    restart();
    return roReplaced;
}

} // namespace qm
