// A sender that holds the key names its file as it likes: a file of
// another kind than the receiving window expects is never placed, kept or
// reported as received, small or large, through the transfer window itself
// and through the openers that restore a backup and import a destination.
// Real parts throughout: a relay on loopback, a sending relay client, and
// the program's own transfer window over its relay client.
#include "../../records/editor/EditorFixture.h"
#include "../backup/BackupRestoreFixture.h"
#include "TempHome.h"
#include "TransferTestSupport.h"
#include "WakingBackend.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/services/FileTransferService.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "exchange/backup/RestoreCommand.h"
#include "exchange/transfer/FileTransferDialogService.h"
#include "exchange/transfer/SendAnywhereForm.h"
#include "exchange/transfer/TransferKeyEdit.h"
#include "exchange/transfer/TransferSettings.h"
#include "platform/transfer/RelayTransferBackend.h"
#include "platform/transfer/TransferRelay.h"
#include "records/transfer/DestinationFilesService.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

// Everything in a folder, hidden entries included.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

constexpr qsizetype kSmall = 200;
constexpr qsizetype kLarge = 3 * 1024 * 1024 + 7; // many chunks, and more than the relay holds at once

const QString kAnotherOfOurs = QStringLiteral("Sorry. Another filetype was expected");
const QString kNotOurs = QStringLiteral("Sorry. File does not belong to Quillmere");

// A file offered under a key that the window is to refuse, and the status
// it shows.
struct TRefusedOffer {
    QString offered;
    qsizetype size;
    QString refusal;
};

// A relay on loopback, the program's transfer back-end pointed at it (each
// transfer window gets a relay client whose events the test can wait for),
// and senders offering files under any name.
class TRelayBench {
public:
    TRelayBench(TManualUiClock& clock, const QString& root) : FClock(clock), FRoot(root)
    {
        TRelayOptions options;
        options.ApiKey = AppSettings::TransferApiKey();
        FRelay = std::make_unique<TTransferRelay>(options);
        FStarted = FRelay->Start(0);
        QDir().mkpath(FRoot + QStringLiteral("/outbox"));
        SetTransferBackendFactory([this] {
            FWindowLog = std::make_unique<TEventLog>();
            return std::make_unique<TWakingBackend>(std::make_unique<TRelayTransferBackend>(ClientOptions()), *FWindowLog);
        });
    }
    ~TRelayBench()
    {
        SetTransferBackendFactory({});
        FSenders.clear();
    }
    bool Started() const { return FStarted; }

    TRelayClientOptions ClientOptions() const
    {
        TRelayClientOptions options;
        options.Port = FRelay->Port();
        return options;
    }

    // Offers a file of that name and content; its key as the sender shows it.
    QString Offer(const QString& name, const QByteArray& bytes)
    {
        const QString path = FRoot + QStringLiteral("/outbox/") + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(bytes);
        f.close();
        auto sender = std::make_unique<TSender>();
        sender->Backend = std::make_unique<TRelayTransferBackend>(ClientOptions());
        sender->Backend->Init(AppSettings::TransferApiKey(), FRoot + QStringLiteral("/sender.token"));
        sender->Log.Attach(*sender->Backend);
        sender->Backend->Send(path);
        sender->Backend->Start();
        if (!sender->Log.WaitFor(tePreparingUpdatedKey))
            return {};
        const QString key = sender->Backend->GetKey();
        FSenders.push_back(std::move(sender));
        return key;
    }
    // How the last sender's transfer ended.
    int SenderEnd()
    {
        TSender& s = *FSenders.back();
        if (!s.Log.WaitFinished())
            return -1;
        const std::vector<int> events = s.Log.Events();
        return events.back();
    }

    // What the transfer window showed once its attempt had ended.
    struct TSeen {
        bool Shown = false;
        QString Status;
        bool Refused = false;
        bool Succeeded = false; // it was closing with 6
    };

    // Drives the transfer window that the opener shows next, from within
    // its modal run: the key typed and the action pressed, the transfer run
    // to its end, then what a user does: the window left by its back button
    // after a failure, or let close after "Success".
    void DriveNextWindow(const QString& key, TSeen& seen)
    {
        QTimer::singleShot(0, [this, key, &seen] {
            TSendAnywhereForm* form = SendAnywhereForm;
            ASSERT_NE(form, nullptr);
            seen.Shown = true;
            form->CodeEdit()->setText(key);
            form->ActionRectangleClick();
            EXPECT_TRUE(FWindowLog->WaitFinished());
            for (int tick = 0; tick < 1000 && form->InProgress(); ++tick)
                FClock.Advance(10);
            seen.Status = form->DialogLabel()->text();
            seen.Refused = form->Refused();
            seen.Succeeded = form->IsDialogTimerActive() && form->TimerState() == 2;
            if (seen.Succeeded)
                FClock.Advance(2000);
            else
                form->UndoBtn()->click();
        });
    }

private:
    struct TSender {
        std::unique_ptr<TRelayTransferBackend> Backend;
        TEventLog Log;
    };

    TManualUiClock& FClock;
    QString FRoot;
    std::unique_ptr<TTransferRelay> FRelay;
    bool FStarted = false;
    std::unique_ptr<TEventLog> FWindowLog;
    std::vector<std::unique_ptr<TSender>> FSenders;
};

class ReceiveOfAnotherKindTest : public TTempHomeTest {
protected:
    void SetUp() override
    {
        SetUiClock(&Clock);
        SetFileTransferService(std::make_unique<TFileTransferDialogService>());
        Bench = std::make_unique<TRelayBench>(Clock, Home.Root());
        ASSERT_TRUE(Bench->Started());
    }
    void TearDown() override
    {
        Bench.reset();
        SetFileTransferService(nullptr);
        SetUiClock(nullptr);
    }
    TManualUiClock Clock;
    std::unique_ptr<TRelayBench> Bench;
};

} // namespace

// The face-pack window's receive ("qmf" into QMPics) against a sender naming
// its file with each wrong kind, small and large: the user reads why, the
// window gives no 6, nothing lies in the folder, the sender sees a cancel.
// Names of the right kind once their hidden characters are gone arrive.
TEST_F(ReceiveOfAnotherKindTest, TheWindowKeepsNothingOfAnotherKindAndSaysSo)
{
    const QString folder = AppPaths::DataSubFolder(QStringLiteral("QMPics"));
    QDir().mkpath(folder);
    const struct {
        QString offered;
        qsizetype size;
        QString refusal; // empty: received
        QString lands;
    } cases[] = {
        {QStringLiteral("payload.desktop"), kSmall, kNotOurs, {}},
        {QStringLiteral("payload.desktop"), kLarge, kNotOurs, {}},
        {QStringLiteral("archive.qmb"), kSmall, kAnotherOfOurs, {}},
        {QStringLiteral("backup.S3DB"), kLarge, kAnotherOfOurs, {}},
        {QStringLiteral("invoice\u202Efmq.sh"), kSmall, kNotOurs, {}},
        {QStringLiteral("pack.qmf.exe"), kLarge, kNotOurs, {}},
        {QStringLiteral("pack"), kSmall, kNotOurs, {}},
        {QStringLiteral("Bank.qid"), kLarge, kAnotherOfOurs, {}},
        {QStringLiteral("laptop.qdi"), kSmall, kNotOurs, {}},
        {QStringLiteral("Holiday pack.QMF"), kLarge, {}, QStringLiteral("Holiday pack.QMF")},
        {QStringLiteral("pack.qmf\u200B"), kSmall, {}, QStringLiteral("pack.qmf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 (%2 bytes)").arg(c.offered).arg(c.size).toStdString());
        for (const QString& entry : Entries(folder))
            QFile::remove(folder + QLatin1Char('/') + entry);
        const QByteArray bytes = RandomBytes(c.size);
        const QString key = Bench->Offer(c.offered, bytes);
        ASSERT_FALSE(key.isEmpty());
        TRelayBench::TSeen seen;
        Bench->DriveNextWindow(key, seen);
        const TReceivedFile received = FileTransfer().ReceiveFile(QStringLiteral("qmf"), folder + QLatin1Char('/'));
        ASSERT_TRUE(seen.Shown);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(seen.Status, QStringLiteral("Success"));
            EXPECT_EQ(received.ModalResult, mrYes);
            EXPECT_EQ(received.FilePath, folder + QLatin1Char('/') + c.lands);
            EXPECT_EQ(ReadFile(received.FilePath), bytes);
            EXPECT_EQ(Bench->SenderEnd(), teFinishedSuccess);
            continue;
        }
        EXPECT_EQ(seen.Status, c.refusal);
        EXPECT_TRUE(seen.Refused);
        EXPECT_FALSE(seen.Succeeded);
        EXPECT_EQ(received.ModalResult, mrOk); // the back button, after reading why
        EXPECT_TRUE(received.FilePath.isEmpty());
        EXPECT_EQ(Entries(folder), QStringList()); // not the file, not a partial one
        EXPECT_EQ(Bench->SenderEnd(), teFinishedCancel);
    }
}

namespace {

// The restore's own windows but the questions: the backup comes by key
// through the program's transfer window.
class TReceivingRestoreUi final : public IRestoreUi {
public:
    int AskSource() override { return mrYes; }
    TReceivedFile ReceiveBackup(const QString& folder) override { return TRestoreWindows().ReceiveBackup(folder); }
    bool ConfirmReplace() override { return ++Asked, true; }
    void PickLocalFile(const QString&, const std::function<void(const QString&)>&) override { ++Picked; }
    void SetProgress(const QString&, int) override {}
    void CloseProgress() override {}
    void ShowMessage(const QString& text) override { Messages << text; }
    int Asked = 0;
    int Picked = 0;
    QStringList Messages;
};

class RestoreReceiveOfAnotherKindTest : public TVaultTest {
protected:
    void SetUp() override
    {
        TVaultTest::SetUp();
        SetFileTransferService(std::make_unique<TFileTransferDialogService>());
        Bench = std::make_unique<TRelayBench>(Clock, Home.Root());
        ASSERT_TRUE(Bench->Started());
    }
    void TearDown() override
    {
        Bench.reset();
        SetFileTransferService(nullptr);
        TVaultTest::TearDown();
    }
    std::unique_ptr<TRelayBench> Bench;
};

class EditorReceiveOfAnotherKindTest : public TEditorTest {
protected:
    void SetUp() override
    {
        TEditorTest::SetUp();
        SetDestinationFiles(nullptr); // the real service
        SetErrorMessageSink([this](const QString& text) { Errors << text; });
        SetFileTransferService(std::make_unique<TFileTransferDialogService>());
        Bench = std::make_unique<TRelayBench>(Clock, Home.Root());
        ASSERT_TRUE(Bench->Started());
    }
    void TearDown() override
    {
        Bench.reset();
        SetFileTransferService(nullptr);
        SetErrorMessageSink({});
        TEditorTest::TearDown();
    }
    std::unique_ptr<TRelayBench> Bench;
    QStringList Errors;
};

} // namespace

// Restore's Receive offered a destination file (and a large file of no kind
// of ours) under a key: no "Success", nothing in QMBackups, no question to
// replace the vault, no "Cannot extract database"; the vault stays.
TEST_F(RestoreReceiveOfAnotherKindTest, RestoresReceiveTakesNothingButABackup)
{
    const QString backups = AppPaths::DataSubFolder(QStringLiteral("QMBackups"));
    const TRefusedOffer cases[] = {
        {QStringLiteral("Bank.qid"), kSmall, kAnotherOfOurs},
        {QStringLiteral("payload.desktop"), kLarge, kNotOurs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered.toStdString());
        const QStringList before = Entries(backups);
        const QStringList vault = OpenVaultNames();
        const QString key = Bench->Offer(c.offered, RandomBytes(c.size));
        ASSERT_FALSE(key.isEmpty());
        TRelayBench::TSeen seen;
        Bench->DriveNextWindow(key, seen);
        TReceivingRestoreUi ui;
        EXPECT_EQ(TRestoreCommand(ui).Run(nullptr), mrOk);
        ASSERT_TRUE(seen.Shown);
        EXPECT_EQ(seen.Status, c.refusal);
        EXPECT_EQ(ui.Asked, 0);
        EXPECT_EQ(ui.Picked, 0);
        EXPECT_TRUE(ui.Messages.isEmpty()) << ui.Messages.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(Messages.contains(QStringLiteral("Cannot extract database")));
        EXPECT_EQ(Entries(backups), before);
        EXPECT_TRUE(Launches.empty());
        EXPECT_EQ(OpenVaultNames(), vault);
        EXPECT_TRUE(vault.contains(QStringLiteral("old vault")));
        EXPECT_EQ(Bench->SenderEnd(), teFinishedCancel);
    }
}

// The destination editor's Import offered a backup (another of ours) and a
// file of no kind of ours under a key: nothing in QMPath, nothing taken
// over, no error about a bad destination file.
TEST_F(EditorReceiveOfAnotherKindTest, TheEditorsImportTakesNothingButADestinationFile)
{
    const QString folder = TDestinationFilesService::ImportFolder();
    const TRefusedOffer cases[] = {
        {QStringLiteral("250101.s3db"), kLarge, kAnotherOfOurs},
        {QStringLiteral("payload.desktop"), kSmall, kNotOurs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered.toStdString());
        TRecordEditorForm* form = New();
        const int rows = RecordCount();
        const QString key = Bench->Offer(c.offered, RandomBytes(c.size));
        ASSERT_FALSE(key.isEmpty());
        TRelayBench::TSeen seen;
        Bench->DriveNextWindow(key, seen);
        form->ImportBtnClick();
        ASSERT_TRUE(seen.Shown);
        EXPECT_EQ(seen.Status, c.refusal);
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Entries(folder), QStringList());
        EXPECT_FALSE(form->IsAfterImport());
        EXPECT_TRUE(form->Edit(QStringLiteral("NameEdit"))->text().isEmpty());
        EXPECT_EQ(RecordCount(), rows);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(Bench->SenderEnd(), teFinishedCancel);
        delete form;
    }
}
