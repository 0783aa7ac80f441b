/*
 * Tests the form that sends a file by a key or receives one by a typed key. It runs against a fake
 * transfer back-end whose shared state records each call and fires events, and a manual UI clock
 * that moves the form's timers only when a test advances it. The fixture installs the clock, a
 * message sink and the back-end factory before each test, and removes them after destroying the
 * form. Tests open the form in a mode, press its action button, put file details into the fake
 * state and report events. They then check the status text, the calls made to the back-end,
 * visibility, the modal result and files on disk. Other tests cover percent rounding, the key
 * field's grouping and paste limits, and the key's two-line layout across window sizes.
 */
#include "FakeTransferBackend.h"
#include "Screenshot.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/services/FileTransferService.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/TopBar.h"
#include "exchange/transfer/FileTransferDialogService.h"
#include "exchange/transfer/SendAnywhere.h"
#include "exchange/transfer/SendAnywhereForm.h"
#include "exchange/transfer/TransferKeyEdit.h"
#include "exchange/transfer/TransferSettings.h"
#include "platform/transfer/TransferKey.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

using namespace qm;
using namespace qm::test;

namespace {

// Fixture on a temporary home; each test gets a fresh clock, a message list, one shared fake state
// and an inbox folder under the data folder.
class SendAnywhereFormTest : public TTempHomeTest {
protected:
    void SetUp() override
    {
        // With the manual clock installed, no timer of the form fires on its own, so event
        // delivery, the close after success and retried deletes happen at the exact Advance calls
        // the tests make.
        SetUiClock(&Clock);
        // Plain messages are collected in Messages instead of being shown, so nothing modal
        // interrupts the test.
        SetPlainMessageSink([this](const QString& t) { Messages << t; });
        State = std::make_shared<TFakeTransferState>();
        // Every back-end the form creates shares the one State, so the test reads calls and fires
        // events through it whichever back-end instance is live.
        SetTransferBackendFactory([this] { return std::make_unique<TFakeTransferBackend>(State); });
        // Receive mode downloads here, and SetFile builds its file paths inside this folder.
        Inbox = AppPaths::DataSubFolder(QStringLiteral("QMPath"));
        QDir().mkpath(Inbox);
    }
    void TearDown() override
    {
        // The form goes first, while the clock and the factory it was built with are still
        // installed.
        Form.reset();
        SetTransferBackendFactory({});
        SetPlainMessageSink({});
        SetUiClock(nullptr);
    }
    // Builds a fresh form in the given mode. Send mode shares vault.s3db from the home root;
    // receive mode expects the qmb type and downloads into Inbox.
    TSendAnywhereForm& Open(TMode mode)
    {
        Form = std::make_unique<TSendAnywhereForm>();
        if (mode == mSend) {
            Form->FilePath = Home.Root() + QStringLiteral("/vault.s3db");
        } else {
            Form->Extension = QStringLiteral("qmb");
            Form->DownloadPath = Inbox;
        }
        Form->setMode(mode);
        Form->show();
        // Discards the calls made while creating and showing the form, so a test's first TakeCalls
        // sees only what its own actions caused.
        State->TakeCalls();
        return *Form;
    }
    // The back-end reports, the wrapper's timer passes it on.
    void Report(TTransferEvent event)
    {
        State->Fire(event);
        // Ten milliseconds is the step these tests use for an event to reach the form; smaller
        // steps are never relied on for delivery.
        Clock.Advance(10);
    }
    void SetFile(const QString& name, quint64 size, quint64 sent)
    {
        // Written under the state's mutex, the same lock the tests take for every other field of
        // State they change.
        std::lock_guard<std::mutex> lock(State->Mutex);
        State->FileName = name;
        State->FilePath = Inbox + QLatin1Char('/') + name;
        State->FileSize = size;
        State->FileSent = sent;
    }
    // A receive that has got as far as the file list.
    void ReceiveUpToTheList(const QString& name, quint64 size, quint64 sent)
    {
        Open(mReceive);
        // Nine digits; the field shows them as "12345 6789", and that grouped text is what reaches
        // the back-end.
        Form->CodeEdit()->setText(QStringLiteral("123456789"));
        Form->ActionRectangleClick();
        // The first advance passes the start to the back-end before the file list is reported.
        Clock.Advance(10);
        SetFile(name, size, sent);
        // The file details are in place before the list event, because the form judges the file's
        // type when the list arrives.
        Report(tePreparingUpdatedFileList);
    }
    // The dialog label holds the status line that every test compares against.
    QString Status() const { return Form->DialogLabel()->text(); }
    // Reads today's log; returns empty when the file can't be opened, so a later contains check
    // fails instead of throwing.
    static QByteArray ReadLog()
    {
        QFile f(LogFilePath(QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Drives every timer of the form; see SetUp.
    TManualUiClock Clock;
    QStringList Messages;
    std::shared_ptr<TFakeTransferState> State;
    std::unique_ptr<TSendAnywhereForm> Form;
    QString Inbox;
};

} // namespace

TEST(SendAnywherePercentTest, NearestWholeNumberWithHalvesToEven)
{
    const struct {
        quint64 sent, size;
        int percent;
    } cases[] = {
        {0, 10, 0},   {1, 3, 33},   {2, 3, 67},    {1, 2, 50},     {1, 8, 12},
        {3, 8, 38},   {5, 8, 62},   {10, 10, 100}, {5, 0, 100},    {0, 0, 100},
        {20, 10, 100}, {quint64(1) << 62, (quint64(1) << 63) + 0, 50},
    };
    // A size of 0 gives 100 whatever was sent, and sent above size is capped at 100 (20/10). The
    // last case, 2^62 of 2^63, expects 50 even though sent * 100 would overflow 64 bits.
    for (const auto& c : cases)
        EXPECT_EQ(TSendAnywhereForm::Percent(c.sent, c.size), c.percent) << c.sent << "/" << c.size;
}

// First checks the receive layout: the key field shows, and the key label and progress bar are
// hidden. Then it checks what a form built with defaults passes to its back-end.
TEST_F(SendAnywhereFormTest, CreationUsesTheSettingsKeyAndTheTokenOfTheDataFolder)
{
    Open(mReceive);
    EXPECT_EQ(Form->Mode(), mReceive);
    EXPECT_EQ(Status(), QStringLiteral("Please enter code to receive the file"));
    EXPECT_TRUE(Form->CodeEdit()->isVisible());
    EXPECT_FALSE(Form->CodeText()->isVisible());
    EXPECT_FALSE(Form->ProgressBarLoading()->isVisible());

    auto state = std::make_shared<TFakeTransferState>();
    // A separate state, so the fresh form's calls are not mixed with those of the fixture's form.
    SetTransferBackendFactory([state] { return std::make_unique<TFakeTransferBackend>(state); });
    TSendAnywhereForm fresh;
    // Without an explicit path, a form downloads into the documents folder and has no file to
    // send.
    EXPECT_EQ(fresh.DownloadPath, AppPaths::DocumentsDir());
    EXPECT_TRUE(fresh.FilePath.isEmpty());
    // The first call a new back-end gets is Init, with a fixed key string and a token file path
    // under the documents folder.
    EXPECT_EQ(state->TakeCalls().first(),
              QStringLiteral("Init b7e01f4c2a9d58e6f3c1b0a47d92e5f8c6a3b1d0 %1/Quillmere/QMSystem/sendanywhere.token")
                  .arg(Home.Documents()));
}

// Feeds state codes straight to Listener, without the back-end or the clock, and checks the status
// each code leaves behind.
TEST_F(SendAnywhereFormTest, StatusLinePerCode)
{
    // Before any attempt, send mode names the file from its path.
    Open(mSend);
    EXPECT_EQ(Status(), QStringLiteral("Please click Send button to share vault.s3db"));
    SaveScreenshot(Form.get(), QStringLiteral("transfer_send_ready"));
    const struct {
        int state;
        quint64 size, sent;
        const char* status;
    } cases[] = {
        {STATE_WAIT, 0, 0, "Attempting to connect"},
        {STATE_PREPARING_UPDATED_KEY, 0, 0, "Send secure key to trusted receiver"},
        {STATE_TRANSFERRING, 1000, 125, "Sending 12%"},
        {STATE_TRANSFERRING, 1000, 375, "Sending 38%"},
        {STATE_TRANSFERRING, 0, 0, "Sending 100%"},
        {STATE_ERROR_SERVER, 0, 0, ""},
        {STATE_ERROR_NO_REQUEST, 0, 0, ""},
        {STATE_FINISHED_ERROR, 0, 0, "Timeout for waiting recipient"},
    };
    // Transfer percents follow the rounding above: 125/1000 = 12.5 gives 12, 375/1000 = 37.5 gives
    // 38, and size 0 gives 100. Error codes leave the status empty until the attempt ends, and the
    // key label takes the key passed with the key state.
    for (const auto& c : cases) {
        Form->Listener(c.state, QStringLiteral("vault.s3db"), QStringLiteral("/v/vault.s3db"), QStringLiteral("987654321"),
                       c.size, c.sent);
        EXPECT_EQ(Status(), QString::fromLatin1(c.status)) << c.state;
        if (c.state == STATE_PREPARING_UPDATED_KEY) {
            EXPECT_EQ(Form->CodeText()->text(), QStringLiteral("987654321"));
        }
    }
    // the attempt failed: its spent key is not left to pass on
    EXPECT_TRUE(Form->CodeText()->text().isEmpty());

    // The messages of the reasons, shown when the attempt ends.
    const struct {
        int state;
        const char* message;
    } reasons[] = {
        {STATE_ERROR_SERVER, "Network or Server Error!"},     {STATE_ERROR_NO_REQUEST, "Timeout for waiting recipient"},
        {STATE_ERROR_NO_EXIST_KEY, "Wrong CODE!"},            {STATE_ERROR_FILE_NO_DOWNLOAD_PATH, "Download path does not exist!"},
        {STATE_ERROR_FILE_NO_DISK_SPACE, "No disk space!"},   {STATE_ERROR_NO_EXIST_FILE, "File not found!"},
    };
    // Each error code, followed by a cancel, ends with that code's own message instead of
    // "Canceled", so the reason outlives the finishing code.
    for (const auto& r : reasons) {
        Form->Listener(r.state, {}, {}, {}, 0, 0);
        Form->Listener(STATE_FINISHED_CANCEL, {}, {}, {}, 0, 0);
        EXPECT_EQ(Status(), QString::fromLatin1(r.message));
    }
    // Success replaces any earlier message and hides the progress bar.
    Form->Listener(STATE_FINISHED_SUCCESS, {}, {}, {}, 0, 0);
    EXPECT_EQ(Status(), QStringLiteral("Success"));
    EXPECT_FALSE(Form->ProgressBarLoading()->isVisible());
}

// Walks a whole send: start, key shown, progress, success and the automatic close 2000 ms later
// with result yes.
TEST_F(SendAnywhereFormTest, SendingShowsTheKeyAndProgressAndClosesWithSixAfterSuccess)
{
    Open(mSend);
    Form->ActionRectangleClick();
    // One press calls Cancel, then Send with the form's file path, then Start, in that order.
    EXPECT_EQ(State->TakeCalls(),
              (QStringList{QStringLiteral("Cancel"), QStringLiteral("Send ") + Form->FilePath, QStringLiteral("Start")}));
    // The button stays disabled while the attempt runs; this is why the second press below makes
    // no calls.
    EXPECT_FALSE(Form->ActionRectangle()->isEnabled());
    Clock.Advance(10);
    EXPECT_EQ(Status(), QStringLiteral("Attempting to connect"));
    // A key as the relay client gives it: forty digits in groups of five.
    const QString digits = QStringLiteral("048151623420481516234204815162342048151") + QStringLiteral("0");
    // Thirty-nine digits plus their check digit, grouped, so that Parse accepts the key.
    const QString key = TransferKey::Grouped(digits.left(39) + QString::number(TransferKey::CheckDigit(digits.left(39))));
    {
        std::lock_guard<std::mutex> lock(State->Mutex);
        State->Key = key;
    }
    Report(tePreparingUpdatedKey);
    // shown in two lines of four groups
    EXPECT_EQ(Form->CodeText()->text(), key.left(23) + QLatin1Char('\n') + key.mid(24));
    // Parsing the two-line text gives the same key as parsing the one-line key, so the line break
    // doesn't change what a receiver copies.
    EXPECT_EQ(TransferKey::Parse(Form->CodeText()->text()), TransferKey::Parse(key));
    EXPECT_EQ(Status(), QStringLiteral("Send secure key to trusted receiver"));
    SaveScreenshot(Form.get(), QStringLiteral("transfer_send_key"));

    // A second press does nothing while the transfer runs.
    Form->ActionRectangleClick();
    EXPECT_TRUE(State->TakeCalls().isEmpty());

    // 2900 of 4000 is 72.5%, which rounds to the even 72; the bar gets the same whole number.
    SetFile(QStringLiteral("vault.s3db"), 4000, 2900);
    Report(teTransferring);
    EXPECT_EQ(Status(), QStringLiteral("Sending 72%"));
    EXPECT_TRUE(Form->ProgressBarLoading()->isVisible());
    EXPECT_EQ(Form->ProgressBarLoading()->value(), 72);
    SaveScreenshot(Form.get(), QStringLiteral("transfer_send_progress"));

    Report(teFinishedSuccess);
    EXPECT_EQ(Status(), QStringLiteral("Success"));
    EXPECT_TRUE(Form->isVisible());
    // The close is counted from the delivery of success: 1999 ms later the form is still shown,
    // and one more millisecond closes it with mrYes.
    Clock.Advance(1999);
    EXPECT_TRUE(Form->isVisible());
    Clock.Advance(1);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->result(), mrYes);
}

// Each case reports a file list with a given name and checks whether the form keeps the file or
// refuses it, cancelling and removing the partial download.
TEST_F(SendAnywhereFormTest, ReceivingChecksTheTypeAtTheFileList)
{
    const struct {
        const char* name;
        const char* status; // at the list
        const char* ending; // after the cancel that a refusal makes
    } cases[] = {
        {"x.QMB", "Connected", nullptr},
        {"p.qmf", "", "Sorry. Another filetype was expected"},
        {"a.png", "", "Sorry. File does not belong to Quillmere"},
        {"d.qdi", "", "Sorry. File does not belong to Quillmere"},
        {"noextension", "", "Sorry. File does not belong to Quillmere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(mReceive);
        Form->CodeEdit()->setText(QStringLiteral("123456789"));
        // The press sends the key as the field shows it, with the inbox and the expected type
        // after "kinds".
        Form->ActionRectangleClick();
        // the text of the field as it shows it, in groups of five
        // the expected type goes with the key, for the back-end to judge
        EXPECT_EQ(State->TakeCalls(),
                  (QStringList{QStringLiteral("Cancel"), QStringLiteral("Receive 12345 6789 ") + Inbox + QStringLiteral(" kinds qmb"),
                               QStringLiteral("Start")}));
        Clock.Advance(10);
        const QString name = QString::fromLatin1(c.name);
        SetFile(name, 10, 0);
        const QString partial = Inbox + QLatin1Char('/') + name + QStringLiteral(".sendanywhere");
        // Creates an empty partial download next to the target, so the test can see whether a
        // refusal removes it.
        QFile(partial).open(QIODevice::WriteOnly);
        // A back-end reports its cancel from within Cancel.
        State->OnCancel = [this] { State->Fire(teFinishedCancel); };
        Report(tePreparingUpdatedFileList);
        EXPECT_EQ(Status(), QString::fromLatin1(c.status));
        // FilePath is set to the inbox copy of the listed name, whether the file is kept or
        // refused.
        EXPECT_EQ(Form->FilePath, Inbox + QLatin1Char('/') + name);
        // The extension check ignores case: "x.QMB" is accepted as qmb, shows Connected, makes no
        // call and leaves the partial file alone.
        if (!c.ending) {
            EXPECT_TRUE(State->TakeCalls().isEmpty());
            EXPECT_EQ(Form->DialogMessage(), QStringLiteral("Canceled"));
            EXPECT_TRUE(QFileInfo::exists(partial));
            SaveScreenshot(Form.get(), QStringLiteral("transfer_receive_connected"));
            State->OnCancel = nullptr;
            QFile::remove(partial);
            continue;
        }
        // A refusal makes exactly one Cancel call and removes the partial file.
        EXPECT_EQ(State->TakeCalls(), QStringList{QStringLiteral("Cancel")});
        EXPECT_FALSE(QFileInfo::exists(partial));
        State->OnCancel = nullptr;
        Clock.Advance(10);
        EXPECT_EQ(Status(), QString::fromLatin1(c.ending));
        if (QString::fromLatin1(c.name) == QLatin1String("a.png"))
            SaveScreenshot(Form.get(), QStringLiteral("transfer_receive_refused"));
        // Ready again at once, the message left until the user acts, the
        // key as typed; nothing was received.
        EXPECT_TRUE(Form->ActionRectangle()->isEnabled());
        // A minute later the refusal message is still shown, the key is still there and editable,
        // and nothing closed the form with a yes.
        Clock.Advance(60000);
        EXPECT_EQ(Status(), QString::fromLatin1(c.ending));
        EXPECT_EQ(Form->CodeEdit()->text(), QStringLiteral("12345 6789"));
        EXPECT_FALSE(Form->CodeEdit()->isReadOnly());
        EXPECT_TRUE(Form->isVisible());
        EXPECT_NE(Form->result(), mrYes);
    }
}

// Typing goes through the focused widget: the letter and the space are dropped, the digits stay,
// and Return starts the same receive as the button.
TEST_F(SendAnywhereFormTest, TheKeyIsTypedIntoTheKeyFieldAndEnterStarts)
{
    Open(mReceive);
    Form->activateWindow();
    // The form must be the active window for a focus widget to exist; otherwise the key events
    // below would have nowhere to go.
    QApplication::setActiveWindow(Form.get());
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // Iterating the byte array gives its seven characters without the terminator.
    for (const char c : QByteArray("04x8 15")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QLatin1Char(c)));
        QCoreApplication::sendEvent(focus, &press);
    }
    EXPECT_EQ(Form->CodeEdit()->text(), QStringLiteral("04815")); // digits only
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(focus, &enter);
    EXPECT_EQ(State->TakeCalls(), (QStringList{QStringLiteral("Cancel"),
                                               QStringLiteral("Receive 04815 ") + Inbox + QStringLiteral(" kinds qmb"),
                                               QStringLiteral("Start")}));
}

// After a failed attempt, a new attempt must not carry over the earlier "Wrong CODE!"; its own
// cancel shows "Canceled".
TEST_F(SendAnywhereFormTest, EachAttemptStartsWithoutTheLastMessage)
{
    Open(mReceive);
    SaveScreenshot(Form.get(), QStringLiteral("transfer_receive"));
    Form->CodeEdit()->setText(TransferKey::New());
    Form->ActionRectangleClick();
    Clock.Advance(10);
    Report(teErrorNoExistKey);
    Report(teFinishedError);
    EXPECT_EQ(Status(), QStringLiteral("Wrong CODE!"));
    SaveScreenshot(Form.get(), QStringLiteral("transfer_receive_wrong_code"));
    // Two seconds pass without closing the form, because only success starts the timed close.
    Clock.Advance(2000);

    Form->CodeEdit()->setText(QStringLiteral("222222222"));
    Form->ActionRectangleClick();
    Clock.Advance(10);
    Report(teFinishedCancel);
    EXPECT_EQ(Status(), QStringLiteral("Canceled"));
    EXPECT_TRUE(Form->isVisible());
}

// Every way of leaving mid-receive cancels once, stops listening and removes the partial file one
// tick before the form hides, then closes with that way's own result.
TEST_F(SendAnywhereFormTest, ClosingMidReceiveDeletesThePartialFileFirst)
{
    const struct {
        const char* how;
        std::function<void(TSendAnywhereForm&)> close;
        int result;
    } cases[] = {
        {"back button", [](TSendAnywhereForm& f) { f.UndoBtn()->click(); }, mrOk},
        {"back arrow", [](TSendAnywhereForm& f) { emit f.TopBar()->NavLeft()->Clicked(); }, mrOk},
        {"top bar", [](TSendAnywhereForm& f) { emit f.TopBar()->TitleImage()->Clicked(); }, mrCancel},
        {"local file by the arrow", [](TSendAnywhereForm& f) { emit f.TopBar()->NavRigth()->Clicked(); }, mrContinue},
        {"local file by its button",
         [](TSendAnywhereForm& f) { qobject_cast<QAbstractButton*>(f.LocalFileRectangle())->click(); }, mrContinue},
        {"window closed", [](TSendAnywhereForm& f) { f.close(); }, mrCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case opens a new form, so each close acts on a transfer at 300 of 1000 bytes.
        ReceiveUpToTheList(QStringLiteral("archive.qmb"), 1000, 300);
        Report(teTransferring);
        const QString partial = Inbox + QStringLiteral("/archive.qmb.sendanywhere");
        QFile(partial).open(QIODevice::WriteOnly);
        // Drops the calls of the start, so that only the close's calls are compared.
        State->TakeCalls();

        c.close(*Form);
        EXPECT_EQ(State->TakeCalls(), QStringList{QStringLiteral("Cancel")});
        EXPECT_FALSE(Form->SendAnywhere()->OnListen);
        EXPECT_TRUE(Form->isVisible()); // held until the partial file is gone
        // The first tick deletes the partial file and the second hides the form; the file is gone
        // before the window closes.
        Clock.Advance(1);
        EXPECT_FALSE(QFileInfo::exists(partial));
        Clock.Advance(1);
        EXPECT_FALSE(Form->isVisible());
        EXPECT_EQ(Form->result(), c.result);
    }
}

TEST_F(SendAnywhereFormTest, APartialFileThatCannotGoIsTriedABoundedNumberOfTimes)
{
    // The back button must still close the form with mrOk when the partial file can't be deleted,
    // after a bounded number of tries, and the failure must be logged.
    ReceiveUpToTheList(QStringLiteral("archive.qmb"), 1000, 300);
    // Something that DeleteFile refuses: a folder with content.
    const QString partial = Inbox + QStringLiteral("/archive.qmb.sendanywhere");
    QDir().mkpath(partial + QStringLiteral("/inside"));
    Form->UndoBtn()->click();
    // Three times the limit is the most ticks allowed; the loop stops as soon as the form hides.
    for (int i = 0; i < 3 * TSendAnywhereForm::MaxPartialDeleteTries && Form->isVisible(); ++i)
        Clock.Advance(1);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->result(), mrOk);
    // The folder is left in place, and the log line records it.
    EXPECT_TRUE(QFileInfo(partial).isDir());
    EXPECT_TRUE(ReadLog().contains("could not be deleted"));
}

// A file of size 0 reports 100% in both the status and the bar, following the size-0 rule of
// Percent.
TEST_F(SendAnywhereFormTest, AnEmptyFileShowsAHundredPercent)
{
    ReceiveUpToTheList(QStringLiteral("empty.qmb"), 0, 0);
    Report(teTransferring);
    EXPECT_EQ(Status(), QStringLiteral("Receiving 100%"));
    EXPECT_EQ(Form->ProgressBarLoading()->value(), 100);
}

// Goes through the dialog service: ReceiveFile and SendFile each open the form modally, set it as
// SendAnywhereForm, and clear that pointer once the dialog ends.
TEST_F(SendAnywhereFormTest, TheServiceReceivesAFileAndSendsOne)
{
    SetFileTransferService(std::make_unique<TFileTransferDialogService>());
    // The dialog runs modally; its steps happen once its loop runs.
    QTimer::singleShot(0, [this] {
        // The single shot runs inside the modal loop, when SendAnywhereForm points at the open
        // form.
        TSendAnywhereForm* form = SendAnywhereForm;
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Mode(), mReceive);
        form->CodeEdit()->setText(QStringLiteral("123456789"));
        form->ActionRectangleClick();
        Clock.Advance(10);
        SetFile(QStringLiteral("archive.QMB"), 10, 10);
        Report(tePreparingUpdatedFileList);
        Report(teTransferring);
        Report(teFinishedSuccess);
        // Two seconds after success the form closes with yes, which ends the modal loop and
        // returns from ReceiveFile.
        Clock.Advance(2000);
    });
    const TReceivedFile received = FileTransfer().ReceiveFile(QStringLiteral("qmb"), Inbox);
    EXPECT_EQ(received.ModalResult, mrYes);
    // The returned path keeps the case of the name the back-end reported.
    EXPECT_EQ(received.FilePath, Inbox + QStringLiteral("/archive.QMB"));
    EXPECT_TRUE(SendAnywhereForm.isNull());

    QTimer::singleShot(0, [] {
        TSendAnywhereForm* form = SendAnywhereForm;
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Mode(), mSend);
        EXPECT_EQ(form->FilePath, QStringLiteral("/b/pack.qmf"));
        // The back button ends the send dialog; no transfer starts.
        form->UndoBtn()->click();
    });
    // SendFile takes no parent widget here and returns only after the single shot has closed the
    // form.
    SendFile(nullptr, QStringLiteral("/b/pack.qmf"));
    EXPECT_TRUE(SendAnywhereForm.isNull());
    SetFileTransferService({});
}

// Receiving offers a file of this computer instead (result 11: the opener
// shows its file picker), by a button of its own and by the forward arrow;
// sending has no such way.
TEST_F(SendAnywhereFormTest, OnlyReceivingOffersAFileOfThisComputer)
{
    for (const TMode mode : {mReceive, mSend}) {
        SCOPED_TRACE(mode == mReceive ? "receive" : "send");
        // Each mode gets its own form; the local-file button and the forward arrow show only in
        // receive mode.
        Open(mode);
        const bool receive = mode == mReceive;
        EXPECT_EQ(Form->LocalFileRectangle()->isVisible(), receive);
        EXPECT_EQ(Form->TopBar()->NavRigth()->isVisible(), receive);
        if (receive)
            SaveScreenshot(Form.get(), QStringLiteral("transfer_receive_with_local_file"));
        // In send mode the click leaves the form open with result 0; in receive mode it closes the
        // form with mrContinue.
        Form->LocalFileClick();
        EXPECT_EQ(Form->isVisible(), !receive);
        EXPECT_EQ(Form->result(), receive ? int(mrContinue) : 0);
    }
}

// Whatever a paste brings, the field keeps only digits and shows them in groups of five; letters
// or one digit past the key's length leave it empty.
TEST_F(SendAnywhereFormTest, TheKeyFieldKeepsDigitsInGroupsOfFive)
{
    Open(mReceive);
    const QString key = TransferKey::New();
    const QString grouped = TransferKey::Grouped(key);
    const struct {
        const char* name;
        QString pasted;
        QString shown;
    } cases[] = {
        {"in groups", grouped, grouped},
        {"with dashes", QString(grouped).replace(QLatin1Char(' '), QLatin1Char('-')), grouped},
        {"bare digits", key, grouped},
        {"over two lines, as the sender shows it", grouped.left(23) + QLatin1Char('\n') + grouped.mid(24), grouped},
        {"a few digits", QStringLiteral("123456"), QStringLiteral("12345 6")},
        {"letters", QStringLiteral("12a45"), QString()},
        {"a digit too many", key + QLatin1Char('1'), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Form->CodeEdit()->clear();
        // insert places text the way a paste would, with the whole string at once instead of one
        // key at a time.
        Form->CodeEdit()->insert(c.pasted); // as a paste inserts
        EXPECT_EQ(Form->CodeEdit()->text(), c.shown);
    }
    // Typed on after a pasted half, the groups go on.
    Form->CodeEdit()->clear();
    // Twelve digits, then the rest: the groups continue across the two inserts instead of starting
    // over.
    Form->CodeEdit()->insert(key.left(12));
    Form->CodeEdit()->insert(key.mid(12));
    EXPECT_EQ(Form->CodeEdit()->text(), grouped);
    SaveScreenshot(Form.get(), QStringLiteral("transfer_receive_key_typed"));
}

// A long paste the key cannot take never goes into the field (laid out
// first and taken back afterwards, a long run without a place to break
// would hold the window for minutes): the field keeps what it held. A paste
// the key takes goes in as before.
TEST_F(SendAnywhereFormTest, ALongPasteTheKeyCannotTakeNeverGoesIn)
{
    Open(mReceive);
    TTransferKeyEdit* field = Form->CodeEdit();
    const QString key = TransferKey::New();
    qsizetype largest = 0; // the most characters one change brought in
    // Records the largest number of characters any single document change added, to show a long
    // paste never entered the document.
    QObject::connect(field->document(), &QTextDocument::contentsChange, field,
                     [&largest](int, int, int added) { largest = std::max<qsizetype>(largest, added); });
    // Fifty characters ending in a no-break space, so the text has no ordinary place to break;
    // 20000 repeats make a million characters.
    const QString words = QString(49, QLatin1Char('x')) + QChar(0x00A0);
    // Ten characters per unit; 100000 repeats again make a million characters.
    const QString digits = QString(9, QLatin1Char('7')) + QChar(0x00A0);
    const struct {
        const char* name;
        QString pasted;
        QString shown;
    } cases[] = {
        {"words joined by no-break spaces", words.repeated(20000), TransferKey::Grouped(key.left(7))},
        {"digits joined by no-break spaces", digits.repeated(100000), TransferKey::Grouped(key.left(7))},
        {"a megabyte of letters", QString(1000000, QLatin1Char('k')), TransferKey::Grouped(key.left(7))},
        {"the rest of the key, its groups apart by no-break spaces",
         TransferKey::Grouped(key.mid(7)).replace(QLatin1Char(' '), QChar(0x00A0)), TransferKey::Grouped(key)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the first seven digits, with the cursor placed at the end before
        // pasting.
        field->setText(key.left(7));
        largest = 0;
        QGuiApplication::clipboard()->setText(c.pasted);
        field->moveCursor(QTextCursor::End);
        field->paste();
        EXPECT_EQ(field->text(), c.shown);
        // (at most the whole key set again, with the end of its paragraph)
        EXPECT_LE(largest, TransferKey::Grouped(key).size() + 1);
    }
}

// A failed attempt leaves its message until the user acts, however long
// that takes, and the window ready for another attempt: receiving keeps the
// typed key to correct, sending takes the spent key away.
TEST_F(SendAnywhereFormTest, AFailureStaysUntilTheUserActsWithTheTypedKeyKept)
{
    // One grouped key serves both modes: receive types it, and send gets it from the back-end as
    // its key.
    const QString typed = TransferKey::Grouped(TransferKey::New());
    const struct {
        TMode mode;
        std::optional<TTransferEvent> reason;
        TTransferEvent finish;
        const char* message;
    } cases[] = {
        {mReceive, teErrorNoExistKey, teFinishedError, "Wrong CODE!"},
        {mReceive, teErrorServer, teFinishedError, "Network or Server Error!"},
        {mReceive, std::nullopt, teFinishedCancel, "Canceled"},
        {mSend, teErrorNoRequest, teFinishedError, "Timeout for waiting recipient"},
        {mSend, teErrorServer, teFinishedError, "Network or Server Error!"},
    };
    // Each case fails or cancels an attempt, waits ten minutes and checks that the form is still
    // open, ready, and showing the same message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Open(c.mode);
        if (c.mode == mReceive)
            Form->CodeEdit()->setText(typed);
        Form->ActionRectangleClick();
        Clock.Advance(10);
        if (c.mode == mSend) {
            {
                std::lock_guard<std::mutex> lock(State->Mutex);
                State->Key = typed;
            }
            // Send shows its key first, so the test can check below that a failure clears it.
            Report(tePreparingUpdatedKey);
        }
        if (c.reason)
            Report(*c.reason);
        Report(c.finish);
        Clock.Advance(10 * 60 * 1000);
        EXPECT_EQ(Status(), QString::fromLatin1(c.message));
        EXPECT_TRUE(Form->ActionRectangle()->isEnabled());
        // No dialog timer is running, so nothing will close the form or clear the message later.
        EXPECT_FALSE(Form->IsDialogTimerActive());
        EXPECT_TRUE(Form->isVisible());
        if (c.mode == mSend) {
            EXPECT_TRUE(Form->CodeText()->text().isEmpty()); // a spent key is not left to pass on
            continue;
        }
        EXPECT_EQ(Form->CodeEdit()->text(), typed);
        EXPECT_FALSE(Form->CodeEdit()->isReadOnly());
        if (c.finish == teFinishedError && QLatin1String(c.message) == QLatin1String("Wrong CODE!"))
            SaveScreenshot(Form.get(), QStringLiteral("transfer_receive_wrong_code_kept"));
        // the user corrects the last digit and tries again
        State->TakeCalls();
        // The last digit becomes 0; value(1) is the Receive call, which sits between Cancel and
        // Start.
        Form->CodeEdit()->setText(typed.chopped(1) + QLatin1Char('0'));
        Form->ActionRectangleClick();
        EXPECT_EQ(State->TakeCalls().value(1),
                  QStringLiteral("Receive ") + typed.chopped(1) + QStringLiteral("0 ") + Inbox + QStringLiteral(" kinds qmb"));
        Clock.Advance(10);
        // The retry's status replaces the old failure message.
        EXPECT_EQ(Status(), QStringLiteral("Attempting to connect"));
    }
}

// Every end of an attempt says why in words: the message of the code that
// said it (the texts of the codes where there is one), and the service's
// words below it; a bare end without either says how it ended.
TEST_F(SendAnywhereFormTest, EveryEndSaysWhyInWords)
{
    // Each case ends an attempt with an explanation set as the fake's end reason, and checks how
    // the status combines it with any earlier code's message.
    const QString full = QStringLiteral("4 files of this program already wait for their receivers at the relay, as many "
                                        "as it takes from one program. Send this one once one of them has been "
                                        "received or cancelled.");
    const QString stalled =
        QStringLiteral("This computer stopped taking the file for a minute, so the relay ended the transfer.");
    const QString down = QStringLiteral("Nothing answers at 192.168.1.10 port 19461: is the relay running there, and "
                                        "does its firewall let the port through?");
    const QString gone = QStringLiteral("No file waits at the relay for this key: it was received already, has "
                                        "expired, was cancelled, or is another relay's.");
    const struct {
        const char* name;
        TMode mode;
        std::vector<TTransferEvent> events; // before the end
        TTransferEvent end;
        QString why;
        QString status;
    } cases[] = {
        {"a fifth send at once", mSend, {}, teFinishedError, full, full},
        {"a receive the relay ends", mReceive, {tePreparingUpdatedFileList, teTransferring}, teFinishedError, stalled,
         stalled},
        {"a receive the sender cancels", mReceive, {tePreparingUpdatedFileList}, teFinishedCancel,
         QStringLiteral("The sender cancelled the transfer."),
         QStringLiteral("Canceled\nThe sender cancelled the transfer.")},
        {"a relay that does not answer", mSend, {teErrorServer}, teFinishedError, down,
         QStringLiteral("Network or Server Error!\n") + down},
        {"a key nobody offers", mReceive, {teErrorNoExistKey}, teFinishedError, gone,
         QStringLiteral("Wrong CODE!\n") + gone},
        {"an error that the service does not explain", mSend, {}, teFinishedError, {}, QStringLiteral("Transfer failed")},
        {"a receive that stops after the file was known", mReceive, {tePreparingUpdatedFileList}, teFinishedError, {},
         QStringLiteral("Transfer failed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.mode);
        if (c.mode == mReceive)
            Form->CodeEdit()->setText(TransferKey::Grouped(TransferKey::New()));
        Form->ActionRectangleClick();
        Clock.Advance(10);
        // The file is set in every case, so a case whose events include the list has a qmb file to
        // judge.
        SetFile(QStringLiteral("archive.qmb"), 1000, 500);
        for (const TTransferEvent e : c.events)
            Report(e);
        {
            std::lock_guard<std::mutex> lock(State->Mutex);
            State->EndReason = c.why;
        }
        Report(c.end);
        // The reason alone when no code gave a message; the code's message, a line break and the
        // reason when both exist; "Transfer failed" when neither does; a cancel puts "Canceled"
        // above the reason.
        EXPECT_EQ(Status(), c.status);
        EXPECT_TRUE(Form->ActionRectangle()->isEnabled());
        if (c.end == teFinishedError && !c.why.isEmpty() && c.mode == mSend && c.events.empty())
            SaveScreenshot(Form.get(), QStringLiteral("transfer_send_relay_full"));
        if (c.mode == mReceive && c.events.size() == 1 && c.events.front() == teErrorNoExistKey)
            SaveScreenshot(Form.get(), QStringLiteral("transfer_receive_no_file_for_the_key"));
        // Cleared, so the next case starts without a reason.
        std::lock_guard<std::mutex> lock(State->Mutex);
        State->EndReason.clear();
    }
}

// A lock hides the window and shows it again when the user is back: the
// typed key and the message of a failed attempt are still there.
TEST_F(SendAnywhereFormTest, ALockLeavesTheTypedKeyAndTheMessage)
{
    Open(mReceive);
    // Twenty-nine characters of the grouped key, a partial key that the field must keep as it
    // stands.
    const QString typed = TransferKey::Grouped(TransferKey::New()).left(29); // five groups and a half
    Form->CodeEdit()->setText(typed);
    // Hiding and showing the form is the lock; neither the typed key nor the prompt is reset by
    // it.
    Form->hide();
    Form->show();
    EXPECT_EQ(Form->CodeEdit()->text(), typed);
    EXPECT_EQ(Status(), QStringLiteral("Please enter code to receive the file"));

    Form->ActionRectangleClick();
    Clock.Advance(10);
    Report(teErrorNoExistKey);
    Report(teFinishedError);
    // The same after a failure: the message survives the hide and show, and the button stays
    // enabled.
    Form->hide();
    Form->show();
    EXPECT_EQ(Form->CodeEdit()->text(), typed);
    EXPECT_EQ(Status(), QStringLiteral("Wrong CODE!"));
    EXPECT_TRUE(Form->ActionRectangle()->isEnabled());
}

// A back-end that places a file of another type before the cancel reaches
// it: the file is removed, the user is told, and nothing is received.
TEST_F(SendAnywhereFormTest, AFileOfAnotherTypeThatArrivesAnywayIsRemovedAndNoSuccess)
{
    ReceiveUpToTheList(QStringLiteral("payload.desktop"), 200, 0);
    // The file's type is already refused when the list arrives, before any data comes.
    EXPECT_TRUE(Form->Refused());
    const QString placed = Inbox + QStringLiteral("/payload.desktop");
    {
        QFile f(placed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(200, 'x'));
    }
    Report(teTransferring);
    // Success for a refused file deletes the placed file, keeps the refusal message, never closes
    // with a yes, and clears FilePath.
    Report(teFinishedSuccess);
    EXPECT_FALSE(QFileInfo::exists(placed));
    EXPECT_EQ(Status(), QStringLiteral("Sorry. File does not belong to Quillmere"));
    Clock.Advance(5000);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_NE(Form->result(), mrYes);
    EXPECT_TRUE(Form->FilePath.isEmpty());
    EXPECT_TRUE(Form->ActionRectangle()->isEnabled());
}

// The key, shown or typed, stands in two lines of four groups of five at
// every size of the window (its page scaled to it): no line breaks within
// a line of four, and the key field shows both lines without scrolling.
TEST_F(SendAnywhereFormTest, TheKeyShowsInTwoLinesOfFourGroupsAtEveryScale)
{
    const QString key = TransferKey::New();
    const QString grouped = TransferKey::Grouped(key);
    // Of the grouped key, the first 23 characters are four groups with their three spaces; mid(24)
    // skips the space at index 23 between the halves.
    const QString first = grouped.left(23), second = grouped.mid(24);
    // Sizes of different shapes and widths, so the page is laid out at several scales; the final
    // check asks for at least four distinct ones.
    const QSize sizes[] = {{360, 527}, {300, 439}, {541, 792}, {720, 1054}, {1100, 700}, {333, 900}};
    QSet<int> scales;
    for (const QSize& size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        Open(mSend);
        Form->resize(size);
        QCoreApplication::processEvents();
        // The scale is kept in hundredths, so nearby scales still count as distinct.
        scales.insert(qRound(Form->ScaledArea()->LayoutScale() * 100));
        // The key goes to Listener already grouped; the label must split it into two lines itself,
        // with word wrap off.
        Form->Listener(STATE_PREPARING_UPDATED_KEY, {}, {}, grouped, 0, 0);
        QCoreApplication::processEvents();
        QLabel* shown = Form->CodeText();
        EXPECT_FALSE(shown->wordWrap());
        EXPECT_EQ(shown->text(), first + QLatin1Char('\n') + second);
        const QFontMetrics metrics(shown->font());
        // Each half fits the label's width and both lines fit its height, so no half wraps or is
        // cut off.
        EXPECT_LE(metrics.horizontalAdvance(first), shown->contentsRect().width());
        EXPECT_LE(metrics.horizontalAdvance(second), shown->contentsRect().width());
        EXPECT_GE(shown->contentsRect().height(), 2 * metrics.height());
        if (size == sizes[0])
            SaveScreenshot(Form.get(), QStringLiteral("transfer_send_key_two_lines"));

        Open(mReceive);
        Form->resize(size);
        QCoreApplication::processEvents();
        TTransferKeyEdit* field = Form->CodeEdit();
        // The bare digits are inserted; the field groups them, and its layout must then break
        // between the fourth and fifth group.
        field->insert(key);
        QCoreApplication::processEvents();
        ASSERT_EQ(field->text(), grouped);
        // The layout of the first text block gives the visual lines; trimming drops the space that
        // ends the first line.
        const QTextLayout* lines = field->document()->firstBlock().layout();
        ASSERT_EQ(lines->lineCount(), 2);
        EXPECT_EQ(grouped.mid(lines->lineAt(0).textStart(), lines->lineAt(0).textLength()).trimmed(), first);
        EXPECT_EQ(grouped.mid(lines->lineAt(1).textStart(), lines->lineAt(1).textLength()).trimmed(), second);
        EXPECT_EQ(field->verticalScrollBar()->maximum(), 0); // nothing scrolled out of sight
        EXPECT_EQ(field->verticalScrollBar()->value(), 0);
        if (size == sizes[0])
            SaveScreenshot(Form.get(), QStringLiteral("transfer_receive_key_two_lines"));
    }
    // Fewer than four distinct scales would mean the sizes didn't test the layout at different
    // scales.
    EXPECT_GE(scales.size(), 4);
}
