#include "core/MainDM.h"
#include "core/AppPaths.h"
#include "core/DailyBackup.h"
#include "core/ErrorReporter.h"
#include "core/Housekeeping.h"
#include "core/files/DataFolders.h"
#include "core/files/FileRoutines.h"
#include "core/files/StartUpkeep.h"
#include "core/sync/SyncPartWriter.h"
#include "core/LogFile.h"
#include "core/ProgramExit.h"
#include "core/StartFiles.h"
#include "core/VaultCheck.h"
#include "core/db/WriteGate.h"
#include "core/db/DatabaseFileCheck.h"
#include "core/db/SqlError.h"
#include "core/db/VaultRecovery.h"
#include "core/sync/SyncMergeJournal.h"
#include "core/db/ladder/LadderError.h"
#include "core/db/ladder/LibraryLadder.h"
#include "core/db/ladder/UserLadder.h"
#include "core/model/SlotWriter.h"
#include "core/ui/ScreenRoutines.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qm {
namespace {
TMainDM* gMainDM = nullptr;
}

std::function<std::unique_ptr<IHttpEndpoint>(TMainDM&)> TMainDM::HTTPServerFactory;

TMainDM::TMainDM()
{
    if (HTTPServerFactory)
        FHTTPServer = HTTPServerFactory(*this);
}

TMainDM::~TMainDM()
{
    VaultCheck::Wait();
    VaultCheck::WaitForPutOff();
    if (FLibraryOpening.valid())
        FLibraryOpening.wait();
    // Requests under way are answered before what they use goes away.
    if (FHTTPServer)
        FHTTPServer->SetActive(false);
    FHTTPServer.reset();
    if (gMainDM == this)
        gMainDM = nullptr;
}

TMainDM* TMainDM::Instance() { return gMainDM; }

TSqliteConnection& TMainDM::RequireUserDB()
{
    if (!gMainDM || !gMainDM->FDConUser.IsOpen())
        throw TSqlError(QStringLiteral("the user database is not open"));
    return gMainDM->FDConUser;
}

TSqliteConnection& TMainDM::RequireLibDB()
{
    if (!gMainDM || !gMainDM->LibraryReady())
        throw TSqlError(QStringLiteral("the picture library is not open"));
    return gMainDM->FDConLib;
}

void TMainDM::SetHTTPServer(std::unique_ptr<IHttpEndpoint> server)
{
    if (FHTTPServer)
        FHTTPServer->SetActive(false);
    FHTTPServer = std::move(server);
}

QString TMainDM::GetExePath() const { return AppPaths::ExePath(); }

namespace {
QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

// Ends a start that must not touch the files: the message is logged and
// shown, and the program exits.
bool RefuseStart(const QString& routine, const QString& message)
{
    LogFileAdd(routine + QStringLiteral(" error: ") + message);
    ShowErrorMessage(message);
    ProgramExit();
    return false;
}

} // namespace

bool TMainDM::CheckDatabaseFiles(bool* vaultNew)
{
    const QString routine = QStringLiteral("TMainDM.DataModuleCreate");
    // Which vault the user has after a restore that did not finish (or
    // whose notice a lock ended) is told first, in the restore's own window.
    const QString upkeepNotice = StartUpkeep::TakeNotice();
    if (!upkeepNotice.isEmpty())
        ShowNotice(upkeepNotice, QStringLiteral("restore.svg"));
    // The start writes into the database folder (the vault's write-ahead
    // log, the schema, the picture library's flags): a folder or file it may
    // not reach, read or write is named before anything is opened, never
    // left to look like damage, nor like a file that is missing (a folder
    // that keeps this account out hides what lies in it).
    const QString access = StartFiles::AccessFault();
    if (!access.isEmpty())
        return RefuseStart(routine, access);
    // Without the picture library there is no vault to open: a database
    // built in memory would be lost at exit. (One that is missing beside a
    // log with something in it is the library's own check's.)
    const QString library = AppPaths::LibraryDatabasePath();
    if (!QFile::exists(library) && QFileInfo(library + QStringLiteral("-wal")).size() <= 0)
        return RefuseStart(routine, QStringLiteral("The picture library %1 is missing. Quillmere cannot start without it.")
                                        .arg(Native(library)));

    const StartFiles::TVerdict libraryVerdict = StartFiles::CheckLibrary();
    if (libraryVerdict.Refused)
        return RefuseStart(routine, libraryVerdict.Message);
    // Only a missing vault with nothing of it beside starts a new one. A
    // vault that is there is read first without writing anything: a damaged
    // one, or one of a newer program, stays exactly as it is, and so do its
    // backups. Before the lock screen only its header and the pages the
    // start reads are looked at; SQLite's check of every page follows on a
    // thread of its own (VaultCheck), and every write waits for it.
    const StartFiles::TVerdict vaultVerdict = StartFiles::CheckVault(false);
    *vaultNew = vaultVerdict.New;
    if (vaultVerdict.Refused)
        return RefuseStart(routine, vaultVerdict.Message);
    for (const StartFiles::TVerdict* verdict : {&libraryVerdict, &vaultVerdict})
        if (!verdict->Notice.isEmpty()) {
            ShowWarningMessage(verdict->Notice);
            StartFiles::NoticeShown(*verdict);
        }
    return true;
}

bool TMainDM::DataModuleCreate(TLibraryOpening library)
{
    LogFileAdd(QStringLiteral("TMainDM.DataModuleCreate"));
    gMainDM = this;
    // The data folders' upkeep: done ahead at exec (waited for here while
    // it still runs), or now.
    if (!StartUpkeep::TakeAhead())
        StartUpkeep::Run();
    bool vaultNew = false;
    if (!CheckDatabaseFiles(&vaultNew))
        return false;
    AppPaths::MakePrivateFolder(AppPaths::DatabaseDir());

    // An opening that fails (a full disk has no room for the journal files
    // of the write-ahead log), the daily backup's or the module's own,
    // leaves nothing of its own beside the files.
    VaultRecovery::TOpeningLeftovers userLeftovers(AppPaths::UserDatabasePath());
    // The check of every page of a vault that is there, and then the day's
    // backup, run beside the start; writes to the vault wait for the check.
    const QString vault = AppPaths::UserDatabasePath();
    if (!vaultNew) {
        TWriteGate::Hold(vault);
        VaultCheck::Begin(vault, QDate::currentDate());
    }

    if (!ConnectToUserDB()) {
        userLeftovers.Remove();
        ProgramExit();
        return false;
    }
    try {
        UpdateUserDB();
    } catch (const std::exception& e) {
        // A full disk is named as such, and so is a vault found damaged
        // (or one that could not be checked) meanwhile.
        const std::shared_ptr<TWriteGate> gate = TWriteGate::Of(vault);
        const auto* ladder = dynamic_cast<const TLadderError*>(&e);
        const QString msg = gate && gate->IsRefused() ? gate->Reason()
            : ladder && ladder->Local().DiskFull
            ? ladder->Local().Message
            : QStringLiteral("The user database could not be brought to the current version: %1")
                  .arg(QString::fromUtf8(e.what()));
        LogFileAdd(QStringLiteral("TMainDM.UpdateUserDB error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(msg);
        ProgramExit();
        userLeftovers.Remove(); // the connections are closed now
        return false;
    }
    // A sync merge that a crash stopped is settled before anything else
    // writes a part.
    try {
        // (A sync part whose write a kill stopped is half a file under a
        // name no merge takes: it goes.)
        TSyncPartWriter::RemoveUnfinishedPart(AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncParts)));
        SyncMergeJournal::Recover(FDConUser, AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncPartsImport)),
                                  AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncParts)));
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TMainDM.DataModuleCreate: sync notes left unsettled: ") + QString::fromUtf8(e.what()));
    }
    return OpenLibrary(library);
}

bool TMainDM::OpenLibrary(TLibraryOpening opening)
{
    FLibraryLeftovers = std::make_unique<VaultRecovery::TOpeningLeftovers>(AppPaths::LibraryDatabasePath());
    if (FLibFailed || IsProgramExiting()) {
        FLibraryLeftovers->Remove();
        ProgramExit();
        return false;
    }
    // One opening, run here or on a thread of its own: only the thread that
    // runs it touches the library's connection until LibraryReady() has
    // taken its result, which is reported there either way.
    const QString path = AppPaths::LibraryDatabasePath();
    FLibraryOpening = std::async(opening == TLibraryOpening::Aside ? std::launch::async : std::launch::deferred,
                                 [this, path] { return OpenAndLadderLibrary(path); });
    return opening == TLibraryOpening::Aside || LibraryReady();
}

TMainDM::TLibraryOpened TMainDM::OpenAndLadderLibrary(const QString& path)
{
    TLibraryOpened result;
    try {
        if (!FDConLib.IsOpen())
            FDConLib.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
    } catch (const TSqlError& e) {
        result.OpenError = e.Message();
        return result;
    }
    // Both files are open in WAL mode now, and SQLite has rolled back any
    // journal that was still needed: a journal left beside them is stale.
    DeleteDBJournalFile();
    try {
        UpdateDefaultDB();
    } catch (const std::exception& e) {
        result.LadderError = QString::fromUtf8(e.what());
    }
    return result;
}

void TMainDM::LibraryOpenFailed(const QString& error)
{
    FLibFailed = true;
    LogFileAdd(QStringLiteral("TMainDM.ConnectToCurrentLib error: ") + error);
    ShowErrorMessage(error);
}

bool TMainDM::LibraryReady()
{
    if (FLibraryOpening.valid()) {
        const TLibraryOpened result = FLibraryOpening.get();
        if (!result.OpenError.isEmpty()) {
            LibraryOpenFailed(result.OpenError);
            FLibraryLeftovers->Remove();
            ProgramExit();
            return false;
        }
        if (!result.LadderError.isEmpty()) {
            FLibFailed = true;
            LogFileAdd(QStringLiteral("TMainDM.UpdateDefaultDB error: ") + result.LadderError);
            ShowErrorMessage(QStringLiteral("The picture library could not be brought to the current version: %1")
                                 .arg(result.LadderError));
            ProgramExit();
            FLibraryLeftovers->Remove();
            return false;
        }
    }
    return !FLibFailed && FDConLib.IsOpen();
}

bool TMainDM::ConnectToUserDB()
{
    if (FDConUser.IsOpen())
        return true;
    if (FUserFailed || IsProgramExiting())
        return false;
    try {
        FDConUser.Open(AppPaths::UserDatabasePath(), TSqliteConnection::TOpenMode::ReadWriteCreate);
        return true;
    } catch (const TSqlError& e) {
        FUserFailed = true;
        LogFileAdd(QStringLiteral("TMainDM.ConnectToUserDB error: ") + e.Message());
        ShowErrorMessage(e.Message());
        return false;
    }
}

bool TMainDM::ConnectToCurrentLib()
{
    LibraryReady();
    if (FDConLib.IsOpen())
        return true;
    if (FLibFailed || IsProgramExiting())
        return false;
    try {
        FDConLib.Open(AppPaths::LibraryDatabasePath(), TSqliteConnection::TOpenMode::ReadWrite);
        return true;
    } catch (const TSqlError& e) {
        LibraryOpenFailed(e.Message());
        return false;
    }
}

void TMainDM::UpdateUserDB()
{
    // The ladder runs each step in a transaction of its own; a failed step
    // leaves the file at the last completed version and reaches the caller.
    // The clear script copies older programs left are the vault check's,
    // beside the lock screen: looking for them reads every destination.
    TUserLadder ladder(FDConUser);
    ladder.SetEncryptClearCopies(false);
    const TLadderResult result = ladder.Run();
    FIsFirstStartProgram = result.IsNewDatabase;
    if (result.FromVersion != result.Version)
        LogFileAdd(QStringLiteral("TMainDM.UpdateUserDB: version %1 -> %2").arg(result.FromVersion).arg(result.Version));
}

void TMainDM::UpdateDefaultDB() { TLibraryLadder(FDConLib).Run(); }

bool TMainDM::TestDBFile(const QString& fileName, bool autoClose, TLocalFault* fault)
{
    FDTestConn.Close();
    if (IsProgramExiting())
        return false;
    if (!QFile::exists(fileName)) {
        ShowErrorMessage(QStringLiteral("File not found: %1").arg(fileName));
        return false;
    }
    try {
        FDTestConn.Open(fileName, TSqliteConnection::TOpenMode::ReadOnlyForeign);
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("TMainDM.TestDBFile error: ") + e.Message());
        ShowErrorMessage(e.Message());
        if (fault)
            *fault = e.LocalFault();
        return false;
    }
    if (autoClose)
        FDTestConn.Close();
    return true;
}

void TMainDM::DeleteDBJournalFile()
{
    for (const char* name : {"default_lib.s3db-journal", "user.s3db-journal"}) {
        const QString path = AppPaths::DatabaseDir() + QLatin1Char('/') + QLatin1String(name);
        if (QFile::exists(path))
            DeleteFile(path); // logs "Cannot delete source file <path>" on failure
    }
}

std::unique_ptr<TSqliteConnection> TMainDM::OpenUserConnection() const
{
    auto conn = std::make_unique<TSqliteConnection>();
    conn->Open(AppPaths::UserDatabasePath(), TSqliteConnection::TOpenMode::ReadWrite);
    return conn;
}

void TMainDM::BeforeExit()
{
    LogFileAdd(QStringLiteral("TMainDM.BeforeExit"));
    if (FHTTPServer)
        FHTTPServer->SetActive(false);
    LibraryReady(); // a library still opening aside is open or failed first
    // The vault's check (and the backup's copy after it) end first: the
    // vault's own connection closes last and folds its log into the file.
    VaultCheck::Wait();
    // Positions still being stored aside stop where they are: the next load
    // gives the rest the same places again.
    TSlotWriter::StopAll();
    for (TSqliteConnection* c : {&FDConUser, &FDConLib}) {
        if (!c->IsOpen())
            continue;
        try {
            if (c->InTransaction())
                c->Commit();
        } catch (const TSqlError& e) {
            LogFileAdd(QStringLiteral("TMainDM.BeforeExit error: ") + e.Message());
        }
        c->Close();
    }
    FDTestConn.Close();
    // The writes put off until the check's verdict run to their end on
    // their own connection (the verdict is in: the check has ended).
    VaultCheck::WaitForPutOff();
    // A daily backup still being zipped finishes before the program ends.
    WaitForBaseBackup();
    LogFileAdd(QStringLiteral("TMainDM.BeforeExit finish"));
}

} // namespace qm
