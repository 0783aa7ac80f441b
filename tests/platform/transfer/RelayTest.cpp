#include "TransferTestSupport.h"
#include "platform/transfer/LoopbackRelayBackend.h"
#include "platform/transfer/ReceivedName.h"
#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/TransferRelay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

using namespace qm;
using namespace qm::test;

namespace {

namespace P = RelayProtocol;
const QString kApiKey = QStringLiteral("test-api-key");

QByteArray RandomBytes(qsizetype size)
{
    std::vector<quint32> words(size_t(size / 4 + 1));
    QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char*>(words.data()), size);
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One side of a transfer: the relay client with its recorded events.
struct TSide {
    TSide(quint16 port, int waitSeconds, const QString& tokenPath)
    {
        TRelayClientOptions options;
        options.Port = port;
        options.WaitSeconds = waitSeconds;
        Backend = std::make_unique<TLoopbackRelayBackend>(options);
        Backend->Init(kApiKey, tokenPath);
        Log.Attach(*Backend);
    }
    std::unique_ptr<TLoopbackRelayBackend> Backend;
    TEventLog Log;
};

// A client that speaks the relay's protocol by hand, for the cases a
// well-behaved client never makes.
struct TRawClient {
    explicit TRawClient(quint16 port) : Http("127.0.0.1", port)
    {
        Http.set_default_headers({{P::ApiKeyHeader, kApiKey.toStdString()}});
        Http.set_read_timeout(60, 0);
    }
    // Makes an offer; gives key and token.
    std::pair<std::string, std::string> Offer(const QString& name, quint64 size)
    {
        const QJsonObject body{{QStringLiteral("name"), name}, {QStringLiteral("size"), QString::number(size)}};
        const auto r = Http.Post("/offers", QJsonDocument(body).toJson().toStdString(), "application/json");
        if (!r || r->status != 201)
            return {};
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
        return {o.value(QStringLiteral("key")).toString().toStdString(),
                o.value(QStringLiteral("token")).toString().toStdString()};
    }
    std::string State(const std::string& key, const std::string& token, const std::string& since = {})
    {
        const std::string path = "/offers/" + key + "/state" + (since.empty() ? "" : "?since=" + since);
        const auto r = Http.Get(path.c_str(), {{P::TokenHeader, token}});
        if (!r || r->status != 200)
            return r ? "status " + std::to_string(r->status) : "no answer";
        return QJsonDocument::fromJson(QByteArray::fromStdString(r->body))
            .object()
            .value(QStringLiteral("state"))
            .toString()
            .toStdString();
    }
    // Claims the key as a receiver; gives the status and the receiver's token.
    std::pair<int, std::string> Claim(const std::string& key)
    {
        const auto r = Http.Post(("/offers/" + key + "/claim").c_str());
        if (!r)
            return {0, {}};
        return {r->status, QJsonDocument::fromJson(QByteArray::fromStdString(r->body))
                               .object()
                               .value(QStringLiteral("token"))
                               .toString()
                               .toStdString()};
    }
    int Cancel(const std::string& key, const std::string& token, const char* reason = P::ReasonCancel)
    {
        const auto r = Http.Post(("/offers/" + key + "/cancel?reason=" + reason).c_str(), {{P::TokenHeader, token}},
                                 std::string(), "text/plain");
        return r ? r->status : 0;
    }
    httplib::Client Http;
};

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        TRelayOptions options;
        options.ApiKey = kApiKey;
        Relay = std::make_unique<TTransferRelay>(options);
        ASSERT_TRUE(Relay->Start(0));
        Port = Relay->Port();
        Inbox = Temp.path() + QStringLiteral("/inbox");
        QDir().mkpath(Inbox);
    }
    QString Token(const char* side) const { return Temp.path() + QStringLiteral("/%1.token").arg(side); }
    std::unique_ptr<TSide> Sender(int waitSeconds = 600) { return std::make_unique<TSide>(Port, waitSeconds, Token("s")); }
    std::unique_ptr<TSide> Receiver() { return std::make_unique<TSide>(Port, 600, Token("r")); }
    QStringList InboxFiles() const { return QDir(Inbox).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QTemporaryDir Temp;
    std::unique_ptr<TTransferRelay> Relay;
    quint16 Port = 0;
    QString Inbox;
};

using V = std::vector<int>;

} // namespace

TEST_F(RelayTest, FileMovesByKeyUnchangedAndNothingStaysOnTheRelay)
{
    // Sizes around the relay's buffer and none at all.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(3 * 1024 * 1024 + 17)}) {
        SCOPED_TRACE(size);
        const QString source = Temp.path() + QStringLiteral("/vault %1.s3db").arg(size);
        const QByteArray data = RandomBytes(size);
        WriteFile(source, data);

        auto sender = Sender();
        sender->Backend->Send(source);
        sender->Backend->Start();
        ASSERT_TRUE(sender->Log.WaitFor(tePreparingUpdatedKey));
        const QString key = sender->Backend->GetKey();
        EXPECT_EQ(key.size(), 9);
        EXPECT_TRUE(key.toULongLong() < 1000000000ull);
        EXPECT_EQ(Relay->OpenOffers(), 1);

        auto receiver = Receiver();
        receiver->Backend->Receive(key, Inbox);
        receiver->Backend->Start();
        ASSERT_TRUE(receiver->Log.WaitFinished());
        ASSERT_TRUE(sender->Log.WaitFinished());

        EXPECT_EQ(sender->Log.Events(), (V{tePreparingUpdatedKey, teTransferring, teFinishedSuccess}));
        EXPECT_EQ(receiver->Log.Events(), (V{tePreparingUpdatedFileList, teTransferring, teFinishedSuccess}));
        const QString received = Inbox + QLatin1Char('/') + QFileInfo(source).fileName();
        EXPECT_EQ(receiver->Backend->GetFilePath(), received);
        EXPECT_EQ(receiver->Backend->GetFileName(), QFileInfo(source).fileName());
        EXPECT_EQ(receiver->Backend->GetFileSize(), quint64(size));
        EXPECT_EQ(receiver->Backend->GetFileSent(), quint64(size));
        EXPECT_EQ(sender->Backend->GetFileSent(), quint64(size));
        EXPECT_EQ(sender->Backend->GetFilePath(), QFileInfo(source).absoluteFilePath());
        EXPECT_EQ(ReadFile(received), data);
        EXPECT_EQ(QFileInfo(received).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        EXPECT_EQ(InboxFiles(), QStringList{QFileInfo(received).fileName()}); // no partial file left
        EXPECT_EQ(Relay->OpenOffers(), 0);
        QFile::remove(received);
    }
}

TEST_F(RelayTest, EachFailureReportsItsReasonThenAnError)
{
    const QString source = Temp.path() + QStringLiteral("/pack.qmf");
    WriteFile(source, "pack");
    const QString missingFolder = Temp.path() + QStringLiteral("/no such folder");

    struct TCase {
        const char* name;
        bool send;
        QString path; // file to send, or folder to receive into
        QString key;  // receive only
        int waitSeconds;
        quint16 port; // 0: the relay's
        V expected;
    };
    const quint16 nothingThere = FreePort();
    const TCase cases[] = {
        {"missing file", true, Temp.path() + QStringLiteral("/gone.qmb"), {}, 600, 0,
         V{teErrorNoExistFile, teFinishedError}},
        {"no receiver in time", true, source, {}, 0, 0, V{tePreparingUpdatedKey, teErrorNoRequest, teFinishedError}},
        {"unknown key", false, Inbox, QStringLiteral("123456789"), 600, 0, V{teErrorNoExistKey, teFinishedError}},
        {"key of letters", false, Inbox, QStringLiteral("12345678x"), 600, 0, V{teErrorNoExistKey, teFinishedError}},
        {"missing folder", false, missingFolder, QStringLiteral("123456789"), 600, 0,
         V{teErrorFileNoDownloadPath, teFinishedError}},
        {"relay down, sending", true, source, {}, 600, nothingThere, V{teErrorServer, teFinishedError}},
        {"relay down, receiving", false, Inbox, QStringLiteral("123456789"), 600, nothingThere,
         V{teErrorServer, teFinishedError}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSide side(c.port ? c.port : Port, c.waitSeconds, Token("x"));
        if (c.send)
            side.Backend->Send(c.path);
        else
            side.Backend->Receive(c.key, c.path);
        side.Backend->Start();
        ASSERT_TRUE(side.Log.WaitFinished());
        side.Backend->Wait();
        EXPECT_EQ(side.Log.Events(), c.expected);
    }
    EXPECT_TRUE(InboxFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
    EXPECT_EQ(Relay->OpenOffers(), 0); // the expired offer was given up
}

TEST_F(RelayTest, WrongApiKeyIsAServerError)
{
    TRelayClientOptions options;
    options.Port = Port;
    TLoopbackRelayBackend backend(options);
    backend.Init(QStringLiteral("another key"), Token("k"));
    TEventLog log;
    log.Attach(backend);
    backend.Receive(QStringLiteral("123456789"), Inbox);
    backend.Start();
    ASSERT_TRUE(log.WaitFinished());
    backend.Wait();
    EXPECT_EQ(log.Events(), (V{teErrorServer, teFinishedError}));

    TRawClient raw(Port);
    raw.Http.set_default_headers({});
    const auto r = raw.Http.Get("/ping");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
}

TEST_F(RelayTest, ReceivedNamesAreBareStayInTheFolderAndNeverReplaceAFile)
{
    struct TCase {
        QString offered;
        QString lands;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("../../x.qdi"), QStringLiteral("x.qdi"), "first"},
        {QStringLiteral("..\\..\\x.qdi"), QStringLiteral("x (1).qdi"), "2nd.."}, // the first stays
        {QStringLiteral(".hidden\x01name.qmb"), QStringLiteral("hiddenname.qmb"), "third"},
        {QStringLiteral(".."), QStringLiteral("received file"), "4th.."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.offered.toStdString());
        TRawClient raw(Port);
        const auto [key, token] = raw.Offer(c.offered, quint64(c.bytes.size()));
        ASSERT_FALSE(key.empty());
        auto receiver = Receiver();
        receiver->Backend->Receive(QString::fromStdString(key), Inbox);
        receiver->Backend->Start();
        ASSERT_TRUE(receiver->Log.WaitFor(tePreparingUpdatedFileList));
        const auto put = raw.Http.Put(("/offers/" + key + "/data").c_str(), {{P::TokenHeader, token}},
                                      c.bytes.toStdString(), "application/octet-stream");
        ASSERT_TRUE(put);
        EXPECT_EQ(put->status, 200);
        ASSERT_TRUE(receiver->Log.WaitFinished());
        EXPECT_EQ(receiver->Log.Events(), (V{tePreparingUpdatedFileList, teTransferring, teFinishedSuccess}));
        EXPECT_EQ(receiver->Backend->GetFilePath(), Inbox + QLatin1Char('/') + c.lands);
        EXPECT_EQ(ReadFile(Inbox + QLatin1Char('/') + c.lands), c.bytes);
    }
    EXPECT_EQ(ReadFile(Inbox + QStringLiteral("/x.qdi")), QByteArray("first"));
    EXPECT_FALSE(QFileInfo::exists(Temp.path() + QStringLiteral("/x.qdi")));
    EXPECT_EQ(InboxFiles().size(), 4);
}

TEST(ReceivedNameTest, OnlyTheLastPartWithoutControlsOrLeadingDots)
{
    const struct {
        const char* offered;
        const char* bare;
    } cases[] = {
        {"pack.qmf", "pack.qmf"},         {"../../x.qdi", "x.qdi"},     {"C:\\Users\\a\\b.qmb", "b.qmb"},
        {"/etc/passwd", "passwd"},        {"...", "received file"},    {"", "received file"},
        {"a\nb\tc.qid", "abc.qid"},       {" .profile", "profile"},    {"dir/", "received file"},
        {"Résumé 2024.s3db", "Résumé 2024.s3db"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BareFileName(QString::fromUtf8(c.offered)), QString::fromUtf8(c.bare)) << c.offered;
    const QString longName = QString(300, QLatin1Char('n')) + QStringLiteral(".qmb");
    const QString cut = BareFileName(longName);
    EXPECT_LE(cut.toUtf8().size(), 200);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".qmb")));
}

TEST_F(RelayTest, TooLittleRoomIsRefusedBeforeAnyByteMoves)
{
    TRawClient raw(Port);
    const auto [key, token] = raw.Offer(QStringLiteral("huge.s3db"), quint64(1) << 60);
    ASSERT_FALSE(key.empty());
    auto receiver = Receiver();
    receiver->Backend->Receive(QString::fromStdString(key), Inbox);
    receiver->Backend->Start();
    ASSERT_TRUE(receiver->Log.WaitFinished());
    EXPECT_EQ(receiver->Log.Events(), (V{teErrorFileNoDiskSpace, teFinishedError}));
    EXPECT_EQ(raw.State(key, token), P::StateFailed);
    EXPECT_TRUE(InboxFiles().isEmpty());
}

// The sender stops halfway (its upload is held), so a cancel certainly
// falls into the middle of the transfer.
class HeldUpload {
public:
    HeldUpload(quint16 port, const std::string& key, const std::string& token, size_t size)
        : FThread([this, port, key, token, size] {
            TRawClient raw(port);
            const auto r = raw.Http.Put(
                ("/offers/" + key + "/data").c_str(), {{P::TokenHeader, token}}, size,
                [this, size](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset < size / 2) {
                        const std::string chunk(std::min<size_t>(64 * 1024, size / 2 - offset), 'z');
                        return sink.write(chunk.data(), chunk.size());
                    }
                    std::unique_lock<std::mutex> lock(FMutex);
                    FCv.wait(lock, [this] { return FRelease; });
                    return false;
                },
                "application/octet-stream");
            Status = r ? r->status : 0;
        })
    {
    }
    ~HeldUpload()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FRelease = true;
        }
        FCv.notify_all();
        FThread.join();
    }
    std::atomic<int> Status{-1};

private:
    std::mutex FMutex;
    std::condition_variable FCv;
    bool FRelease = false;
    std::thread FThread;
};

TEST_F(RelayTest, ACancelMidwayEndsBothSidesWithCancelAndLeavesNoPartialFile)
{
    const size_t size = 4 * 1024 * 1024;
    for (const bool receiverCancels : {true, false}) {
        SCOPED_TRACE(receiverCancels ? "receiver cancels" : "sender cancels");
        TRawClient raw(Port);
        const auto [key, token] = raw.Offer(QStringLiteral("archive.qmb"), size);
        auto receiver = Receiver();
        receiver->Backend->Receive(QString::fromStdString(key), Inbox);
        receiver->Backend->Start();
        ASSERT_TRUE(receiver->Log.WaitFor(tePreparingUpdatedFileList));
        {
            HeldUpload upload(Port, key, token, size);
            ASSERT_TRUE(receiver->Log.WaitFor(teTransferring));
            const QString partial = receiver->Backend->GetFilePath() + TLoopbackRelayBackend::PartialSuffix();
            EXPECT_TRUE(QFileInfo::exists(partial));
            if (receiverCancels)
                receiver->Backend->Cancel(); // returns once its events are in
            else
                EXPECT_EQ(raw.Cancel(key, token), 200);
            ASSERT_TRUE(receiver->Log.WaitFinished());
            receiver->Backend->Wait();
            EXPECT_EQ(receiver->Log.Events(), (V{tePreparingUpdatedFileList, teTransferring, teFinishedCancel}));
            EXPECT_FALSE(QFileInfo::exists(partial));
            EXPECT_EQ(raw.State(key, token), P::StateCancelled);
        }
        EXPECT_TRUE(InboxFiles().isEmpty());
    }

    // A sender that is cancelled while it waits, and one cancelled midway:
    // the other side learns it from the relay.
    const QString source = Temp.path() + QStringLiteral("/big.s3db");
    WriteFile(source, RandomBytes(qsizetype(size)));
    auto sender = Sender();
    sender->Backend->Send(source);
    sender->Backend->Start();
    ASSERT_TRUE(sender->Log.WaitFor(tePreparingUpdatedKey));
    sender->Backend->Cancel();
    EXPECT_EQ(sender->Log.Events(), (V{tePreparingUpdatedKey, teFinishedCancel}));
    TRawClient raw(Port);
    EXPECT_EQ(raw.Claim(sender->Backend->GetKey().toStdString()).first, 404); // the key is gone
}

TEST_F(RelayTest, TheSenderSeesTheReceiversCancelAsCancel)
{
    const QString source = Temp.path() + QStringLiteral("/big.s3db");
    const qsizetype size = 64 * 1024 * 1024;
    WriteFile(source, RandomBytes(size));
    auto sender = Sender();
    sender->Backend->Send(source);
    sender->Backend->Start();
    ASSERT_TRUE(sender->Log.WaitFor(tePreparingUpdatedKey));
    // A receiver that takes the key and then reads nothing: the sender's
    // bytes pile up in the relay's buffer and stop.
    TRawClient raw(Port);
    const std::string key = sender->Backend->GetKey().toStdString();
    const auto [status, token] = raw.Claim(key);
    ASSERT_EQ(status, 200);
    ASSERT_TRUE(sender->Log.WaitFor(teTransferring));
    EXPECT_EQ(raw.State(key, token, P::StateClaimed), P::StateStreaming);
    EXPECT_EQ(raw.Cancel(key, token), 200);
    ASSERT_TRUE(sender->Log.WaitFinished());
    EXPECT_EQ(sender->Log.Events(), (V{tePreparingUpdatedKey, teTransferring, teFinishedCancel}));
    EXPECT_LT(sender->Backend->GetFileSent(), quint64(size));
}

TEST_F(RelayTest, OffersBelongToTheirSidesAndAKeyIsReceivedOnce)
{
    TRawClient raw(Port);
    const auto [key, senderToken] = raw.Offer(QStringLiteral("a.qid"), 3);
    ASSERT_EQ(key.size(), 9u);
    // Without the offer's token nobody learns its state or ends it.
    EXPECT_EQ(raw.State(key, "0123456789abcdef0123456789abcdef"), "status 404");
    EXPECT_EQ(raw.Cancel(key, "0123456789abcdef0123456789abcdef"), 404);
    EXPECT_EQ(raw.State(key, senderToken), P::StateWaiting);

    const auto [firstStatus, receiverToken] = raw.Claim(key);
    EXPECT_EQ(firstStatus, 200);
    EXPECT_EQ(raw.Claim(key).first, 404);
    EXPECT_NE(receiverToken, senderToken);
    // The receiver cannot upload, the sender cannot download.
    const auto upload = raw.Http.Put(("/offers/" + key + "/data").c_str(), {{P::TokenHeader, receiverToken}}, "abc",
                                     "application/octet-stream");
    const auto download = raw.Http.Get(("/offers/" + key + "/data").c_str(), {{P::TokenHeader, senderToken}});
    ASSERT_TRUE(upload && download);
    EXPECT_EQ(upload->status, 404);
    EXPECT_EQ(download->status, 404);
    // More bytes than offered fail the transfer.
    const auto tooMuch = raw.Http.Put(("/offers/" + key + "/data").c_str(), {{P::TokenHeader, senderToken}}, "abcd",
                                      "application/octet-stream");
    ASSERT_TRUE(tooMuch);
    EXPECT_EQ(tooMuch->status, 409);
    EXPECT_EQ(raw.State(key, senderToken), P::StateFailed);

    // Small requests stay small.
    const auto big = raw.Http.Post("/offers", std::string(64 * 1024, ' '), "application/json");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
}

TEST_F(RelayTest, OneClientHoldsALimitedNumberOfOpenOffers)
{
    TRelayOptions options;
    options.ApiKey = kApiKey;
    options.MaxOffersPerClient = 2;
    TTransferRelay relay(options);
    ASSERT_TRUE(relay.Start(0));
    TRawClient raw(relay.Port());
    raw.Http.set_default_headers({{P::ApiKeyHeader, kApiKey.toStdString()}, {P::ClientHeader, "one client"}});
    EXPECT_FALSE(raw.Offer(QStringLiteral("1"), 1).first.empty());
    EXPECT_FALSE(raw.Offer(QStringLiteral("2"), 1).first.empty());
    EXPECT_TRUE(raw.Offer(QStringLiteral("3"), 1).first.empty());
    raw.Http.set_default_headers({{P::ApiKeyHeader, kApiKey.toStdString()}, {P::ClientHeader, "another"}});
    EXPECT_FALSE(raw.Offer(QStringLiteral("4"), 1).first.empty());
}

TEST(TransferRelayLifeTest, EndsAfterTheIdleTimeAndGivesUpVanishedSenders)
{
    std::atomic<qint64> now{1000};
    TRelayOptions options;
    options.ApiKey = kApiKey;
    options.IdleEndMs = 600000;
    options.StaleMs = 60000;
    options.Clock = [&now] { return now.load(); };
    TTransferRelay relay(options);
    ASSERT_TRUE(relay.Start(0));
    EXPECT_FALSE(relay.IdleExpired());
    now += 599999;
    EXPECT_FALSE(relay.IdleExpired());
    now += 1;
    EXPECT_TRUE(relay.IdleExpired());

    // An open offer keeps the relay; a sender that stops asking is given up.
    TRawClient raw(relay.Port());
    const auto [key, token] = raw.Offer(QStringLiteral("x.qmb"), 1);
    ASSERT_FALSE(key.empty());
    EXPECT_FALSE(relay.IdleExpired());
    now += 700000;
    EXPECT_FALSE(relay.IdleExpired());
    relay.Housekeep();
    EXPECT_EQ(relay.OpenOffers(), 0);
    EXPECT_EQ(raw.State(key, token), P::StateExpired);
    EXPECT_FALSE(relay.IdleExpired());
    now += 600000;
    EXPECT_TRUE(relay.IdleExpired());
    relay.Housekeep(); // long ended: forgotten
    EXPECT_EQ(raw.State(key, token), "status 404");

    // RunUntilIdle returns at once when idle, and the port is free again.
    const quint16 port = relay.Port();
    relay.RunUntilIdle();
    EXPECT_FALSE(relay.IsRunning());
    TRelayOptions again;
    again.ApiKey = kApiKey;
    TTransferRelay second(again);
    EXPECT_TRUE(second.Start(port));
    TTransferRelay third(again);
    EXPECT_FALSE(third.Start(port)); // taken
}
