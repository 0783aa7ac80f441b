#include "core/MainDM.h"
#include "core/AppPaths.h"
#include "core/DailyBackup.h"
#include "core/ErrorReporter.h"
#include "core/files/FileRoutines.h"
#include "core/LogFile.h"
#include "core/ProgramExit.h"
#include "core/db/SqlError.h"
#include "core/db/ladder/LibraryLadder.h"
#include "core/db/ladder/UserLadder.h"

#include <QDir>
#include <QFile>

namespace qm {
namespace {
TMainDM* gMainDM = nullptr;
}

TMainDM::TMainDM() : FHTTPServer(std::make_unique<TInactiveHttpEndpoint>()) {}

TMainDM::~TMainDM()
{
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
    if (!gMainDM || !gMainDM->FDConLib.IsOpen())
        throw TSqlError(QStringLiteral("the picture library is not open"));
    return gMainDM->FDConLib;
}

void TMainDM::SetHTTPServer(std::unique_ptr<IHttpEndpoint> server)
{
    FHTTPServer = server ? std::move(server) : std::make_unique<TInactiveHttpEndpoint>();
}

QString TMainDM::GetExePath() const { return AppPaths::ExePath(); }

bool TMainDM::DataModuleCreate()
{
    LogFileAdd(QStringLiteral("TMainDM.DataModuleCreate"));
    gMainDM = this;
    DeleteDBJournalFile();

    // Without the picture library there is no vault to open: a database
    // built in memory would be lost at exit.
    if (!QFile::exists(AppPaths::LibraryDatabasePath())) {
        const QString msg = QStringLiteral("The picture library %1 is missing. Quillmere cannot start without it.")
                                .arg(QDir::toNativeSeparators(AppPaths::LibraryDatabasePath()));
        LogFileAdd(QStringLiteral("TMainDM.DataModuleCreate error: ") + msg);
        ShowErrorMessage(msg);
        ProgramExit();
        return false;
    }
    AppPaths::MakePrivateFolder(AppPaths::DatabaseDir());

    MakeBaseBackup();

    if (!ConnectToUserDB()) {
        ProgramExit();
        return false;
    }
    try {
        UpdateUserDB();
    } catch (const std::exception& e) {
        const QString msg = QStringLiteral("The user database could not be brought to the current version: %1")
                                .arg(QString::fromUtf8(e.what()));
        LogFileAdd(QStringLiteral("TMainDM.UpdateUserDB error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(msg);
        ProgramExit();
        return false;
    }
    if (!ConnectToCurrentLib()) {
        ProgramExit();
        return false;
    }
    try {
        UpdateDefaultDB();
    } catch (const std::exception& e) {
        const QString msg = QStringLiteral("The picture library could not be brought to the current version: %1")
                                .arg(QString::fromUtf8(e.what()));
        LogFileAdd(QStringLiteral("TMainDM.UpdateDefaultDB error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(msg);
        ProgramExit();
        return false;
    }
    return true;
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
    if (FDConLib.IsOpen())
        return true;
    if (FLibFailed || IsProgramExiting())
        return false;
    try {
        FDConLib.Open(AppPaths::LibraryDatabasePath(), TSqliteConnection::TOpenMode::ReadWrite);
        return true;
    } catch (const TSqlError& e) {
        FLibFailed = true;
        LogFileAdd(QStringLiteral("TMainDM.ConnectToCurrentLib error: ") + e.Message());
        ShowErrorMessage(e.Message());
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

bool TMainDM::TestDBFile(const QString& fileName, bool autoClose)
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
        return false;
    }
    if (autoClose)
        FDTestConn.Close();
    return true;
}

void TMainDM::DeleteDBJournalFile()
{
    for (const char* name : {"default_lib.s3db-journal", "user.s3db-journal"}) {
        const QString path = GetExePath() + QStringLiteral("Data/") + QLatin1String(name);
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
    if (FHTTPServer)
        FHTTPServer->SetActive(false);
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
}

} // namespace qm
