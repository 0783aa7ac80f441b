/*
 * Tests a relay that carries one sealed file from a sender to a receiver who holds its key. A real
 * TTransferRelay listens on a loopback port, and two kinds of client drive it: TRelaySide
 * backends, as the program uses them, and TRawClient, which speaks the HTTP protocol by hand so
 * tests can send requests a backend never makes. A typical test opens an offer, has a receiver
 * claim it by key, and streams chunks sealed by TTransferCipher. It then checks the logged events,
 * the end reason, the relay's offer state and what is left in the inbox folder. Several tests give
 * the relay a clock of their own and call Housekeep directly, so expiry and staleness come from
 * adding milliseconds rather than from waiting.
 */
#include "RelayWire.h"
#include "TransferTestSupport.h"
#include "platform/transfer/RelayTransferBackend.h"
#include "platform/transfer/ReceivedName.h"
#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/RelayShares.h"
#include "platform/transfer/TransferCipher.h"
#include "platform/transfer/TransferKey.h"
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
#include <chrono>
#include <thread>

using namespace qm;
using namespace qm::test;

namespace {

namespace P = RelayProtocol;

// Writes data to path, replacing what was there. A failed open returns only from this helper, so
// the calling test goes on unless it checks for a fatal failure.
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The sealed stream of a file, as a sender uploads it.
std::string SealFile(TTransferCipher& cipher, const QByteArray& plain)
{
    // Seals each chunk i of the plain bytes under chunk index i. PlainChunkBytes gives its plain
    // length n, and n + TagBytes sealed bytes are appended, so a short final chunk adds only its
    // own bytes. One buffer the size of a full sealed chunk is reused for every chunk.
    std::string out;
    const quint64 chunks = TTransferCipher::ChunkCount(quint64(plain.size()));
    std::vector<char> sealed(TTransferCipher::SealedChunkBytes);
    for (quint64 i = 0; i < chunks; ++i) {
        const size_t n = TTransferCipher::PlainChunkBytes(quint64(plain.size()), i);
        // Only the final chunk gets i + 1 == chunks, and so the last mark. The tamper test seals
        // its third chunk with false to build a stream without that mark.
        EXPECT_TRUE(cipher.SealChunk(i, i + 1 == chunks, plain.constData() + i * TTransferCipher::ChunkBytes, n,
                                     sealed.data()));
        out.append(sealed.data(), n + TTransferCipher::TagBytes);
    }
    return out;
}

// An offer made by hand under a fresh key.
struct TRawOffer {
    // Ungrouped, as TransferKey::New returns it; TransferKey::Grouped gives the form a user sees.
    QString Key; // 40 digits
    std::unique_ptr<TTransferCipher> Cipher;
    std::string Id, Token;
    // HTTP status of POST /offers, or 0 when no answer came.
    int Status = 0;
};

// A client that speaks the relay's protocol by hand, for the cases a
// well-behaved client never makes.
struct TRawClient {
    explicit TRawClient(quint16 port) : Http("127.0.0.1", port)
    {
        // Every request carries the relay's API key until a test replaces the default headers.
        // WrongApiKeyIsAServerError clears them to get 401, and the per-client test adds a client
        // name.
        Http.set_default_headers({{P::ApiKeyHeader, test::kRelayApiKey.toStdString()}});
        Http.set_read_timeout(60, 0);
    }
    // Offers a file of that name and size (and, unless given, the sealed
    // size that goes with it).
    TRawOffer Offer(const QString& name, quint64 size, quint64 sealedSize = 0, const QByteArray& description = {})
    {
        // A new key gives a new cipher, and the relay id comes from that cipher, so each call
        // makes an unrelated offer. The relay gets the id, the claim check, the sealed size and
        // the base64 sealed description; the key itself stays with the test.
        TRawOffer offer;
        offer.Key = TransferKey::New();
        offer.Cipher = std::make_unique<TTransferCipher>(offer.Key);
        offer.Id = offer.Cipher->RelayId();
        const QJsonObject body{
            {QStringLiteral("id"), QString::fromStdString(offer.Id)},
            {QStringLiteral("check"), QString::fromStdString(offer.Cipher->ClaimCheck())},
            {QStringLiteral("size"), QString::number(sealedSize ? sealedSize : TTransferCipher::SealedSize(size))},
            {QStringLiteral("description"),
             QString::fromLatin1(
                 (description.isEmpty() ? offer.Cipher->SealDescription(name, size) : description).toBase64())}};
        const auto r = Http.Post("/offers", QJsonDocument(body).toJson().toStdString(), "application/json");
        offer.Status = r ? r->status : 0;
        // The sender's token is read only from a 201 answer. Otherwise it stays empty, and later
        // State, Cancel and Upload calls made with it are refused.
        if (r && r->status == 201)
            offer.Token = QJsonDocument::fromJson(QByteArray::fromStdString(r->body))
                              .object()
                              .value(QStringLiteral("token"))
                              .toString()
                              .toStdString();
        return offer;
    }
    // Gives the offer's state string, or "status N" / "no answer" on failure, so one EXPECT_EQ can
    // compare against a P::State value or against "status 404". A non-empty since is the state the
    // caller already saw; tests pass it and expect the next state back.
    std::string State(const std::string& id, const std::string& token, const std::string& since = {})
    {
        const std::string path = "/offers/" + id + "/state" + (since.empty() ? "" : "?since=" + since);
        const auto r = Http.Get(path.c_str(), {{P::TokenHeader, token}});
        if (!r || r->status != 200)
            return r ? "status " + std::to_string(r->status) : "no answer";
        return QJsonDocument::fromJson(QByteArray::fromStdString(r->body))
            .object()
            .value(QStringLiteral("state"))
            .toString()
            .toStdString();
    }
    // Claims an offer by its id with the proof; gives the status and the
    // receiver's token.
    std::pair<int, std::string> Claim(const std::string& id, const std::string& proof)
    {
        // A wrong proof, an unknown id and a used key all get 404 in these tests. No token is
        // parsed from such a body, so the second value is empty.
        const QJsonObject body{{QStringLiteral("proof"), QString::fromStdString(proof)}};
        const auto r = Http.Post(("/offers/" + id + "/claim").c_str(), QJsonDocument(body).toJson().toStdString(),
                                 "application/json");
        // No answer at all reads as status 0 with no token.
        if (!r)
            return {0, {}};
        return {r->status, QJsonDocument::fromJson(QByteArray::fromStdString(r->body))
                               .object()
                               .value(QStringLiteral("token"))
                               .toString()
                               .toStdString()};
    }
    // Claims the offer of a key as a receiver does.
    std::pair<int, std::string> Claim(const QString& key)
    {
        // Derives the relay id and the claim proof from the parsed key the same way a receiver
        // does. A test holding only the grouped key a sender shows can therefore claim its offer.
        TTransferCipher cipher(TransferKey::Parse(key));
        return Claim(cipher.RelayId(), cipher.ClaimProof());
    }
    // The reason goes in the query string. P::ReasonCancel and P::ReasonRefused lead to different
    // end reasons on the sender's side.
    int Cancel(const std::string& id, const std::string& token, const char* reason = P::ReasonCancel)
    {
        // An empty body; only the token header says who cancels.
        const auto r = Http.Post(("/offers/" + id + "/cancel?reason=" + reason).c_str(), {{P::TokenHeader, token}},
                                 std::string(), "text/plain");
        return r ? r->status : 0;
    }
    // Sends the whole stream in one PUT and returns its status. 200 means the relay took every
    // byte; 409 is what it answers when more bytes come than were offered.
    int Upload(const std::string& id, const std::string& token, const std::string& bytes)
    {
        const auto r = Http.Put(("/offers/" + id + "/data").c_str(), {{P::TokenHeader, token}}, bytes,
                                "application/octet-stream");
        return r ? r->status : 0;
    }
    // Public, so tests can change headers or send requests the helpers above do not shape.
    httplib::Client Http;
};

// Each test gets its own relay on a free port and its own temporary folder with an inbox, both
// gone when the test ends.
class RelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        TRelayOptions options;
        options.ApiKey = test::kRelayApiKey;
        // 2^62 lets TooLittleRoomIsRefusedBeforeAnyByteMoves offer 2^60 bytes. The relay accepts
        // that offer, and only the receiver's room check refuses it.
        options.MaxOfferBytes = quint64(1) << 62;
        Relay = std::make_unique<TTransferRelay>(options);
        // Port 0 binds any free port; Port() then gives the one actually bound.
        ASSERT_TRUE(Relay->Start(0));
        Port = Relay->Port();
        Inbox = Temp.path() + QStringLiteral("/inbox");
        QDir().mkpath(Inbox);
    }
    // One token file per side letter. Backends made with the same letter share a file, and the
    // sender and the receiver of a test use different ones.
    QString Token(const char* side) const { return Temp.path() + QStringLiteral("/%1.token").arg(side); }
    // A wait of 0 seconds, as in the "no receiver in time" case, makes the sender give up right
    // after it has its key.
    std::unique_ptr<TRelaySide> Sender(int waitSeconds = 600) { return std::make_unique<TRelaySide>(Port, Token("s"), waitSeconds); }
    std::unique_ptr<TRelaySide> Receiver() { return std::make_unique<TRelaySide>(Port, Token("r"), 600); }
    // Hidden files are listed too, so a leftover file whose name starts with a dot still counts.
    QStringList InboxFiles() const { return QDir(Inbox).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QTemporaryDir Temp;
    std::unique_ptr<TTransferRelay> Relay;
    quint16 Port = 0;
    QString Inbox;
};

using V = std::vector<int>;

} // namespace

// For each size, a backend sender offers the file and a backend receiver takes it by key. The test
// checks the events, names, sizes, content and permissions, that no partial file is left, and that
// the relay holds no offer afterwards.
TEST_F(RelayTest, FileMovesByKeyUnchangedAndNothingStaysOnTheRelay)
{
    // Sizes around the relay's buffer and none at all.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(3 * 1024 * 1024 + 17)}) {
        SCOPED_TRACE(size);
        const QString source = Temp.path() + QStringLiteral("/vault %1.s3db").arg(size);
        // Random content, so any change in order or value of the bytes is caught by the final
        // comparison.
        const QByteArray data = RandomBytes(size);
        WriteFile(source, data);

        auto sender = Sender();
        sender->Backend->Send(source);
        sender->Backend->Start();
        // The key is read only after this event; by then the relay already holds exactly this one
        // offer.
        ASSERT_TRUE(sender->Log.WaitFor(tePreparingUpdatedKey));
        const QString key = sender->Backend->GetKey();
        // 40 digits in eight groups of five, with seven separators between them: 40 + 7 = 47.
        EXPECT_EQ(key.size(), 47); // eight groups of five
        // Parsing and grouping again gives the same text, so the key shown is already in its
        // grouped form.
        EXPECT_EQ(TransferKey::Grouped(TransferKey::Parse(key)), key);
        EXPECT_EQ(Relay->OpenOffers(), 1);

        auto receiver = Receiver();
        receiver->Backend->Receive(key, Inbox);
        receiver->Backend->Start();
        // The receiver's end is awaited first; the sender finishes only once the relay has handed
        // the bytes on.
        ASSERT_TRUE(receiver->Log.WaitFinished());
        ASSERT_TRUE(sender->Log.WaitFinished());

        EXPECT_EQ(sender->Log.Events(), (V{tePreparingUpdatedKey, teTransferring, teFinishedSuccess}));
        EXPECT_EQ(receiver->Log.Events(), (V{tePreparingUpdatedFileList, teTransferring, teFinishedSuccess}));
        // The file keeps the sender's bare name, spaces included, for example "vault 0.s3db" in
        // the inbox.
        const QString received = Inbox + QLatin1Char('/') + QFileInfo(source).fileName();
        EXPECT_EQ(receiver->Backend->GetFilePath(), received);
        EXPECT_EQ(receiver->Backend->GetFileName(), QFileInfo(source).fileName());
        EXPECT_EQ(receiver->Backend->GetFileSize(), quint64(size));
        EXPECT_EQ(receiver->Backend->GetFileSent(), quint64(size));
        EXPECT_EQ(sender->Backend->GetFileSent(), quint64(size));
        EXPECT_EQ(sender->Backend->GetFilePath(), QFileInfo(source).absoluteFilePath());
        EXPECT_EQ(ReadFile(received), data);
        // Neither group nor others may read the received file.
        EXPECT_EQ(QFileInfo(received).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        EXPECT_EQ(InboxFiles(), QStringList{QFileInfo(received).fileName()}); // no partial file left
        EXPECT_EQ(Relay->OpenOffers(), 0);
        // Removed so that in the next round the inbox holds only that round's file.
        QFile::remove(received);
    }
}

// Each case runs one backend against a failure. It expects that failure's own error event, then
// teFinishedError, and the exact words of GetEndReason, which are empty where the events say
// enough.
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
        QString why = QString(); // the words beside the events; none where they say it all
    };
    // A port nothing listens on, used for the "relay down" cases.
    const quint16 nothingThere = FreePort();
    const QString down = QStringLiteral("Nothing answers at 127.0.0.1 port %1.").arg(nothingThere);
    QString mistyped = TransferKey::New();
    // Changes the digit at index 7 to another digit, so the key differs from a valid one in one
    // place. Per the comment below, such a key is rejected without asking the relay.
    mistyped[7] = mistyped[7] == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1');
    // "missing folder" pairs a bad key with a missing folder and still expects
    // teErrorFileNoDownloadPath, so the folder is checked before the key. "no receiver in time"
    // waits 0 seconds.
    const TCase cases[] = {
        {"missing file", true, Temp.path() + QStringLiteral("/gone.qmb"), {}, 600, 0,
         V{teErrorNoExistFile, teFinishedError}},
        {"no receiver in time", true, source, {}, 0, 0, V{tePreparingUpdatedKey, teErrorNoRequest, teFinishedError}},
        {"unknown key", false, Inbox, TransferKey::Grouped(TransferKey::New()), 600, 0,
         V{teErrorNoExistKey, teFinishedError},
         QStringLiteral("No file waits at the relay for this key: it was received already, has expired, was "
                        "cancelled, or is another relay's.")},
        {"mistyped key", false, Inbox, mistyped, 600, 0, V{teErrorNoExistKey, teFinishedError}},
        {"key of the old nine digits", false, Inbox, QStringLiteral("123456789"), 600, 0,
         V{teErrorNoExistKey, teFinishedError}},
        {"key of letters", false, Inbox, QStringLiteral("12345678x"), 600, 0, V{teErrorNoExistKey, teFinishedError}},
        {"missing folder", false, missingFolder, QStringLiteral("123456789"), 600, 0,
         V{teErrorFileNoDownloadPath, teFinishedError}},
        {"relay down, sending", true, source, {}, 600, nothingThere, V{teErrorServer, teFinishedError}, down},
        // (a well-formed key: a mistyped one is told without the relay)
        {"relay down, receiving", false, Inbox, TransferKey::New(), 600, nothingThere,
         V{teErrorServer, teFinishedError}, down},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A port of 0 in a case means the relay's own port. Every case shares the "x" token file.
        TRelaySide side(c.port ? c.port : Port, Token("x"), c.waitSeconds);
        if (c.send)
            side.Backend->Send(c.path);
        else
            side.Backend->Receive(c.key, c.path);
        side.Backend->Start();
        ASSERT_TRUE(side.Log.WaitFinished());
        // Wait lets the backend finish its work before it goes out of scope at the end of the
        // iteration.
        side.Backend->Wait();
        EXPECT_EQ(side.Log.Events(), c.expected);
        EXPECT_EQ(side.Backend->GetEndReason(), c.why);
    }
    EXPECT_TRUE(InboxFiles().isEmpty());
    // Receiving into a missing folder does not create it.
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
    EXPECT_EQ(Relay->OpenOffers(), 0); // the expired offer was given up
}

// A backend using an API key the relay doesn't know ends with teErrorServer. A bare request with
// no API key header at all is answered 401.
TEST_F(RelayTest, WrongApiKeyIsAServerError)
{
    TRelayClientOptions options;
    options.Port = Port;
    TRelayTransferBackend backend(options);
    // Init takes the API key and the token file path, in that order.
    backend.Init(QStringLiteral("another key"), Token("k"));
    TEventLog log;
    log.Attach(backend);
    backend.Receive(TransferKey::New(), Inbox);
    backend.Start();
    ASSERT_TRUE(log.WaitFinished());
    backend.Wait();
    EXPECT_EQ(log.Events(), (V{teErrorServer, teFinishedError}));

    TRawClient raw(Port);
    // Clearing the default headers drops the API key header that the constructor set.
    raw.Http.set_default_headers({});
    const auto r = raw.Http.Get("/ping");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
}

// Offers names that try to climb out of the folder, contain controls or reduce to nothing. Each
// lands under a bare name inside the inbox, and a name already taken gets a numbered variant
// instead of replacing the existing file.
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
        // The size given is the plain byte count; Offer seals the name and that size into the
        // description.
        const TRawOffer offer = raw.Offer(c.offered, quint64(c.bytes.size()));
        ASSERT_EQ(offer.Status, 201);
        auto receiver = Receiver();
        receiver->Backend->Receive(offer.Key, Inbox);
        receiver->Backend->Start();
        // The upload starts only after the receiver has claimed the offer, so the stream has a
        // reader.
        ASSERT_TRUE(receiver->Log.WaitFor(tePreparingUpdatedFileList));
        EXPECT_EQ(raw.Upload(offer.Id, offer.Token, SealFile(*offer.Cipher, c.bytes)), 200);
        ASSERT_TRUE(receiver->Log.WaitFinished());
        EXPECT_EQ(receiver->Log.Events(), (V{tePreparingUpdatedFileList, teTransferring, teFinishedSuccess}));
        EXPECT_EQ(receiver->Backend->GetFilePath(), Inbox + QLatin1Char('/') + c.lands);
        EXPECT_EQ(ReadFile(Inbox + QLatin1Char('/') + c.lands), c.bytes);
    }
    // The second "x.qdi" went to "x (1).qdi", so the first file's content is still intact.
    EXPECT_EQ(ReadFile(Inbox + QStringLiteral("/x.qdi")), QByteArray("first"));
    // Temp is the inbox's parent, where "../../x.qdi" would have climbed; nothing may be written
    // there.
    EXPECT_FALSE(QFileInfo::exists(Temp.path() + QStringLiteral("/x.qdi")));
    EXPECT_EQ(InboxFiles().size(), 4);
}

// BareFileName keeps the last part after either '/' or '\', drops control characters and leading
// dots and spaces, and keeps other letters, such as accented ones. When nothing is left, as for
// "...", "" or "dir/", it falls back to "received file".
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
    // 300 letters plus ".qmb" is too long. The cut name stays within 200 UTF-8 bytes and keeps its
    // extension.
    const QString longName = QString(300, QLatin1Char('n')) + QStringLiteral(".qmb");
    const QString cut = BareFileName(longName);
    EXPECT_LE(cut.toUtf8().size(), 200);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".qmb")));
}

// An offer of 2^60 bytes: the receiver finds too little room before any download starts, fails
// with teErrorFileNoDiskSpace, and creates no file.
TEST_F(RelayTest, TooLittleRoomIsRefusedBeforeAnyByteMoves)
{
    TRawClient raw(Port);
    const TRawOffer offer = raw.Offer(QStringLiteral("huge.s3db"), quint64(1) << 60);
    ASSERT_EQ(offer.Status, 201);
    auto receiver = Receiver();
    receiver->Backend->Receive(offer.Key, Inbox);
    receiver->Backend->Start();
    ASSERT_TRUE(receiver->Log.WaitFinished());
    EXPECT_EQ(receiver->Log.Events(), (V{teErrorFileNoDiskSpace, teFinishedError}));
    // The receiver's refusal reaches the relay, which the sender's token sees as StateFailed.
    EXPECT_EQ(raw.State(offer.Id, offer.Token), P::StateFailed);
    EXPECT_TRUE(InboxFiles().isEmpty());
}

// The sender stops halfway (its upload is held), so a cancel certainly
// falls into the middle of the transfer.
class HeldUpload {
public:
    // The thread PUTs a body of the full sealed length, but the content provider writes only its
    // first half and then blocks until the destructor releases it.
    HeldUpload(quint16 port, const std::string& id, const std::string& token, std::string sealed)
        : FThread([this, port, id, token, sealed = std::move(sealed)] {
            TRawClient raw(port);
            const size_t size = sealed.size();
            const auto r = raw.Http.Put(
                ("/offers/" + id + "/data").c_str(), {{P::TokenHeader, token}}, size,
                [this, size, &sealed](size_t offset, size_t, httplib::DataSink& sink) {
                    // The first half goes in pieces of at most 64 KiB. The min stops the last
                    // piece at size / 2, so the offset never passes the half.
                    if (offset < size / 2) {
                        const size_t n = std::min<size_t>(64 * 1024, size / 2 - offset);
                        return sink.write(sealed.data() + offset, n);
                    }
                    std::unique_lock<std::mutex> lock(FMutex);
                    // Blocks the upload until release. Returning false then ends the request
                    // without its second half.
                    FCv.wait(lock, [this] { return FRelease; });
                    return false;
                },
                "application/octet-stream");
            // Stays -1 until the request returns, and becomes 0 if no answer came.
            Status = r ? r->status : 0;
        })
    {
    }
    // Sets the flag under the lock, wakes the waiting provider, then joins, so the thread has
    // ended before the members it uses are destroyed.
    ~HeldUpload()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FRelease = true;
        }
        FCv.notify_all();
        FThread.join();
    }
    // Atomic because the upload thread writes it while the test thread may read it.
    std::atomic<int> Status{-1};

private:
    std::mutex FMutex;
    std::condition_variable FCv;
    bool FRelease = false;
    std::thread FThread;
};

// Cancels midway from each side in turn while the upload is held at its half. Each time the
// receiver ends with teFinishedCancel, its partial file is removed and the relay reports
// StateCancelled. A backend sender cancelled before any receiver comes is also checked.
TEST_F(RelayTest, ACancelMidwayEndsBothSidesWithCancelAndLeavesNoPartialFile)
{
    const size_t size = 4 * 1024 * 1024;
    for (const bool receiverCancels : {true, false}) {
        SCOPED_TRACE(receiverCancels ? "receiver cancels" : "sender cancels");
        TRawClient raw(Port);
        const TRawOffer offer = raw.Offer(QStringLiteral("archive.qmb"), size);
        // This is the relay id, not the key a user types.
        const std::string& key = offer.Id;
        const std::string& token = offer.Token;
        auto receiver = Receiver();
        receiver->Backend->Receive(offer.Key, Inbox);
        receiver->Backend->Start();
        ASSERT_TRUE(receiver->Log.WaitFor(tePreparingUpdatedFileList));
        {
            // The upload lives only in this block: its destructor releases and joins the thread
            // before the inbox is checked.
            HeldUpload upload(Port, key, token, SealFile(*offer.Cipher, QByteArray(qsizetype(size), 'z')));
            ASSERT_TRUE(receiver->Log.WaitFor(teTransferring));
            // While bytes arrive, the receiver writes to the final path plus PartialSuffix.
            const QString partial = receiver->Backend->GetFilePath() + TRelayTransferBackend::PartialSuffix();
            EXPECT_TRUE(QFileInfo::exists(partial));
            if (receiverCancels)
                receiver->Backend->Cancel(); // returns once its events are in
            else
                EXPECT_EQ(raw.Cancel(key, token), 200);
            ASSERT_TRUE(receiver->Log.WaitFinished());
            receiver->Backend->Wait();
            EXPECT_EQ(receiver->Log.Events(), (V{tePreparingUpdatedFileList, teTransferring, teFinishedCancel}));
            EXPECT_FALSE(QFileInfo::exists(partial));
            // The state is still readable with the sender's token after the cancel.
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
    // Cancelling while waiting for a receiver gives teFinishedCancel without teTransferring.
    sender->Backend->Cancel();
    EXPECT_EQ(sender->Log.Events(), (V{tePreparingUpdatedKey, teFinishedCancel}));
    TRawClient raw(Port);
    // 404 shows the cancel took the offer off the relay as well.
    EXPECT_EQ(raw.Claim(sender->Backend->GetKey()).first, 404); // the key is gone
}

// The receiver claims by hand and reads nothing. The sender streams until the relay stops taking
// bytes, and a cancel from the receiver reaches the sender as teFinishedCancel before the whole
// file has gone.
TEST_F(RelayTest, TheSenderSeesTheReceiversCancelAsCancel)
{
    const QString source = Temp.path() + QStringLiteral("/big.s3db");
    // 64 MiB, so the sender is still sending when the cancel comes.
    const qsizetype size = 64 * 1024 * 1024;
    WriteFile(source, RandomBytes(size));
    auto sender = Sender();
    sender->Backend->Send(source);
    sender->Backend->Start();
    ASSERT_TRUE(sender->Log.WaitFor(tePreparingUpdatedKey));
    // A receiver that takes the key and then reads nothing: the sender's
    // bytes pile up in the relay's buffer and stop.
    TRawClient raw(Port);
    // The relay id derived from the sender's key, used for State and Cancel.
    const std::string key = TTransferCipher(TransferKey::Parse(sender->Backend->GetKey())).RelayId();
    const auto [status, token] = raw.Claim(sender->Backend->GetKey());
    ASSERT_EQ(status, 200);
    ASSERT_TRUE(sender->Log.WaitFor(teTransferring));
    EXPECT_EQ(raw.State(key, token, P::StateClaimed), P::StateStreaming);
    EXPECT_EQ(raw.Cancel(key, token), 200);
    ASSERT_TRUE(sender->Log.WaitFinished());
    EXPECT_EQ(sender->Log.Events(), (V{tePreparingUpdatedKey, teTransferring, teFinishedCancel}));
    // Fewer bytes sent than the file holds shows the cancel arrived mid-stream.
    EXPECT_LT(sender->Backend->GetFileSent(), quint64(size));
}

// However the relay or the other side ends a transfer, the sender's program
// learns why and says it in words (GetEndReason), beside the events.
TEST(RelayEndsTest, TheSenderIsToldWhyTheRelayEndedItsTransfer)
{
    // Not a fixture test, so it keeps its own temporary folder.
    QTemporaryDir temp;
    const QString small = temp.path() + QStringLiteral("/pack.qmf");
    WriteFile(small, "a face pack");
    const QString big = temp.path() + QStringLiteral("/backup.s3db");
    WriteFile(big, RandomBytes(8 * 1024 * 1024));
    // One shared clock starting at 1000 ms. Each relay reads it by reference, and the stale case
    // advances it by hand.
    std::atomic<qint64> now{1000};
    // A relay of its own for each case: small, on a clock of the test's,
    // and counting the program's clients of this computer (127.0.0.1) by
    // one account, the hand-made ones of 127.0.0.2 as others. (Its rule of
    // the least rate is left out: a transfer that stops is what it ends.)
    auto relayOf = [&now](int places) {
        TRelayOptions options;
        options.ApiKey = test::kRelayApiKey;
        options.Clock = [&now] { return now.load(); };
        options.MinBytesPerSecond = 0;
        options.MaxOffers = places;
        // Every loopback connection is counted under account 1000, whatever its ports.
        options.LoopbackAccount = [](quint16, quint16, bool) { return std::optional<std::uint32_t>(1000u); };
        auto relay = std::make_unique<TTransferRelay>(options);
        EXPECT_TRUE(relay->Start(0));
        return relay;
    };
    // Opens an offer from another program through MakeOffer and gives back its HTTP status.
    auto offerOfAnother = [](quint16 port) {
        return MakeOffer(port, TFakeOffer(), "another program", "127.0.0.2", 100, "127.0.0.1").first;
    };
    // No-ops for cases that need nothing before the send or after the key.
    const auto nothingBefore = [](TTransferRelay&, std::vector<std::unique_ptr<TRelaySide>>&) {};
    const auto nothingThen = [](TTransferRelay&, TRelaySide&, TRawClient&) {};
    // A receiver that takes the key, and once the sender's bytes move,
    // cancels for the reason.
    auto receiverCancels = [](const char* reason) {
        // Claims the sender's key by hand, waits until the sender is transferring, then cancels
        // with the given reason, which decides the sender's end reason text.
        return [reason](TTransferRelay&, TRelaySide& sender, TRawClient& raw) {
            const auto [status, token] = raw.Claim(sender.Backend->GetKey());
            ASSERT_EQ(status, 200);
            ASSERT_TRUE(sender.Log.WaitFor(teTransferring));
            const std::string id = TTransferCipher(TransferKey::Parse(sender.Backend->GetKey())).RelayId();
            EXPECT_EQ(raw.Cancel(id, token, reason), 200);
        };
    };

    // Each case makes a relay with its number of places. The before function sets up what is
    // already there; then comes the send and, once the key exists, the then function. The sender's
    // events and end reason are compared last.
    const struct {
        const char* name;
        int places;
        QString file;
        // What the relay holds before the send (other sends of the same
        // installation kept in earlier).
        std::function<void(TTransferRelay&, std::vector<std::unique_ptr<TRelaySide>>& earlier)> before;
        // What happens to the offer once the sender has its key (the relay,
        // the sender and the raw client of the relay's port).
        std::function<void(TTransferRelay&, TRelaySide&, TRawClient&)> then;
        V events;
        QString why;
    } cases[] = {
        {"a fifth send at once", 16, small,
         [&](TTransferRelay& relay, std::vector<std::unique_ptr<TRelaySide>>& earlier) {
             // Four earlier sends from the same token file stay open. The fifth, from that file as
             // well, is refused before any key, so its only event is teFinishedError.
             for (int i = 0; i < 4; ++i) {
                 earlier.push_back(std::make_unique<TRelaySide>(relay.Port(), temp.path() + QStringLiteral("/s.token")));
                 earlier.back()->Backend->Send(small);
                 earlier.back()->Backend->Start();
                 ASSERT_TRUE(earlier.back()->Log.WaitFor(tePreparingUpdatedKey));
             }
         },
         nothingThen, V{teFinishedError},
         QStringLiteral("4 files of this program already wait for their receivers at the relay, as many as it takes "
                        "from one program. Send this one once one of them has been received or cancelled.")},
        {"every place taken, by others no more than this computer", 1, small,
         [&](TTransferRelay& relay, std::vector<std::unique_ptr<TRelaySide>>&) {
             // The one place is taken by another address's offer, and this computer holds none, so
             // the sender is refused with the "full" reason.
             EXPECT_EQ(offerOfAnother(relay.Port()), 201);
         },
         nothingThen, V{teFinishedError},
         QStringLiteral("The relay is full: its places are taken, and this computer's network already holds as many "
                        "of them as the others. Try again in a few minutes.")},
        {"the place given to a newcomer", 2, small, nothingBefore,
         [&](TTransferRelay& relay, TRelaySide&, TRawClient&) {
             // (the program's client holds both places, one of the key's)
             EXPECT_EQ(MakeOffer(relay.Port(), TFakeOffer(), "this program's other", "127.0.0.1").first, 201);
             // Both places are held from this computer, one by the sender's offer. A newcomer from
             // another address then takes the sender's place, and the sender ends with
             // teFinishedError after its key.
             EXPECT_EQ(offerOfAnother(relay.Port()), 201);
         },
         V{tePreparingUpdatedKey, teFinishedError},
         QStringLiteral("The relay gave the file's place to another sender: all its places were taken, and this "
                        "computer's network held more of them than the newcomer's.")},
        {"a receiver that cancels", 16, small, nothingBefore, receiverCancels(P::ReasonCancel),
         V{tePreparingUpdatedKey, teTransferring, teFinishedCancel}, QStringLiteral("The receiver cancelled the transfer.")},
        {"a receiver that refuses the file's kind", 16, small, nothingBefore, receiverCancels(P::ReasonRefused),
         V{tePreparingUpdatedKey, teTransferring, teFinishedCancel},
         QStringLiteral("The receiver refused the file: it expects another kind of file.")},
        {"a receiver that takes the key and never the file, past the relay's minute", 16, big, nothingBefore,
         [&](TTransferRelay& relay, TRelaySide& sender, TRawClient& raw) {
             // Uses the big file, so bytes are still waiting in the relay when the receiver stops
             // reading.
             const auto [status, token] = raw.Claim(sender.Backend->GetKey());
             ASSERT_EQ(status, 200);
             const std::string id = TTransferCipher(TransferKey::Parse(sender.Backend->GetKey())).RelayId();
             // (once the sender's bytes come)
             EXPECT_EQ(raw.State(id, token, P::StateClaimed), P::StateStreaming);
             // A minute passes with nothing taken, once the relay's pipe
             // is full and the sender's bytes stop (bounded, as a guard
             // against a hang).
             const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             while (relay.OpenOffers() > 0 && std::chrono::steady_clock::now() < guard) {
                 // Each step moves the clock past the default StaleMs by one more second and runs
                 // Housekeep. The loop ends when the relay has dropped the offer, or after 60 real
                 // seconds.
                 now += TRelayOptions().StaleMs + 1000;
                 relay.Housekeep();
                 std::this_thread::yield();
             }
         },
         V{tePreparingUpdatedKey, teTransferring, teFinishedError},
         QStringLiteral("The receiver stopped taking the file for a minute, so the relay ended the transfer.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh relay per case, so places and per-program counts don't carry over between cases.
        const std::unique_ptr<TTransferRelay> relay = relayOf(c.places);
        TRawClient raw(relay->Port());
        std::vector<std::unique_ptr<TRelaySide>> earlier;
        c.before(*relay, earlier);
        // An ASSERT inside the before lambda returns only from that lambda; this check stops the
        // case there.
        ASSERT_FALSE(HasFatalFailure());
        // (one installation: the same name file for every send)
        TRelaySide sender(relay->Port(), temp.path() + QStringLiteral("/s.token"));
        sender.Backend->Send(c.file);
        sender.Backend->Start();
        // Cases refused before any key skip the then step.
        if (c.events.front() == tePreparingUpdatedKey) {
            ASSERT_TRUE(sender.Log.WaitFor(tePreparingUpdatedKey));
            c.then(*relay, sender, raw);
        }
        ASSERT_TRUE(sender.Log.WaitFinished());
        sender.Backend->Wait();
        EXPECT_EQ(sender.Log.Events(), c.events);
        EXPECT_EQ(sender.Backend->GetEndReason(), c.why);
        // Earlier sends are cancelled while their relay still runs; the earlier vector is
        // destroyed before the relay because it was declared after it.
        for (auto& e : earlier)
            e->Backend->Cancel();
    }
}

// Only the holder of an offer's token reads or ends it, and only the key's proof claims it. A
// claim works once, each side may only use its own data direction, extra bytes fail the transfer,
// and malformed offers are refused.
TEST_F(RelayTest, OffersBelongToTheirSidesAndAKeyIsReceivedOnce)
{
    TRawClient raw(Port);
    const TRawOffer offer = raw.Offer(QStringLiteral("a.qid"), 3);
    ASSERT_EQ(offer.Status, 201);
    const std::string& key = offer.Id;
    const std::string& senderToken = offer.Token;
    // Without the offer's token nobody learns its state or ends it.
    EXPECT_EQ(raw.State(key, "0123456789abcdef0123456789abcdef"), "status 404");
    EXPECT_EQ(raw.Cancel(key, "0123456789abcdef0123456789abcdef"), 404);
    EXPECT_EQ(raw.State(key, senderToken), P::StateWaiting);
    // Nor does whoever saw the offer's id claim it without the proof.
    EXPECT_EQ(raw.Claim(key, std::string(64, '0')).first, 404);
    // The check sent with the offer is not the proof, so claiming with it fails and the offer
    // stays waiting.
    EXPECT_EQ(raw.Claim(key, offer.Cipher->ClaimCheck()).first, 404);
    EXPECT_EQ(raw.State(key, senderToken), P::StateWaiting);

    // A good claim gives a receiver token that differs from the sender's.
    const auto [firstStatus, receiverToken] = raw.Claim(offer.Key);
    EXPECT_EQ(firstStatus, 200);
    // The same key claimed twice: the second claim gets 404.
    EXPECT_EQ(raw.Claim(offer.Key).first, 404);
    EXPECT_NE(receiverToken, senderToken);
    // The receiver cannot upload, the sender cannot download.
    const auto upload = raw.Http.Put(("/offers/" + key + "/data").c_str(), {{P::TokenHeader, receiverToken}}, "abc",
                                     "application/octet-stream");
    const auto download = raw.Http.Get(("/offers/" + key + "/data").c_str(), {{P::TokenHeader, senderToken}});
    ASSERT_TRUE(upload && download);
    EXPECT_EQ(upload->status, 404);
    EXPECT_EQ(download->status, 404);
    // More bytes than offered fail the transfer.
    EXPECT_EQ(raw.Upload(key, senderToken, std::string(TTransferCipher::SealedSize(3) + 1, 'x')), 409);
    EXPECT_EQ(raw.State(key, senderToken), P::StateFailed);

    // Small requests stay small; an offer says what it must, within bounds;
    // an id is offered once.
    const auto big = raw.Http.Post("/offers", std::string(64 * 1024, ' '), "application/json");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    // A valid body: 64 lowercase characters for the id and the check, a size of 16, and a
    // description of exactly DescriptionBytes in base64. Each row below changes one field of it.
    const QJsonObject good{{QStringLiteral("id"), QString(64, QLatin1Char('a'))},
                           {QStringLiteral("check"), QString(64, QLatin1Char('b'))},
                           {QStringLiteral("size"), QStringLiteral("16")},
                           {QStringLiteral("description"),
                            QString::fromLatin1(QByteArray(int(TTransferCipher::DescriptionBytes), 'd').toBase64())}};
    const struct {
        const char* field;
        QString value;
        int status;
    } offers[] = {
        {"size", QStringLiteral("16"), 201},
        {"size", QStringLiteral("16"), 409}, // the same id again
        {"id", QString(63, QLatin1Char('a')), 400},
        {"id", QString(64, QLatin1Char('A')), 400},
        {"check", QStringLiteral("x"), 400},
        {"size", QStringLiteral("15"), 400}, // less than one tag
        {"size", QString::number(quint64(1) << 63), 400},
        {"size", QStringLiteral("-1"), 400},
        {"description", QStringLiteral("not base64!"), 400},
        {"description", QString::fromLatin1(QByteArray(100, 'd').toBase64()), 400},
    };
    // The first two rows keep the good id, so the second row repeats it and gets 409. From row 2
    // on, each row gets an id of its own so only the tested field is wrong.
    for (size_t i = 0; i < std::size(offers); ++i) {
        const auto& o = offers[i];
        QJsonObject body = good;
        // For example, i = 2 gives 63 'c' followed by "2", and i = 10 gives 63 'c' followed by
        // "a", all lowercase hex.
        if (i >= 2) // an id of its own
            body[QStringLiteral("id")] = QString::number(i, 16).rightJustified(64, QLatin1Char('c'));
        body[QLatin1String(o.field)] = o.value;
        const auto r = raw.Http.Post("/offers", QJsonDocument(body).toJson().toStdString(), "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, o.status) << o.field << " " << o.value.toStdString();
    }
}

// With two offers allowed per client name and eight per address, one client is refused its third.
// When the address is full, a newcomer takes a place from a client holding two, and no longer once
// every client holds one.
TEST_F(RelayTest, OneClientHoldsALimitedNumberOfOpenOffers)
{
    TRelayOptions options;
    options.ApiKey = test::kRelayApiKey;
    options.MaxOffersPerClient = 2;
    options.MaxOffersPerAddress = 8;
    TTransferRelay relay(options);
    ASSERT_TRUE(relay.Start(0));
    TRawClient raw(relay.Port());
    raw.Http.set_default_headers({{P::ApiKeyHeader, test::kRelayApiKey.toStdString()}, {P::ClientHeader, "one client"}});
    EXPECT_EQ(raw.Offer(QStringLiteral("1"), 1).Status, 201);
    EXPECT_EQ(raw.Offer(QStringLiteral("2"), 1).Status, 201);
    // The third offer under the name "one client" exceeds MaxOffersPerClient = 2.
    EXPECT_EQ(raw.Offer(QStringLiteral("3"), 1).Status, 429);
    raw.Http.set_default_headers({{P::ApiKeyHeader, test::kRelayApiKey.toStdString()}, {P::ClientHeader, "another"}});
    EXPECT_EQ(raw.Offer(QStringLiteral("4"), 1).Status, 201);
    // A client that names itself anew each time is held by its address's
    // share.
    for (int i = 0; i < 5; ++i) {
        raw.Http.set_default_headers(
            {{P::ApiKeyHeader, test::kRelayApiKey.toStdString()}, {P::ClientHeader, "client " + std::to_string(i)}});
        // Five offers under new names: 2 + 1 + 5 = 8, which is MaxOffersPerAddress.
        EXPECT_EQ(raw.Offer(QStringLiteral("5"), 1).Status, 201);
    }
    EXPECT_EQ(relay.OpenOffers(), 8);
    // The address's share is full: a newcomer takes a place from the one
    // client that holds two; one more finds every client holding one.
    raw.Http.set_default_headers({{P::ApiKeyHeader, test::kRelayApiKey.toStdString()}, {P::ClientHeader, "the ninth"}});
    // The address is full, yet the newcomer gets 201: a place is taken from "one client", so the
    // count stays at 8.
    EXPECT_EQ(raw.Offer(QStringLiteral("9"), 1).Status, 201);
    raw.Http.set_default_headers({{P::ApiKeyHeader, test::kRelayApiKey.toStdString()}, {P::ClientHeader, "the tenth"}});
    // Every holder now has one offer, so there is no place to take and the answer is 429.
    EXPECT_EQ(raw.Offer(QStringLiteral("a"), 1).Status, 429);
    EXPECT_EQ(relay.OpenOffers(), 8);
}

// The relay counts idle time from its start, treats an open offer as activity, gives up a sender
// that stops asking, and forgets ended offers after a while. Once idle, RunUntilIdle returns and
// frees the port.
TEST(TransferRelayLifeTest, EndsAfterTheIdleTimeAndGivesUpVanishedSenders)
{
    std::atomic<qint64> now{1000};
    TRelayOptions options;
    options.ApiKey = test::kRelayApiKey;
    options.IdleEndMs = 600000;
    options.StaleMs = 60000;
    options.Clock = [&now] { return now.load(); };
    TTransferRelay relay(options);
    ASSERT_TRUE(relay.Start(0));
    EXPECT_FALSE(relay.IdleExpired());
    // 599999 ms is not idle yet; one more millisecond reaches IdleEndMs and is.
    now += 599999;
    EXPECT_FALSE(relay.IdleExpired());
    now += 1;
    EXPECT_TRUE(relay.IdleExpired());

    // An open offer keeps the relay; a sender that stops asking is given up.
    TRawClient raw(relay.Port());
    const TRawOffer offer = raw.Offer(QStringLiteral("x.qmb"), 1);
    const std::string& key = offer.Id;
    const std::string& token = offer.Token;
    ASSERT_EQ(offer.Status, 201);
    // An open offer keeps the relay from being idle.
    EXPECT_FALSE(relay.IdleExpired());
    // 700000 ms without the sender asking passes StaleMs = 60000. Yet only Housekeep gives the
    // offer up, and after that its state still answers StateExpired.
    now += 700000;
    EXPECT_FALSE(relay.IdleExpired());
    relay.Housekeep();
    EXPECT_EQ(relay.OpenOffers(), 0);
    EXPECT_EQ(raw.State(key, token), P::StateExpired);
    // Giving up the offer is fresh activity, so the idle time starts again; another 600000 ms make
    // it expire.
    EXPECT_FALSE(relay.IdleExpired());
    now += 600000;
    EXPECT_TRUE(relay.IdleExpired());
    relay.Housekeep(); // long ended: forgotten
    EXPECT_EQ(raw.State(key, token), "status 404");

    // RunUntilIdle returns at once when idle, and the port is free again.
    const quint16 port = relay.Port();
    // Already idle, so it returns at once.
    relay.RunUntilIdle();
    EXPECT_FALSE(relay.IsRunning());
    TRelayOptions again;
    again.ApiKey = test::kRelayApiKey;
    TTransferRelay second(again);
    // The freed port can be bound again, and a second relay on the same port is refused.
    EXPECT_TRUE(second.Start(port));
    TTransferRelay third(again);
    EXPECT_FALSE(third.Start(port)); // taken
}

// Tampered streams, a stream cut short, or a description made under another key: the receiver
// always fails with teErrorServer and never leaves a file.
TEST_F(RelayTest, ChangedCutOrReorderedBytesNeverBecomeAFile)
{
    // Two full chunks plus 100 bytes make three chunks, the last of them holding 100 plain bytes.
    const QByteArray plain = RandomBytes(2 * qsizetype(TTransferCipher::ChunkBytes) + 100); // three chunks
    const size_t sealedChunk = TTransferCipher::SealedChunkBytes;
    // wClaim: failure found when claiming, before any stream. wStream: found while the bytes are
    // read.
    enum TWhere { wClaim, wStream };
    const struct {
        const char* name;
        TWhere where;                                              // where it is found out
        std::function<std::string(TTransferCipher&)> stream;       // what the relay hands on
        quint64 sealedSize = 0;                                    // 0: as it should be
        bool foreignDescription = false;
    } cases[] = {
        {"a byte changed", wStream,
         [&](TTransferCipher& c) {
             std::string s = SealFile(c, plain);
             // Flips bit 0x20 of the byte at offset 10 of the second sealed chunk.
             s[sealedChunk + 10] = char(s[sealedChunk + 10] ^ 0x20);
             return s;
         }},
        {"two chunks swapped", wStream,
         [&](TTransferCipher& c) {
             const std::string s = SealFile(c, plain);
             // The first two sealed chunks are swapped; the third stays in place.
             return s.substr(sealedChunk, sealedChunk) + s.substr(0, sealedChunk) + s.substr(2 * sealedChunk);
         }},
        {"the last chunk not marked last", wStream,
         [&](TTransferCipher& c) {
             // Seals the first two chunks as a two-chunk file, then seals the third at index 2
             // with the last flag false.
             std::string s = SealFile(c, plain.left(2 * qsizetype(TTransferCipher::ChunkBytes)));
             std::vector<char> last(100 + TTransferCipher::TagBytes);
             c.SealChunk(2, false, plain.constData() + 2 * TTransferCipher::ChunkBytes, 100, last.data());
             return s.substr(0, 2 * sealedChunk) + std::string(last.data(), last.size());
         }},
        {"cut after a chunk", wClaim, [&](TTransferCipher& c) { return SealFile(c, plain).substr(0, 2 * sealedChunk); },
         2 * sealedChunk},
        {"a description of another key", wClaim, [&](TTransferCipher& c) { return SealFile(c, plain); }, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRawClient raw(Port);
        // An unrelated key, used only for a foreign description.
        TTransferCipher stranger(TransferKey::New());
        const TRawOffer offer = raw.Offer(QStringLiteral("faces.qmf"), quint64(plain.size()), c.sealedSize,
                                          c.foreignDescription ? stranger.SealDescription(QStringLiteral("x.qmf"), 1)
                                                               : QByteArray());
        ASSERT_EQ(offer.Status, 201);
        const std::string stream = c.stream(*offer.Cipher);
        auto receiver = Receiver();
        receiver->Backend->Receive(offer.Key, Inbox);
        receiver->Backend->Start();
        if (c.where == wStream) {
            ASSERT_TRUE(receiver->Log.WaitFor(tePreparingUpdatedFileList));
            // The upload's status is not checked; the request ends when the receiver stops
            // reading.
            raw.Upload(offer.Id, offer.Token, stream); // ends when the receiver gives up
        }
        ASSERT_TRUE(receiver->Log.WaitFinished());
        receiver->Backend->Wait();
        const V expected = c.where == wClaim
            ? V{teErrorServer, teFinishedError}
            : V{tePreparingUpdatedFileList, teTransferring, teErrorServer, teFinishedError};
        EXPECT_EQ(receiver->Log.Events(), expected);
        // (bytes refused after the relay handed them all on leave it
        // thinking them delivered)
        if (c.where == wClaim) {
            EXPECT_EQ(raw.State(offer.Id, offer.Token), P::StateFailed);
        }
        // No final or partial file may remain, whatever stage the failure came at.
        EXPECT_TRUE(InboxFiles().isEmpty()) << InboxFiles().join(QLatin1Char(',')).toStdString();
    }
}

// A key already received, a key past its lifetime and a key never offered all end in
// teErrorNoExistKey, and only the file received once stays in the inbox.
TEST(TransferRelayKeysTest, WrongExpiredAndUsedKeysGetNothing)
{
    std::atomic<qint64> now{1000};
    TRelayOptions options;
    options.ApiKey = test::kRelayApiKey;
    options.KeyLifetimeMs = 600000;
    options.StaleMs = 24 * 3600 * 1000LL; // no sender is given up for silence here
    options.Clock = [&now] { return now.load(); };
    TTransferRelay relay(options);
    ASSERT_TRUE(relay.Start(0));
    QTemporaryDir temp;
    const QString inbox = temp.path();
    TRawClient raw(relay.Port());
    // Receives one key into the inbox with a fresh backend and gives back the events logged.
    auto receive = [&](const QString& key) {
        TRelaySide side(relay.Port(), temp.path() + QStringLiteral("/r.token"), 600);
        side.Backend->Receive(key, inbox);
        side.Backend->Start();
        EXPECT_TRUE(side.Log.WaitFinished());
        side.Backend->Wait();
        return side.Log.Events();
    };

    // Used: received once, then nothing more.
    const TRawOffer used = raw.Offer(QStringLiteral("used.qmf"), 5);
    {
        TRelaySide side(relay.Port(), temp.path() + QStringLiteral("/r.token"), 600);
        side.Backend->Receive(used.Key, inbox);
        side.Backend->Start();
        ASSERT_TRUE(side.Log.WaitFor(tePreparingUpdatedFileList));
        EXPECT_EQ(raw.Upload(used.Id, used.Token, SealFile(*used.Cipher, "hello")), 200);
        ASSERT_TRUE(side.Log.WaitFinished());
        EXPECT_EQ(side.Log.Events(), (V{tePreparingUpdatedFileList, teTransferring, teFinishedSuccess}));
    }
    // Expired: nobody claimed it within its lifetime, however long its
    // sender waits; a minute less and it would still have been there.
    const TRawOffer expired = raw.Offer(QStringLiteral("expired.qmf"), 5);
    const TRawOffer justInTime = raw.Offer(QStringLiteral("in time.qmf"), 5);
    // 599999 ms after the offers, still inside the 600000 ms lifetime, so the claim succeeds. One
    // more millisecond makes the unclaimed offer expired.
    now += 599999;
    EXPECT_EQ(raw.Claim(justInTime.Key).first, 200);
    now += 1;
    EXPECT_EQ(raw.State(expired.Id, expired.Token, P::StateWaiting), P::StateExpired);

    const struct {
        const char* name;
        QString key;
    } cases[] = {
        {"used", TransferKey::Grouped(used.Key)},
        {"expired", expired.Key},
        {"never offered", TransferKey::New()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(receive(c.key), (V{teErrorNoExistKey, teFinishedError}));
    }
    // Only the file received once exists; the refused keys leave nothing matching "*.qmf*".
    EXPECT_EQ(QDir(inbox).entryList({QStringLiteral("*.qmf*")}, QDir::Files), QStringList{QStringLiteral("used.qmf")});
    EXPECT_EQ(raw.State(expired.Id, expired.Token), P::StateExpired);
}

// Three hundred unknown keys and twenty wrong proofs from the same address all get 404. The key's
// holder is still able to claim and receive the file afterwards.
TEST(TransferRelayKeysTest, WrongKeysNeverLockOutTheKeysHolder)
{
    TRelayOptions options;
    options.ApiKey = test::kRelayApiKey;
    TTransferRelay relay(options);
    ASSERT_TRUE(relay.Start(0));
    TRawClient raw(relay.Port());
    const TRawOffer offer = raw.Offer(QStringLiteral("a.qmf"), 5);
    ASSERT_EQ(offer.Status, 201);

    // Guesses from the receiver's own address, wrong ids and a wrong proof
    // of the right id: each is told 404, and none counts against the key's
    // holder.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(raw.Claim(TransferKey::New()).first, 404) << i;
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(raw.Claim(offer.Id, std::string(64, char('0' + i % 10))).first, 404);
    // After all the failed guesses the offer is still waiting.
    EXPECT_EQ(raw.State(offer.Id, offer.Token), P::StateWaiting);
    QTemporaryDir temp;
    TRelaySide side(relay.Port(), temp.path() + QStringLiteral("/r.token"), 600);
    side.Backend->Receive(offer.Key, temp.path());
    side.Backend->Start();
    ASSERT_TRUE(side.Log.WaitFor(tePreparingUpdatedFileList));
    EXPECT_EQ(raw.Upload(offer.Id, offer.Token, SealFile(*offer.Cipher, "hello")), 200);
    ASSERT_TRUE(side.Log.WaitFinished());
    EXPECT_EQ(side.Log.Events(), (V{tePreparingUpdatedFileList, teTransferring, teFinishedSuccess}));
    EXPECT_EQ(ReadFile(temp.path() + QStringLiteral("/a.qmf")), QByteArray("hello"));
}

// An address maps to groups from widest to narrowest. IPv4 goes through /8, /16 and /24,
// IPv4-mapped IPv6 counts as IPv4, IPv6 goes through /32, /48, /56 and /64, and a given link adds
// a "link" group just before the address. Any loopback form becomes "this computer" plus
// "loopback", or the account when one is known. Text that isn't an address is its own single
// group.
TEST(TransferRelayKeysTest, OffersCountByAddressWithinItsNetworksAndLoopbackAsOnePerAccount)
{
    using G = std::vector<std::string>;
    const struct {
        const char* address;
        std::optional<std::uint32_t> account;
        const char* link;
        G groups;
    } cases[] = {
        {"192.168.1.20", std::nullopt, "", {"ipv4", "192.0.0.0/8", "192.168.0.0/16", "192.168.1.0/24", "192.168.1.20"}},
        {"::ffff:192.168.1.20", std::nullopt, "", {"ipv4", "192.0.0.0/8", "192.168.0.0/16", "192.168.1.0/24", "192.168.1.20"}},
        {"10.66.0.7", std::nullopt, "02:00:00:00:00:0a",
         {"ipv4", "10.0.0.0/8", "10.66.0.0/16", "10.66.0.0/24", "link 02:00:00:00:00:0a", "10.66.0.7"}},
        // every IPv6 address counts alone within its networks: a global
        // one, a unique local and a link-local one alike
        {"2001:db8:1:2:3:4:5:6", std::nullopt, "",
         {"ipv6", "2001:db8::/32", "2001:db8:1::/48", "2001:db8:1::/56", "2001:db8:1:2::/64", "2001:db8:1:2:3:4:5:6"}},
        {"2001:db8:1:2ff:ffff::1", std::nullopt, "",
         {"ipv6", "2001:db8::/32", "2001:db8:1::/48", "2001:db8:1:200::/56", "2001:db8:1:2ff::/64", "2001:db8:1:2ff:ffff::1"}},
        {"fd00:10::5", std::nullopt, "", {"ipv6", "fd00:10::/32", "fd00:10::/48", "fd00:10::/56", "fd00:10::/64", "fd00:10::5"}},
        {"fe80::1:2", std::nullopt, "02:00:00:00:00:0b",
         {"ipv6", "fe80::/32", "fe80::/48", "fe80::/56", "fe80::/64", "link 02:00:00:00:00:0b", "fe80::1:2"}},
        // this computer, whatever loopback address: one, or one per account
        {"127.0.0.1", std::nullopt, "", {"this computer", "loopback"}},
        {"127.0.0.4", std::nullopt, "", {"this computer", "loopback"}},
        {"::1", std::nullopt, "", {"this computer", "loopback"}},
        {"::ffff:127.0.0.1", std::nullopt, "", {"this computer", "loopback"}},
        {"127.0.0.1", 1000u, "", {"this computer", "account 1000"}},
        {"::1", 0u, "", {"this computer", "account 0"}},
        {"not an address", std::nullopt, "", {"not an address"}},
    };
    // Only the Groups member of the result is compared.
    for (const auto& c : cases)
        EXPECT_EQ(GroupsOfAddress(c.address, c.account, c.link).Groups, c.groups) << c.address;
}

TEST(RelayTransferBackendTest, TheRelaysAddressIsAHostOrAnAddressAndNothingElse)
{
    const struct {
        const char* host;
        quint16 port;
        const char* url;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", 19461, "http://127.0.0.1:19461", true},
        {" 192.168.1.5 ", 19461, "http://192.168.1.5:19461", false},
        {"relay.office.lan", 8080, "http://relay.office.lan:8080", false},
        {"localhost", 1, "http://localhost:1", true},
        {"::1", 19461, "http://[::1]:19461", true},
        {"[fd00::5]", 19461, "http://[fd00::5]:19461", false},
        {"user@relay", 19461, "", false},
        {"relay/path", 19461, "", false},
        {"relay:80#x", 19461, "", false},
        {"", 19461, "", false},
        {"relay", 0, "", false},
        {"127.relay.example", 19461, "http://127.relay.example:19461", false},
        {"127.0.0.9", 19461, "http://127.0.0.9:19461", true},
        {"LOCALHOST", 19461, "http://LOCALHOST:19461", true},
        // every form of this computer's address that the network client
        // reads as one
        {"127.1", 19461, "http://127.0.0.1:19461", true},
        {"127.0.1", 19461, "http://127.0.0.1:19461", true},
        {"2130706433", 19461, "http://127.0.0.1:19461", true},
        {"0x7f000001", 19461, "http://127.0.0.1:19461", true},
        {"0177.0.0.1", 19461, "http://127.0.0.1:19461", true},
        {"0x7f.1", 19461, "http://127.0.0.1:19461", true},
        {"[::1]", 19461, "http://[::1]:19461", true},
        {"::ffff:127.0.0.1", 19461, "http://[::ffff:127.0.0.1]:19461", true},
        {"2130706434", 19461, "http://127.0.0.2:19461", true},
        // a link-local relay, with the interface it is reached on
        {"fe80::1%eth0", 19461, "http://[fe80::1%25eth0]:19461", false},
        {"10.1", 19461, "http://10.0.0.1:19461", false},
    };
    // Each host is checked for both its URL and whether it counts as loopback. Any 127.x form or
    // "localhost" counts, in any case of letters, while a name that only starts with "127." does
    // not.
    for (const auto& c : cases) {
        EXPECT_EQ(TRelayTransferBackend::BaseUrl(QString::fromLatin1(c.host), c.port), c.url) << c.host;
        EXPECT_EQ(TRelayTransferBackend::IsLoopbackHost(QString::fromLatin1(c.host)), c.loopback) << c.host;
    }
}
