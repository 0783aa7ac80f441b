#pragma once
// What the relay's tests say to it by hand, over their own sockets: a
// connection from a source address of choice, requests as text, the parts
// of a reply, offers with values the relay cannot tell from real ones, and
// a real pair of the program's clients that sends a file through it.

#include "TransferTestSupport.h"
#include "platform/transfer/RelayProtocol.h"
#include "platform/transfer/RelayTransferBackend.h"
#include "platform/transfer/TransferCipher.h"
#include "platform/transfer/TransferRelay.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace qm::test {

// A connection to the relay made by hand, from a source address of choice
// (IPv4 or IPv6) to the relay's port at `to` (the loopback address of the
// source's family when none). Reads wait at most 60 s (a guard against a
// hang, never a timing).
class TLine {
public:
    explicit TLine(quint16 port, const char* from = "127.0.0.1", const char* to = nullptr)
    {
        sockaddr_storage local{}, relay{};
        socklen_t length = 0;
        auto* l4 = reinterpret_cast<sockaddr_in*>(&local);
        auto* l6 = reinterpret_cast<sockaddr_in6*>(&local);
        auto* r4 = reinterpret_cast<sockaddr_in*>(&relay);
        auto* r6 = reinterpret_cast<sockaddr_in6*>(&relay);
        if (::inet_pton(AF_INET, from, &l4->sin_addr) == 1) {
            l4->sin_family = r4->sin_family = AF_INET;
            r4->sin_port = htons(port);
            ::inet_pton(AF_INET, to ? to : "127.0.0.1", &r4->sin_addr);
            length = sizeof(sockaddr_in);
        } else if (::inet_pton(AF_INET6, from, &l6->sin6_addr) == 1) {
            l6->sin6_family = r6->sin6_family = AF_INET6;
            r6->sin6_port = htons(port);
            ::inet_pton(AF_INET6, to ? to : "::1", &r6->sin6_addr);
            length = sizeof(sockaddr_in6);
        } else {
            return;
        }
        FFd = ::socket(local.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval guard{60, 0};
        ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof(guard));
        FConnected = ::bind(FFd, reinterpret_cast<sockaddr*>(&local), length) == 0
            && ::connect(FFd, reinterpret_cast<sockaddr*>(&relay), length) == 0;
    }
    ~TLine()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TLine(const TLine&) = delete;
    TLine& operator=(const TLine&) = delete;

    bool Connected() const { return FConnected; }
    quint16 LocalPort() const
    {
        sockaddr_storage a{};
        socklen_t length = sizeof(a);
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &length);
        return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    }
    bool Send(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(FFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }
    // Closes this side for writing (the client has said all it will say);
    // the relay's side stays open for reading.
    bool ShutWriting() { return ::shutdown(FFd, SHUT_WR) == 0; }
    // Closes the connection with a reset, as a client that vanishes does.
    void Reset()
    {
        linger hard{1, 0};
        ::setsockopt(FFd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        ::close(FFd);
        FFd = -1;
    }
    // Everything the relay sends until it closes the connection.
    std::string ReadToEnd()
    {
        std::string out;
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::recv(FFd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return out;
            out.append(buffer, size_t(n));
        }
    }
    // Whether the relay has closed its side (read without waiting; bytes
    // it sent before are left unread).
    bool ClosedByRelay()
    {
        char c;
        const ssize_t n = ::recv(FFd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

private:
    int FFd = -1;
    bool FConnected = false;
};

// Waits until the relay holds that many state requests: what was sent to
// it has been read (bounded, as a guard against a hang).
inline bool HoldsRequests(const TTransferRelay& relay, int count)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (relay.HeldRequests() < count) {
        if (std::chrono::steady_clock::now() > guard)
            return false;
        std::this_thread::yield();
    }
    return true;
}

inline std::string RequestText(const std::string& method, const std::string& target, const std::string& body = {},
                               const std::string& headers = {})
{
    return method + " " + target + " HTTP/1.1\r\nHost: relay\r\n" + RelayProtocol::ApiKeyHeader + ": "
        + kRelayApiKey.toStdString() + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n"
        + body;
}

inline std::string TokenHeader(const std::string& token)
{
    return std::string(RelayProtocol::TokenHeader) + ": " + token + "\r\n";
}

inline int StatusOf(const std::string& reply)
{
    if (reply.compare(0, 9, "HTTP/1.1 ") != 0 || reply.size() < 12)
        return 0;
    return std::atoi(reply.substr(9, 3).c_str());
}

inline std::string BodyOf(const std::string& reply)
{
    const size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

inline std::string JsonText(const std::string& body, const char* name)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body))
        .object()
        .value(QLatin1String(name))
        .toString()
        .toStdString();
}

// One whole request on a connection of its own; the relay's reply.
inline std::string Exchange(quint16 port, const std::string& request, const char* from = "127.0.0.1",
                            const char* to = nullptr)
{
    TLine line(port, from, to);
    if (!line.Connected() || !line.Send(request))
        return {};
    return line.ReadToEnd();
}

inline std::string RandomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return raw.toHex().toStdString();
}

// An offer's body as a client makes it, with values the relay cannot tell
// from real ones (it never opens the description).
struct TFakeOffer {
    std::string Id = RandomHex(32);
    std::string Proof = RandomHex(32);
    std::string Body(quint64 sealedSize) const
    {
        const QJsonObject o{
            {QStringLiteral("id"), QString::fromStdString(Id)},
            {QStringLiteral("check"),
             QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(Proof), QCryptographicHash::Sha256)
                                     .toHex())},
            {QStringLiteral("size"), QString::number(sealedSize)},
            {QStringLiteral("description"),
             QString::fromLatin1(QByteArray(int(TTransferCipher::DescriptionBytes), 'd').toBase64())}};
        return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
    }
    std::string ClaimBody() const { return "{\"proof\":\"" + Proof + "\"}"; }
};

// Makes an offer by hand; its status and sender's token.
inline std::pair<int, std::string> MakeOffer(quint16 port, const TFakeOffer& offer, const std::string& client,
                                             const char* from = "127.0.0.1", quint64 sealedSize = 100,
                                             const char* to = nullptr)
{
    const std::string reply = Exchange(
        port,
        RequestText("POST", "/offers", offer.Body(sealedSize), std::string(RelayProtocol::ClientHeader) + ": " + client + "\r\n"),
        from, to);
    return {StatusOf(reply), JsonText(BodyOf(reply), "token")};
}

// A real pair: the program's client sends a file and receives it through
// the relay at the host. Success when both sides end well and the file
// arrives whole.
inline ::testing::AssertionResult PairSends(quint16 port, const QString& folder,
                                            const QString& host = QStringLiteral("127.0.0.1"))
{
    const QString source = folder + QStringLiteral("/pair.qmf");
    const QByteArray data = QByteArray(300 * 1024, 'p') + QByteArray::fromStdString(RandomHex(16));
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return ::testing::AssertionFailure() << "cannot write the file to send";
    }
    const QString inbox = folder + QStringLiteral("/inbox");
    QDir(inbox).removeRecursively();
    QDir().mkpath(inbox);
    TRelayClientOptions options;
    options.Host = host;
    options.Port = port;
    TRelayTransferBackend sender(options), receiver(options);
    sender.Init(kRelayApiKey, folder + QStringLiteral("/s.token"));
    receiver.Init(kRelayApiKey, folder + QStringLiteral("/r.token"));
    TEventLog sent, received;
    sent.Attach(sender);
    received.Attach(receiver);
    sender.Send(source);
    sender.Start();
    if (!sent.WaitFor(tePreparingUpdatedKey) || sender.GetKey().isEmpty()) {
        sender.Cancel();
        return ::testing::AssertionFailure() << "no key; the sender's events: " << ::testing::PrintToString(sent.Events());
    }
    receiver.Receive(sender.GetKey(), inbox);
    receiver.Start();
    const bool ended = received.WaitFinished() && sent.WaitFinished();
    receiver.Wait();
    sender.Wait();
    if (!ended || sent.Events().back() != teFinishedSuccess || received.Events().back() != teFinishedSuccess)
        return ::testing::AssertionFailure() << "sender " << ::testing::PrintToString(sent.Events()) << ", receiver "
                                             << ::testing::PrintToString(received.Events());
    QFile got(inbox + QStringLiteral("/pair.qmf"));
    if (!got.open(QIODevice::ReadOnly) || got.readAll() != data)
        return ::testing::AssertionFailure() << "the file did not arrive whole";
    return ::testing::AssertionSuccess();
}

} // namespace qm::test
