#pragma once
#include "core/db/SqliteConnection.h"
#include "core/files/LocalFault.h"
#include "core/services/HttpEndpointService.h"

#include <QMap>
#include <QRecursiveMutex>
#include <QString>
#include <functional>
#include <future>
#include <memory>

namespace qm {

namespace VaultRecovery {
class TOpeningLeftovers;
}

// The data module: the program's connections to the user database and the
// picture library, a third connection for foreign database files, the
// endpoint component and what the endpoint's handlers share.
//
// Threads: the connections of this module belong to the UI thread. Any
// other thread (the endpoint's handlers, workers) opens its own connection
// with OpenUserConnection(); the files are in WAL mode with a busy timeout,
// so the connections work side by side. UILock serialises the endpoint's
// handlers around what they share in memory.
class TMainDM {
public:
    TMainDM();
    ~TMainDM();
    TMainDM(const TMainDM&) = delete;
    TMainDM& operator=(const TMainDM&) = delete;

    // The global module (nullptr until created).
    static TMainDM* Instance();
    // The module's open connections; TSqlError when there is no module or
    // the connection is not open.
    static TSqliteConnection& RequireUserDB();
    static TSqliteConnection& RequireLibDB();

    // The start-up: private modes, a look at both files before anything
    // writes to them, daily backup, connections, stale journals and
    // schemas. Returns false when the program must end (the error was shown
    // and ProgramExit called); a vault or picture library that is damaged,
    // or a vault of a newer program, is then left exactly as it was, with
    // its backups.
    //
    // With TLibraryOpening::Aside the picture library is opened and brought
    // to the current version on a thread of its own once the vault is open,
    // while the caller goes on (the start makes its first windows
    // meanwhile); LibraryReady() waits for it. Nothing touches the library's
    // connection before then: every way to it waits first.
    enum class TLibraryOpening { Now, Aside };
    bool DataModuleCreate(TLibraryOpening library = TLibraryOpening::Now);
    // Waits for a library opened aside and reports its failure as an
    // opening on this thread would have (logged, shown, ProgramExit called,
    // nothing of the opening left beside the file); true when the library
    // is open.
    bool LibraryReady();

    bool ConnectToUserDB();
    bool ConnectToCurrentLib();
    void UpdateUserDB();    // throws on failure
    void UpdateDefaultDB(); // throws on failure
    // Points the test connection at a foreign file (read-only, never
    // created, probed with a quick check). With autoClose the connection is
    // closed again before returning. Returns whether it had opened; a
    // failure is shown, and fault tells whether it lay with this computer
    // (a full disk, a disk error) rather than with the file.
    bool TestDBFile(const QString& fileName, bool autoClose, TLocalFault* fault = nullptr);
    // Deletes stale rollback journals of both files in the database folder
    // (called once both files are open in WAL mode).
    void DeleteDBJournalFile();
    void BeforeExit();
    QString GetExePath() const;

    TSqliteConnection& UserDB() { return FDConUser; }
    TSqliteConnection& LibDB()
    {
        LibraryReady();
        return FDConLib;
    }
    TSqliteConnection& TestDB() { return FDTestConn; }

    // A new connection to user.s3db for a thread other than the UI thread.
    std::unique_ptr<TSqliteConnection> OpenUserConnection() const;

    bool IsFirstStartProgram() const { return FIsFirstStartProgram; }

    // The endpoint component; nullptr when none is installed.
    IHttpEndpoint* HTTPServer() const { return FHTTPServer.get(); }
    // Replaces the endpoint (the old one is switched off first).
    void SetHTTPServer(std::unique_ptr<IHttpEndpoint> server);
    // Makes the endpoint of each data module as it is created (installed at
    // start-up by app/InstallServices.cpp); without it a module has none.
    static std::function<std::unique_ptr<IHttpEndpoint>(TMainDM&)> HTTPServerFactory;

    // What the endpoint's handlers share, guarded by UILock (which the UI
    // thread never takes): the rows saved for the extension, by its
    // "unique_id" key, and the row the next save updates (-1: insert).
    QRecursiveMutex UILock;
    TCurrentScriptRecord CurrentChromeScript;
    QMap<QString, int> FLastCreatedForPluginList; // extension "unique_id" -> RECORDS id
    int LastDuplicaterecordID = -1;

private:
    // The look at both files before the start writes anything; false (the
    // error shown, ProgramExit called) when the start must not go on.
    // vaultNew: no vault lies there, a new one is made.
    bool CheckDatabaseFiles(bool* vaultNew);
    // Opens the library, deletes stale journals and brings the library to
    // the current version, here or aside.
    bool OpenLibrary(TLibraryOpening opening);
    // What an opening of the library found: the opening's or the ladder's
    // error.
    struct TLibraryOpened {
        QString OpenError;
        QString LadderError;
    };
    // Opens the library (unless open), deletes stale journals and runs the
    // library's ladder, on the calling thread; reports nothing.
    TLibraryOpened OpenAndLadderLibrary(const QString& path);
    // An opening of the library that failed: logged and shown.
    void LibraryOpenFailed(const QString& error);

    TSqliteConnection FDConUser;
    TSqliteConnection FDConLib;
    TSqliteConnection FDTestConn;
    std::unique_ptr<IHttpEndpoint> FHTTPServer;
    bool FUserFailed = false;
    bool FLibFailed = false;
    bool FIsFirstStartProgram = false;
    std::unique_ptr<VaultRecovery::TOpeningLeftovers> FLibraryLeftovers;
    // The opening not yet reported (run at the report when not aside); last:
    // one aside ends before the connections go.
    std::future<TLibraryOpened> FLibraryOpening;
};

} // namespace qm
