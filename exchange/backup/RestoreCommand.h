#pragma once
#include "core/services/FileTransferService.h"

#include <QString>
#include <functional>

class QWidget;

namespace qm {

// The windows the restore needs, behind one small interface so that the
// command itself runs without any (TRestoreWindows is the program's; tests
// answer with their own).
class IRestoreUi {
public:
    virtual ~IRestoreUi() = default;
    // The restore question: 6 "Receive", 11 "Local", anything else cancels.
    virtual int AskSource() = 0;
    // The file-transfer dialog receiving an "s3db" file into the folder.
    virtual TReceivedFile ReceiveBackup(const QString& folder) = 0;
    // "Replace your Database?": true on Yes.
    virtual bool ConfirmReplace() = 0;
    // The file picker on the folder for databases; onSelected runs for the
    // file the user picks, and the picker closes after it.
    virtual void PickLocalFile(const QString& folder, const std::function<void(const QString&)>& onSelected) = 0;
    // The progress window: shown by the first call, closed by CloseProgress.
    virtual void SetProgress(const QString& label, int percent) = 0;
    virtual void CloseProgress() = 0;
    virtual void ShowMessage(const QString& text) = 0;
};

// The program's windows for the restore: TRestoreDialogForm, the
// file-transfer dialog, the shared question window, TExplorerForm, the
// progress window and the notice window (TNoticeForm).
class TRestoreWindows final : public IRestoreUi {
public:
    int AskSource() override;
    TReceivedFile ReceiveBackup(const QString& folder) override;
    bool ConfirmReplace() override;
    void PickLocalFile(const QString& folder, const std::function<void(const QString&)>& onSelected) override;
    void SetProgress(const QString& label, int percent) override;
    void CloseProgress() override;
    void ShowMessage(const QString& text) override;
};

enum TRestoreOutcome {
    roReplaced,       // the vault is the backup's; the program restarts and ends
    roCannotExtract,  // not a backup archive for the password, or empty
    roIncorrect,      // the database in it is damaged or not a vault of ours
    roNotReplaced,    // the swap failed; the old vault is back and open
    roVaultLost,      // the old vault could not be opened again; the program ends
    roDeclined,       // the backup passed its checks, and the user kept the vault
    roLocalFault,     // a full disk or a disk error here stopped the restore; the vault is unchanged
};

// Restoring the vault from a database backup (the import/export window's
// "Restore:" and the menu's restore entry).
//
// A restore never loses the vault: the backup's first entry is extracted,
// within the bounds of TUnpackedBackup, under a fixed name into a private
// folder (its own name is ignored) and must pass the checks of VaultSwap.h
// (read-only defensive open with quick check, VER 1..110, the whole schema
// of that version, integrity check, no trigger or view, values of their
// columns' kinds, the schema ladder on a scratch copy) before the user is even asked. A disk that is
// full or fails while the backup is unpacked or checked is told as such
// (DiskSpace::FullMessage), never as a damaged backup. Then the endpoint
// is switched off, the vault's connections closed and SwapVault puts the
// file in place. On any failure the old vault is back, opened again, the
// endpoint as it was, and the program runs on. After a replacement the
// program asks the launcher to start it again (RestartApp) and ends
// (ProgramExit).
class TRestoreCommand {
public:
    explicit TRestoreCommand(IRestoreUi& ui);

    // The whole command from the calling window (may be null): hides it,
    // asks where the backup comes from, receives it or lets the user pick
    // one from the backup folder, asks before replacing, and shows the window
    // again when it was visible (unless the program is ending). Gives 2 when
    // the user cancelled the first question (the window then closes with 2),
    // else 1.
    int Run(QWidget* caller);

    // Replaces the vault by the backup file. When confirm is given, it is
    // asked once the backup has passed every check, and a false keeps the
    // vault (roDeclined).
    TRestoreOutcome ImportDatabase(const QString& fileName, const std::function<bool()>& confirm = {});

private:
    void PickLocal(const QString& folder);
    IRestoreUi& FUi;
};

} // namespace qm
