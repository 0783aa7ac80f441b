#pragma once
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DailyBackup.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/VaultCheck.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/services/HttpEndpointService.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ScreenRoutines.h"
#include "core/zip/Zip.h"
#include "exchange/backup/RestoreCommand.h"
#include "exchange/backup/VaultSwap.h"
#include "platform/RestartLauncher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <functional>

namespace qm::test {

// An endpoint that only remembers whether it is on.
class TRecordingEndpoint final : public IHttpEndpoint {
public:
    void SetActive(bool active) override { FActive = active; }
    bool IsActive() const override { return FActive; }

private:
    bool FActive = false;
};

struct TLaunch {
    QString Folder;
    QString Program;
};

class TRecordingLauncher final : public IRestartLauncher {
public:
    explicit TRecordingLauncher(std::vector<TLaunch>& calls) : FCalls(calls) {}
    bool LaunchAfterExit(const QString& folder, const QString& program) override
    {
        FCalls.push_back({folder, program});
        return true;
    }

private:
    std::vector<TLaunch>& FCalls;
};

// The restore's windows answered silently: every question is counted and
// answered Yes, the messages are collected.
class TQuietRestoreUi final : public IRestoreUi {
public:
    int AskSource() override { return 0; }
    TReceivedFile ReceiveBackup(const QString&) override { return {}; }
    bool ConfirmReplace() override { return ++Asked, true; }
    void PickLocalFile(const QString&, const std::function<void(const QString&)>&) override {}
    void SetProgress(const QString&, int) override {}
    void CloseProgress() override {}
    void ShowMessage(const QString& text) override { Messages << text; }
    int Asked = 0;
    QStringList Messages;
};

// A running data module on a vault of the current layout with one marked
// destination, its endpoint on, a recording restart launcher, and no
// message boxes (their texts are collected).
class TVaultTest : public TTempHomeTest {
protected:
    void SetUp() override
    {
        // Temporary files of this test stay in its own home.
        QDir().mkpath(Home.Root() + QStringLiteral("/tmp"));
        qputenv("TMPDIR", (Home.Root() + QStringLiteral("/tmp")).toUtf8());
        SetUiClock(&Clock);
        SetErrorMessageSink([this](const QString& t) { Errors << t; });
        SetPlainMessageSink([this](const QString& t) { Messages << t; });
        SetRestartLauncher(std::make_unique<TRecordingLauncher>(Launches));
        Home.WriteLibrary();
        Dm = std::make_unique<TMainDM>();
        ASSERT_TRUE(Dm->DataModuleCreate());
        // the check beside the start and the day's backup it then takes
        VaultCheck::Wait();
        WaitForBaseBackup();
        auto endpoint = std::make_unique<TRecordingEndpoint>();
        endpoint->SetActive(true);
        Endpoint = endpoint.get();
        Dm->SetHTTPServer(std::move(endpoint));
        Dm->UserDB().Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ('old vault')"));
    }
    void TearDown() override
    {
        Dm.reset();
        SetVaultSwapFault({});
        SetRestartLauncher(nullptr);
        SetPlainMessageSink({});
        SetErrorMessageSink({});
        SetUiClock(nullptr);
    }

    // The names of the destinations in a vault file.
    static QStringList Names(const QString& file)
    {
        TSqliteConnection db;
        db.Open(file, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        QStringList names;
        auto st = db.Prepare(QStringLiteral("SELECT NAME FROM RECORDS ORDER BY ID"));
        while (st.Next())
            names << st.Text(0);
        return names;
    }
    QStringList OpenVaultNames()
    {
        QStringList names;
        auto st = Dm->UserDB().Prepare(QStringLiteral("SELECT NAME FROM RECORDS ORDER BY ID"));
        while (st.Next())
            names << st.Text(0);
        return names;
    }
    // A vault file of the current layout with one destination.
    QString MakeVault(const QString& name, const QString& marker,
                      const std::function<void(TSqliteConnection&)>& tweak = {}) const
    {
        const QString path = Home.Root() + QLatin1Char('/') + name;
        TSqliteConnection db;
        db.Open(path);
        UserSchema::CreateCurrent(db);
        db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES (:N)"), {{QStringLiteral("N"), marker}});
        if (tweak)
            tweak(db);
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        return path;
    }
    // A backup archive holding the file under the entry name.
    QString MakeBackup(const QString& file, const QString& entry,
                       const QString& password = AppSettings::DatabaseBackupPassword()) const
    {
        const QString archive = Home.Root() + QStringLiteral("/backup-") + QString::number(++FArchives) + QStringLiteral(".s3db");
        TZip zip = TZip::CreateZipper();
        zip.Open(archive, password);
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        zip.AddStream(entry, f.readAll());
        zip.Close();
        return archive;
    }
    QStringList DataFolderFiles() const
    {
        return QDir(AppPaths::DatabaseDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    TManualUiClock Clock;
    std::unique_ptr<TMainDM> Dm;
    TRecordingEndpoint* Endpoint = nullptr;
    std::vector<TLaunch> Launches;
    QStringList Errors;
    QStringList Messages;
    mutable int FArchives = 0;
};

} // namespace qm::test
