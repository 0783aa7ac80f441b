/*
 * Checks how TSendAnywhere turns back-end events into listener reports, using a fake back-end and
 * a manual UI clock. The fixture builds a wrapper over TFakeTransferBackend that shares a
 * TFakeTransferState with the test, calls Init, and installs a listener that records every report.
 * Each test starts a transfer with Send or Receive followed by Start. It then fires events on a
 * separate thread and advances the clock, which makes the wrapper hand queued codes to OnListen.
 * It checks which codes arrive, in what order, with which file details, and whether polling
 * continues.
 */
#include "FakeTransferBackend.h"
#include "TempHome.h"
#include "core/ui/ManualUiClock.h"
#include "exchange/transfer/SendAnywhere.h"

#include <gtest/gtest.h>
#include <thread>

using namespace qm;
using namespace qm::test;

namespace {

// One OnListen call: the state code and the file details the wrapper passed with it.
struct TReport {
    int State;
    QString FileName, FilePath, Key;
    quint64 FileSize, FileSent;
};

class SendAnywhereTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installs the manual clock so that Clock.Advance drives the wrapper's polling; TearDown
        // removes it again.
        SetUiClock(&Clock);
        State = std::make_shared<TFakeTransferState>();
        Wrapper = std::make_unique<TSendAnywhere>(std::make_unique<TFakeTransferBackend>(State));
        Wrapper->Init(QStringLiteral("key"), QStringLiteral("/token"));
        Wrapper->OnListen = [this](int s, const QString& n, const QString& p, const QString& k, quint64 size,
                                   quint64 sent) { Reports.push_back({s, n, p, k, size, sent}); };
        // Discards the Init and SetCallback calls so a test's TakeCalls returns only the calls it
        // caused.
        State->TakeCalls();
    }
    void TearDown() override
    {
        // The wrapper is destroyed while the clock it was built under is still installed.
        Wrapper.reset();
        SetUiClock(nullptr);
    }
    // Fires the events from a thread of their own, as a back-end does.
    void FireFromThread(const std::vector<TTransferEvent>& events)
    {
        // Capturing events by reference holds only because join returns before this function does.
        std::thread t([&] {
            for (TTransferEvent e : events)
                State->Fire(e);
        });
        t.join();
    }
    // Only the codes of the reports, in order, for comparing with an expected sequence.
    std::vector<int> States() const
    {
        std::vector<int> s;
        for (const TReport& r : Reports)
            s.push_back(r.State);
        return s;
    }

    TManualUiClock Clock;
    std::shared_ptr<TFakeTransferState> State;
    std::unique_ptr<TSendAnywhere> Wrapper;
    std::vector<TReport> Reports;
};

} // namespace

// Uses its own wrapper because the fixture discards the Init and SetCallback calls. Event e is
// expected to map to code e+1, so event 0 gives 1 and event 11 gives 12. Start leaves the wrapper
// polling with one pending code, the wait state.
TEST_F(SendAnywhereTest, InitRegistersTheTwelveCallbacksAndStartWaitsFirst)
{
    auto state = std::make_shared<TFakeTransferState>();
    TSendAnywhere wrapper(std::make_unique<TFakeTransferBackend>(state));
    wrapper.Init(QStringLiteral("api"), QStringLiteral("/data/QMSystem/sendanywhere.token"));
    QStringList expected{QStringLiteral("Init api /data/QMSystem/sendanywhere.token")};
    for (int e = 0; e < TransferEventCount; ++e)
        expected << QStringLiteral("SetCallback %1").arg(e);
    EXPECT_EQ(state->TakeCalls(), expected);

    // The codes of the events, as the dialog knows them.
    const std::vector<int> codes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int e = 0; e < TransferEventCount; ++e)
        EXPECT_EQ(StateOfEvent(static_cast<TTransferEvent>(e)), codes[size_t(e)]);

    wrapper.Cancel();
    wrapper.Send(QStringLiteral("/f.qmb"));
    wrapper.Start();
    EXPECT_EQ(state->TakeCalls(), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Send /f.qmb"), QStringLiteral("Start")}));
    EXPECT_TRUE(wrapper.IsPolling());
    EXPECT_EQ(wrapper.PendingStates(), 1); // STATE_WAIT
}

// The first tick reports STATE_WAIT. Fifty transferring events then raise FileSent from 100 to
// 5000 between two ticks. The next tick yields a single STATE_TRANSFERRING report whose FileSent,
// 5000, is read at that tick.
TEST_F(SendAnywhereTest, FiftyTransferringCodesBetweenTwoTicksAreOneReport)
{
    Wrapper->Receive(QStringLiteral("123456789"), QStringLiteral("/in"));
    Wrapper->Start();
    Clock.Advance(10);
    ASSERT_EQ(States(), std::vector<int>{STATE_WAIT});
    State->FileSize = 5000;
    std::thread t([&] {
        for (int i = 1; i <= 50; ++i) {
            {
                std::lock_guard<std::mutex> lock(State->Mutex);
                State->FileSent = quint64(i) * 100;
            }
            State->Fire(teTransferring);
        }
    });
    t.join();
    // Counts getter calls from here on, so only the reads made at the next tick are counted;
    // exactly one is expected.
    const int gettersBefore = State->GetterCalls;
    Clock.Advance(10);
    ASSERT_EQ(States(), (std::vector<int>{STATE_WAIT, STATE_TRANSFERRING}));
    EXPECT_EQ(Reports.back().FileSent, 5000u); // read at the tick
    EXPECT_EQ(State->GetterCalls - gettersBefore, 1);
    Clock.Advance(100);
    EXPECT_EQ(Reports.size(), 2u);
    EXPECT_TRUE(Wrapper->IsPolling());
}

// Once the success code is reported, the error and transferring codes fired after it never reach
// the listener. Polling also stops with nothing left pending.
TEST_F(SendAnywhereTest, AFinishingCodeIsReportedAndWhatFollowsItIsDropped)
{
    Wrapper->Receive(QStringLiteral("1"), QStringLiteral("/in"));
    Wrapper->Start();
    Clock.Advance(10);
    FireFromThread({teFinishedSuccess, teErrorServer, teTransferring});
    Clock.Advance(10);
    Clock.Advance(100);
    EXPECT_EQ(States(), (std::vector<int>{STATE_WAIT, STATE_FINISHED_SUCCESS}));
    EXPECT_FALSE(Wrapper->IsPolling());
    EXPECT_EQ(Wrapper->PendingStates(), 0);
}

// Both codes are queued before the first tick. That tick still reports only STATE_WAIT, and each
// later tick reports one code.
TEST_F(SendAnywhereTest, OneCodePerTickInTheOrderOfArrival)
{
    Wrapper->Receive(QStringLiteral("1"), QStringLiteral("/in"));
    Wrapper->Start();
    FireFromThread({teErrorNoExistKey, teFinishedError});
    Clock.Advance(10);
    EXPECT_EQ(States(), std::vector<int>{STATE_WAIT});
    Clock.Advance(10);
    Clock.Advance(10);
    EXPECT_EQ(States(), (std::vector<int>{STATE_WAIT, STATE_ERROR_NO_EXIST_KEY, STATE_FINISHED_ERROR}));
    EXPECT_FALSE(Wrapper->IsPolling());
}

// While sending, reports carry an empty name and path and a zero size until the first transferring
// report. The key reaches the listener with the second report, after tePreparingUpdatedKey.
// SendMode is true until the transferring report and false after it.
TEST_F(SendAnywhereTest, SendingLearnsNamePathAndSizeAtTheFirstTransferringReport)
{
    {
        std::lock_guard<std::mutex> lock(State->Mutex);
        State->FileName = QStringLiteral("vault.s3db");
        State->FilePath = QStringLiteral("/b/vault.s3db");
        State->FileSize = 400;
        State->Key = QStringLiteral("012345678");
    }
    Wrapper->Send(QStringLiteral("/b/vault.s3db"));
    Wrapper->Start();
    FireFromThread({tePreparingUpdatedKey});
    Clock.Advance(10);
    Clock.Advance(10);
    ASSERT_EQ(Reports.size(), 2u);
    for (const TReport& r : Reports) {
        EXPECT_TRUE(r.FileName.isEmpty());
        EXPECT_TRUE(r.FilePath.isEmpty());
        EXPECT_EQ(r.FileSize, 0u);
    }
    EXPECT_EQ(Reports[1].Key, QStringLiteral("012345678"));
    EXPECT_TRUE(Wrapper->SendMode());

    State->FileSent = 100;
    FireFromThread({teTransferring});
    Clock.Advance(10);
    ASSERT_EQ(Reports.size(), 3u);
    EXPECT_EQ(Reports[2].FileName, QStringLiteral("vault.s3db"));
    EXPECT_EQ(Reports[2].FilePath, QStringLiteral("/b/vault.s3db"));
    EXPECT_EQ(Reports[2].FileSize, 400u);
    EXPECT_EQ(Reports[2].Key, QStringLiteral("012345678"));
    EXPECT_EQ(Reports[2].FileSent, 100u);
    EXPECT_FALSE(Wrapper->SendMode());
}

// While receiving, the name, path and size are read when the file list arrives. Those values stay
// fixed through later reports, even after the back-end changes its name to "other". FileSent is
// still read fresh, giving 10.
TEST_F(SendAnywhereTest, ReceivingReadsTheFileAtTheListAndPassesItOnWithEveryReport)
{
    Wrapper->Receive(QStringLiteral("012345678"), QStringLiteral("/in"));
    Wrapper->Start();
    {
        std::lock_guard<std::mutex> lock(State->Mutex);
        State->FileName = QStringLiteral("a.qmb");
        State->FilePath = QStringLiteral("/in/a.qmb");
        State->FileSize = 10;
    }
    FireFromThread({tePreparingUpdatedFileList});
    Clock.Advance(20);
    {
        // What the back-end says later is not read again.
        std::lock_guard<std::mutex> lock(State->Mutex);
        State->FileName = QStringLiteral("other");
        State->FileSent = 10;
    }
    FireFromThread({teTransferring, teFinishedSuccess});
    Clock.Advance(30);
    ASSERT_EQ(States(), (std::vector<int>{STATE_WAIT, STATE_PREPARING_UPDATED_FILE_LIST, STATE_TRANSFERRING,
                                          STATE_FINISHED_SUCCESS}));
    for (size_t i = 1; i < Reports.size(); ++i) {
        EXPECT_EQ(Reports[i].FileName, QStringLiteral("a.qmb"));
        EXPECT_EQ(Reports[i].FilePath, QStringLiteral("/in/a.qmb"));
        EXPECT_EQ(Reports[i].FileSize, 10u);
    }
    EXPECT_EQ(Reports[2].FileSent, 10u);
}

// With no listener, STATE_WAIT and both fired codes stay queued, giving 3 pending. The timer keeps
// polling, and no getter is called.
TEST_F(SendAnywhereTest, WithoutAListenerTheCodesWaitAndTheTimerRuns)
{
    Wrapper->OnListen = nullptr;
    Wrapper->Receive(QStringLiteral("1"), QStringLiteral("/in"));
    Wrapper->Start();
    FireFromThread({teErrorServer, teFinishedError});
    Clock.Advance(100);
    EXPECT_EQ(Wrapper->PendingStates(), 3);
    EXPECT_TRUE(Wrapper->IsPolling());
    EXPECT_EQ(State->GetterCalls, 0);
}

// Resetting the wrapper passes Destroy to the back-end. Events fired afterwards produce no
// reports.
TEST_F(SendAnywhereTest, EventsAfterTheWrapperIsGoneDoNoHarm)
{
    Wrapper->Receive(QStringLiteral("1"), QStringLiteral("/in"));
    Wrapper->Start();
    Wrapper.reset();
    EXPECT_TRUE(State->TakeCalls().contains(QStringLiteral("Destroy")));
    // The back-end's threads may still call back.
    FireFromThread({teTransferring, teFinishedCancel, teFinishedSuccess});
    Clock.Advance(100);
    EXPECT_TRUE(Reports.empty());
}

// The listener clears OnListen during its own call. Only STATE_WAIT is reported, and the server
// error stays pending as 1 code.
TEST_F(SendAnywhereTest, AListenerThatClearsItselfAndANewAttemptStartFresh)
{
    Wrapper->OnListen = [this](int s, const QString&, const QString&, const QString&, quint64, quint64) {
        Reports.push_back({s, {}, {}, {}, 0, 0});
        Wrapper->OnListen = nullptr;
    };
    Wrapper->Receive(QStringLiteral("1"), QStringLiteral("/in"));
    Wrapper->Start();
    FireFromThread({teErrorServer});
    Clock.Advance(50);
    EXPECT_EQ(States(), std::vector<int>{STATE_WAIT});
    EXPECT_EQ(Wrapper->PendingStates(), 1);

    // The next Start forgets what the last attempt left.
    Wrapper->OnListen = [this](int s, const QString&, const QString&, const QString&, quint64, quint64) {
        Reports.push_back({s, {}, {}, {}, 0, 0});
    };
    // A new Start discards the leftover error code and queues a fresh STATE_WAIT, so the second
    // listener sees only that.
    Wrapper->Start();
    Clock.Advance(50);
    EXPECT_EQ(States(), (std::vector<int>{STATE_WAIT, STATE_WAIT}));
}
