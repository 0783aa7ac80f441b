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
#include "core/db/DatabaseFileCheck.h"
#include "core/db/ProbeAhead.h"
#include "core/db/SqlError.h"
#include "core/db/VaultRecovery.h"
#include "core/sync/SyncMergeJournal.h"
#include "core/db/ladder/LadderError.h"
#include "core/db/ladder/LibraryLadder.h"
#include "core/db/ladder/UserLadder.h"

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

// What a start that could not read a file for this computer's sake says:
// a full disk as such, any other fault with the file named.
QString LocalFaultMessage(const QString& what, const QString& path, const TLocalFault& fault)
{
    return fault.DiskFull ? fault.Message
                          : QStringLiteral("Quillmere cannot read %1 %2: %3. The file has not been changed.")
                                .arg(what, Native(path), fault.Message);
}

// The start writes into the database folder (the vault's write-ahead log,
// the schema, the picture library's flags): a folder or file it may not
// write to is named before anything is opened for writing, never left to
// look like damage.
bool CheckWritable(const QString& routine)
{
    const QString folder = AppPaths::DatabaseDir();
    QStringList paths{folder, AppPaths::LibraryDatabasePath()};
    if (QFileInfo::exists(AppPaths::UserDatabasePath()))
        paths << AppPaths::UserDatabasePath();
    for (const QString& path : paths) {
        if (::access(QFile::encodeName(path).constData(), W_OK) == 0)
            continue;
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        return RefuseStart(routine, path == folder
                                        ? QStringLiteral("Quillmere cannot write to the folder %1 (%2), where it keeps "
                                                         "your vault and the picture library. Nothing has been "
                                                         "changed; make the folder writable and start Quillmere again.")
                                              .arg(Native(path), reason)
                                        : QStringLiteral("Quillmere cannot write to %1 (%2), which it changes as it "
                                                         "opens. Nothing has been changed; make the file writable and "
                                                         "start Quillmere again.")
                                              .arg(Native(path), reason));
    }
    return true;
}

QString BackupSentence()
{
    const QString newest = NewestBackup();
    return newest.isEmpty()
        ? QStringLiteral("No backup of the vault was found in %1.")
              .arg(Native(AppPaths::DataSubFolder(QLatin1String(DataFolders::Backups))))
        : QStringLiteral("The newest backup of the vault is %1.").arg(Native(newest));
}
} // namespace

bool TMainDM::CheckDatabaseFiles()
{
    const QString routine = QStringLiteral("TMainDM.DataModuleCreate");
    // Without the picture library there is no vault to open: a database
    // built in memory would be lost at exit.
    const QString library = AppPaths::LibraryDatabasePath();
    if (!QFile::exists(library))
        return RefuseStart(routine, QStringLiteral("The picture library %1 is missing. Quillmere cannot start without it.")
                                        .arg(Native(library)));
    // A library whose header looks sound is opened as it is. One whose
    // header does not is judged by SQLite with its write-ahead log: a
    // checkpoint stopped part-way leaves the file shorter than its header
    // says, the rest waiting in the log.
    QString libraryFault = DatabaseFileCheck::HeaderFault(library);
    if (!libraryFault.isEmpty()) {
        const DatabaseFileCheck::TProbe probe = DatabaseFileCheck::Probe(library);
        if (probe.Local.IsSet())
            return RefuseStart(routine, LocalFaultMessage(QStringLiteral("the picture library"), library, probe.Local));
        libraryFault = probe.Fault;
    }
    if (!libraryFault.isEmpty())
        return RefuseStart(routine, QStringLiteral("The picture library %1 is damaged (%2). Quillmere cannot start "
                                                   "without it and has not changed it. Put a sound copy of the picture "
                                                   "library in its place.")
                                        .arg(Native(library), libraryFault));

    // Only a missing vault starts a new one. A vault that is there is read
    // first without writing anything: a damaged one, or one of a newer
    // program, stays exactly as it is, and so do its backups.
    const QString vault = AppPaths::UserDatabasePath();
    if (!QFileInfo::exists(vault) && !QFileInfo(vault).isSymLink())
        return CheckWritable(routine);
    // Probed ahead at exec while the window system loaded, unless the file
    // has changed since.
    const std::optional<DatabaseFileCheck::TProbe> ahead = DatabaseFileCheck::VaultProbeAhead().Take(vault);
    const DatabaseFileCheck::TProbe probe = ahead ? *ahead : DatabaseFileCheck::Probe(vault);
    // A disk that is full or fails is no damage of the vault's.
    if (probe.Local.IsSet())
        return RefuseStart(routine, LocalFaultMessage(QStringLiteral("your vault"), vault, probe.Local));
    if (!probe.Fault.isEmpty())
        return RefuseStart(routine, QStringLiteral("Quillmere cannot open your vault %1: it is damaged (%2). The file "
                                                   "has not been changed; keep it, it may still be recovered. %3")
                                        .arg(Native(vault), probe.Fault, BackupSentence()));
    if (probe.Version > TUserLadder::CurrentVersion)
        return RefuseStart(routine, QStringLiteral("Your vault %1 was written by a newer version of Quillmere (version "
                                                   "%2; this program reads versions up to %3). It has not been "
                                                   "changed. Please use the newer program.")
                                        .arg(Native(vault))
                                        .arg(probe.Version)
                                        .arg(TUserLadder::CurrentVersion));
    return CheckWritable(routine);
}

bool TMainDM::DataModuleCreate(TLibraryOpening library)
{
    LogFileAdd(QStringLiteral("TMainDM.DataModuleCreate"));
    gMainDM = this;
    // The data folders' upkeep: done ahead at exec (waited for here while
    // it still runs), or now.
    if (!StartUpkeep::TakeAhead())
        StartUpkeep::Run();
    if (!CheckDatabaseFiles())
        return false;
    AppPaths::MakePrivateFolder(AppPaths::DatabaseDir());

    // An opening that fails (a full disk has no room for the journal files
    // of the write-ahead log), the daily backup's or the module's own,
    // leaves nothing of its own beside the files.
    VaultRecovery::TOpeningLeftovers userLeftovers(AppPaths::UserDatabasePath());
    MakeBaseBackup();

    if (!ConnectToUserDB()) {
        userLeftovers.Remove();
        ProgramExit();
        return false;
    }
    try {
        UpdateUserDB();
    } catch (const std::exception& e) {
        // A full disk is named as such.
        const auto* ladder = dynamic_cast<const TLadderError*>(&e);
        const QString msg = ladder && ladder->Local().DiskFull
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
    const TLadderResult result = TUserLadder(FDConUser).Run();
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
    // A daily backup still being zipped finishes before the program ends.
    WaitForBaseBackup();
    LogFileAdd(QStringLiteral("TMainDM.BeforeExit finish"));
}

} // namespace qm
