/*
 * Merges sync parts, which are SQLite files with the ".s3db" extension in the import folder, into
 * the open vault one at a time, and reports each outcome to the user and the log. ImportSyncFiles
 * first settles a merge that a crash stopped, through SyncMergeJournal. It then lists into the
 * shared ImportList the parts with no journal file beside them, asks for confirmation and hands
 * each part to ImportSyncSingleFile. That function runs TSyncPartMerge on the part and sorts any
 * failure into a local fault, where the part stays for the next sync, or a refusal of the part
 * itself. After a success it deletes the part and its side files, and once any part merged the
 * main window is marked to rebuild its destination list.
 */
#include "exchange/sync/SyncImport.h"

#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "core/AppPaths.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/files/DataFolders.h"
#include "core/files/FileRoutines.h"
#include "core/files/LocalFault.h"
#include "core/db/SqlError.h"
#include "core/sync/SyncMergeJournal.h"
#include "core/text/ImportList.h"
#include "core/text/NumberText.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "exchange/sync/SyncPartCheck.h"
#include "records/main/RecordsForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qm {
namespace {

// The log gets the full path, while the user sees only the file name.
void ReportRefusal(const QString& fileName, const QString& reason)
{
    LogFileAdd(QStringLiteral("ImportSyncSingleFile: %1 refused: %2").arg(fileName, reason));
    ShowErrorMessage(QStringLiteral("File incorrect or corrupt\n%1: %2").arg(QFileInfo(fileName).fileName(), reason));
}

void ReloadPictureLibrary()
{
    // A failed reload is only logged, so the part still counts as merged.
    try {
        TLibraryManager& library = Model::LibraryManager();
        library.ClearSession();
        library.ClearUserSession();
        library.LoadAllFromDB();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("ImportSyncSingleFile: the picture library could not be reloaded: ")
                   + QString::fromUtf8(e.what()));
    }
}

} // namespace

TSyncPartOutcome ImportSyncSingleFile(const QString& fileName)
{
    TMainDM* dm = TMainDM::Instance();
    // Checked before the part is touched, so with no open vault every part is refused and stays
    // where it is.
    if (!dm || !dm->UserDB().IsOpen()) {
        ReportRefusal(fileName, QStringLiteral("the vault is not open"));
        return TSyncPartOutcome::spRefused;
    }
    // Read-only, with the defensive settings and a quick check.
    TLocalFault fault;
    if (!dm->TestDBFile(fileName, false, &fault)) {
        // The data module has shown why; a disk that failed here does not
        // make the part incorrect.
        if (fault.IsSet())
            LogFileAdd(QStringLiteral("ImportSyncSingleFile: %1 not read: %2").arg(fileName, fault.Message));
        else
            ReportRefusal(fileName, QStringLiteral("it cannot be opened as a database"));
        return TSyncPartOutcome::spRefused;
    }
    TSyncPartResult result;
    QString reason;
    // The handlers below split failures in two. A set fault means this computer's disk is the
    // cause, and a non-empty reason means the part itself is refused; in both cases the file is
    // kept.
    try {
        TSyncPartMerge merge(dm->UserDB(), dm->TestDB(), AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncParts)));
        merge.SetPartFile(fileName);
        result = merge.Run();
    } catch (const TSyncRefusal& e) {
        reason = e.Reason();
    } catch (const TLocalFaultError& e) {
        fault = e.Fault();
    } catch (const TSqlError& e) {
        // A disk that is full or fails while the part is read or merged is
        // no fault of the part's.
        fault = e.LocalFault();
        if (!fault.IsSet())
            reason = e.Message();
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    // Closed after every merge attempt, whatever it threw, so the part is no longer held open when
    // it is deleted or left for later.
    dm->TestDB().Close();
    // The fault is tested first, so a disk failure is never reported as a corrupt part.
    if (fault.IsSet()) {
        LogFileAdd(QStringLiteral("ImportSyncSingleFile: %1 not merged: %2").arg(fileName, fault.Message));
        ShowErrorMessage(QStringLiteral("The sync file %1 could not be merged: %2. It stays and is merged by the next sync.")
                             .arg(QFileInfo(fileName).fileName(), fault.Message));
        return TSyncPartOutcome::spRefused;
    }
    if (!reason.isEmpty()) {
        ReportRefusal(fileName, reason);
        return TSyncPartOutcome::spRefused;
    }
    // Each arg fills the lowest-numbered marker left, so the outgoing-part note fills %8 at the
    // end of the text and the refused-row count fills %9. With no outgoing part, %8 becomes empty.
    LogFileAdd(QStringLiteral("ImportSyncSingleFile: %1 merged: %2 new and %3 updated destinations, %4 faces, %5 cards, "
                              "%6 lock-screen pictures, %7 personal information, %9 rows refused%8")
                   .arg(QFileInfo(fileName).fileName())
                   .arg(result.Stats.records_adden)
                   .arg(result.Stats.records_updated)
                   .arg(result.FacesAdded)
                   .arg(result.CardsWritten)
                   .arg(result.CoversWritten)
                   .arg(result.OptionsWritten)
                   .arg(result.OutgoingPart.isEmpty()
                            ? QString()
                            : QStringLiteral("; local changes went out first in ") + result.OutgoingPart)
                   .arg(result.RefusedRows.size()));
    // The library is reloaded whenever the part held faces, whatever FacesAdded counts.
    if (result.FacesInPart > 0)
        ReloadPictureLibrary();
    // The rows left out are named: the other device's changes in them did
    // not arrive.
    if (!result.RefusedRows.isEmpty())
        ShowWarningMessage(LeftOutRowsMessage(QFileInfo(fileName).fileName(), result.RefusedRows));

    // An undeleted part returns spMergedKept rather than spRefused, so the caller still marks the
    // destinations changed.
    if (!DeleteFile(fileName)) {
        // The note stays: the part is never merged a second time.
        ShowErrorMessage(QStringLiteral("Cannot delete file:") + fileName);
        return TSyncPartOutcome::spMergedKept;
    }
    // The deletion of these SQLite side files is not checked.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        DeleteFile(fileName + QLatin1String(suffix));
    // The journal note goes only after the part itself is gone.
    SyncMergeJournal::Remove(fileName);
    return TSyncPartOutcome::spMerged;
}

void ImportSyncFiles(const std::function<bool(const QString&)>& confirm)
{
    const QDir folder(AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncPartsImport)));
    if (!folder.exists())
        return;
    // A merge that a crash stopped is settled first; a part merged before
    // is not merged again.
    if (TMainDM* dm = TMainDM::Instance(); dm && dm->UserDB().IsOpen()) {
        try {
            SyncMergeJournal::Recover(dm->UserDB(), folder.absolutePath(),
                                      AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncParts)));
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("ImportSyncFiles: ") + QString::fromUtf8(e.what()));
        }
    }
    QStringList& list = ImportList();
    list.clear();
    // Hidden files are included, and the suffix is compared in lower case, so "PART.S3DB" counts.
    // A part with a journal file beside it is skipped.
    for (const QFileInfo& f : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted))
        if (f.suffix().toLower() == QLatin1String("s3db")
            && !QFileInfo::exists(SyncMergeJournal::PathFor(f.absoluteFilePath())))
            list << f.absoluteFilePath();
    if (list.isEmpty())
        return;
    if (!confirm(QStringLiteral("Found %1 for sync. Proceed?")
                     .arg(Counted(list.size(), QStringLiteral("file"), QStringLiteral("files")))))
        return;
    const QStringList parts = list; // the count is taken once, when the merging starts
    bool merged = false;
    for (const QString& part : parts)
        merged = ImportSyncSingleFile(part) != TSyncPartOutcome::spRefused || merged;
    if (merged)
        MarkDestinationsChanged();
}

void MarkDestinationsChanged()
{
    // With no main window, nothing is marked.
    if (RecordsForm)
        RecordsForm->SetPrepareGridOnActivate(true);
}

void ImportSyncFiles()
{
    // Only a Yes answer goes on; any other dialog result stops before the first part is merged.
    ImportSyncFiles([](const QString& question) { return ShowDialogYesNo({}, nullptr, question, {}) == mrYes; });
}

} // namespace qm
