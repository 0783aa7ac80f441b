#include "exchange/sync/DatabaseSync.h"

#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/model/GroupsManager.h"
#include "core/model/Model.h"
#include "core/services/FacesImportPageService.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ProgressForm.h"
#include "core/ui/ScreenRoutines.h"
#include "exchange/backup/UnpackedBackup.h"
#include "exchange/backup/VaultSwap.h"
#include "exchange/sync/SyncImport.h"
#include "exchange/sync/SyncPartCheck.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <optional>

namespace qm {
namespace {

// The shared progress window while the backup is unpacked.
class TUnpackProgress {
public:
    TUnpackProgress()
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        if (!ProgressForm) {
            ProgressForm = new TProgressForm;
            FOwned = true;
        }
        Text(QStringLiteral("Unpacking..."));
        ProgressForm->show();
        QCoreApplication::processEvents();
    }
    ~TUnpackProgress() { Close(); }
    void Text(const QString& text)
    {
        if (ProgressForm)
            ProgressForm->ProgressLabel()->setText(text);
    }
    void Bar(int percent)
    {
        if (ProgressForm) {
            ProgressForm->ProgressBar()->setValue(percent);
            ProgressForm->repaint();
        }
    }
    void Close()
    {
        if (FOwned) {
            FreeForm(ProgressForm);
            FOwned = false;
        }
    }

private:
    bool FOwned = false;
};

// The sync up to its counts and its warnings; the faces are offered after.
TDatabaseSyncResult MergeBackup(const QString& fileName)
{
    TDatabaseSyncResult result;
    TMainDM* dm = TMainDM::Instance();
    if (!dm || !dm->UserDB().IsOpen()) {
        ShowErrorMessage(QStringLiteral("Cannot sync database"));
        return result;
    }
    // A private folder of our own, under a name of our own: nothing of the
    // archive decides where a file goes, and the folder goes on every road.
    std::optional<TUnpackedBackup> unpacked;
    {
        TUnpackProgress progress;
        unpacked.emplace(fileName, QStringLiteral("sync"), [&progress](int percent) { progress.Bar(percent); });
        progress.Text(QStringLiteral("Synchronizing..."));
    }
    if (!unpacked->Ok()) {
        LogFileAdd(QStringLiteral("SyncDatabase: cannot extract %1: %2").arg(fileName, unpacked->Refusal()));
        // No room here is no fault of the backup's.
        ShowErrorMessage(unpacked->Fault().IsSet() ? unpacked->Fault().Message : QStringLiteral("Cannot extract database"));
        return result;
    }
    const QString database = unpacked->Path();
    TLocalFault fault;
    if (!dm->TestDBFile(database, true, &fault)) {
        // The data module has shown the error's text; a disk that failed
        // here does not make the backup corrupt.
        if (!fault.IsSet())
            ShowErrorMessage(QStringLiteral("Database incorrect or corrupt"));
        return result;
    }
    QStringList leftOut; // rows of the backup the vault does not take
    {
        TSyncManager manager;
        if (!manager.ConnectTargetDB(database)) {
            ShowErrorMessage(QStringLiteral("Cannot sync database"));
            return result;
        }
        // Only a vault, whole and sound, with the schema of the version it
        // states.
        const QString reason = CheckRestoredDatabase(dm->TestDB(), &fault);
        if (!reason.isEmpty()) {
            LogFileAdd(QStringLiteral("SyncDatabase: %1 refused: %2").arg(fileName, reason));
            ShowErrorMessage(fault.IsSet() ? QStringLiteral("Cannot sync database\n") + fault.Message
                                           : QStringLiteral("Database incorrect or corrupt"));
            return result;
        }
        try {
            manager.Sync();
        } catch (const std::exception& e) {
            const QString reason = QString::fromUtf8(e.what());
            LogFileAdd(QStringLiteral("SyncDatabase error: ") + reason);
            ShowErrorMessage(QStringLiteral("Cannot sync database\n") + reason);
            return result;
        }
        result.Synced = true;
        result.Stats = manager.Stats();
        leftOut = manager.RefusedRows();
        if (!leftOut.isEmpty())
            LogFileAdd(QStringLiteral("SyncDatabase: %1 rows of %2 refused").arg(leftOut.size()).arg(fileName));
    }
    LogFileAdd(QStringLiteral("SyncDatabase: %1 groups renamed, %2 destinations added, %3 updated")
                   .arg(result.Stats.group_updated)
                   .arg(result.Stats.records_adden)
                   .arg(result.Stats.records_updated));
    MarkDestinationsChanged();
    try {
        // The merged rows take their places now; their positions are stored
        // aside when there are many (a merge can bring tens of thousands).
        Model::GroupManager().LoadFromDB();
        Model::GroupManager().LoadRecordsFromDB(TMainDM::RequireUserDB(), TSlotWrites::Aside);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("SyncDatabase: the groups could not be reloaded: ") + QString::fromUtf8(e.what()));
    }
    ShowPlainMessage(QStringLiteral("Updated group: %1;\rNew record: %2;\rUpdated record: %3;")
                         .arg(result.Stats.group_updated)
                         .arg(result.Stats.records_adden)
                         .arg(result.Stats.records_updated));
    if (!leftOut.isEmpty())
        ShowWarningMessage(LeftOutRowsMessage(QFileInfo(fileName).fileName(), leftOut));
    if (!unpacked->Remove())
        ShowErrorMessage(QStringLiteral("Cannot delete temp directory:") + unpacked->Folder());
    return result;
}

} // namespace

TDatabaseSyncResult SyncDatabase(const QString& fileName)
{
    TDatabaseSyncResult result;
    {
        // Every message of the sync, those of the checks and the merge it
        // runs included, in the program's own window, as the restore's.
        const TNoticeLook look(QStringLiteral("menu-sync.svg"));
        result = MergeBackup(fileName);
    }
    // The other copy's faces wait on the faces window's import page: it
    // opens there now, over the window the sync was started from.
    if (result.Synced)
        FacesImportPage().OfferSyncedPictures(QApplication::activeModalWidget());
    return result;
}

} // namespace qm
