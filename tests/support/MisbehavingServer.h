#pragma once
#include <QByteArray>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm::test {

// A TCP server on 127.0.0.1 (a port of the system's choosing) that answers
// the way a broken or hostile peer does. For each connection a chooser
// decides, from the request head (the bytes up to the first empty line; empty
// when the server speaks first, as an SMTP server does), what happens:
//   bAnswer  the reply is sent at once and the connection closed;
//   bSilent  the connection stays open and nothing is ever sent;
//   bTrickle the reply is sent one byte per second (or BytesPerSecond);
//   bReset   the connection is reset (RST) at once.
// Connections are served on the server's own thread; destroying it closes
// them all.
class TMisbehavingServer {
public:
    enum TBehaviour { bAnswer, bSilent, bTrickle, bReset };
    struct TReply {
        TBehaviour Behaviour = bSilent;
        QByteArray Bytes; // for bAnswer and bTrickle
        int BytesPerSecond = 1; // bTrickle
    };
    using TChooser = std::function<TReply(const QByteArray& head)>;

    // readRequestFirst: wait for the request head before choosing (HTTP);
    // false: choose at the connection (a server that greets first).
    TMisbehavingServer(TChooser chooser, bool readRequestFirst = true);
    // One behaviour for every connection.
    explicit TMisbehavingServer(TBehaviour behaviour, const QByteArray& bytes = {}, bool readRequestFirst = true);
    ~TMisbehavingServer();
    TMisbehavingServer(const TMisbehavingServer&) = delete;
    TMisbehavingServer& operator=(const TMisbehavingServer&) = delete;

    int Port() const { return FPort; }
    bool IsRunning() const { return FListen >= 0; }
    int Connections() const { return FConnections.load(); }
    // Connections the client has closed (not seen on answered ones).
    int ClosedByClient() const { return FClosed.load(); }

    // A whole HTTP/1.1 answer with this status and body.
    static QByteArray HttpAnswer(int status, const QByteArray& body, const QByteArray& extraHeaders = {});

private:
    void Serve();

    TChooser FChooser;
    bool FReadFirst = true;
    int FListen = -1;
    int FPort = 0;
    int FWake[2] = {-1, -1};
    std::atomic<int> FConnections{0};
    std::atomic<int> FClosed{0};
    std::thread FThread;
};

} // namespace qm::test
