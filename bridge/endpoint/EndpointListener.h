#pragma once
#include "bridge/endpoint/RequestFraming.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm {

// How long and how much the endpoint's listener lets a client take.
struct TListenerLimits {
    int HeadMs = 2000;        // from the connection's acceptance to the end of its head
    int BodyMs = 5000;        // from the end of the head to the end of the body
    int WriteMs = 5000;       // to write one reply
    int StopWaitMs = 50000;   // how long switching off waits for requests being served
    int Workers = 4;          // threads that serve whole requests
    int MaxConnections = 256; // connections being read at once; the oldest gives way
    std::size_t MaxHeadBytes = 16 * 1024;
    std::size_t MaxHeadLineBytes = 8 * 1024; // one line of the head, its CRLF included (TRequestFramer)
    std::size_t MaxBodyBytes = std::size_t(1) << 20;
};

// The client end of a connection, as the kernel reports it.
struct TPeer {
    bool IPv6 = false;
    std::string Address; // "127.0.0.1", "::1"
    std::uint16_t Port = 0;
};

// One request read whole, served on a worker thread. What the server
// writes is kept and sent when the worker is done (Flush), in one go.
class TEndpointConnection {
public:
    const std::string& Request() const { return FRequest; }
    // The values of a header of the request as the client sent them
    // (TRequestFramer::HeaderValues), for the gate.
    const std::vector<std::string>& Hosts() const { return FHosts; }
    const std::vector<std::string>& Origins() const { return FOrigins; }
    const TPeer& Peer() const { return FPeer; }
    const TPeer& Local() const { return FLocal; }
    void Write(const char* data, std::size_t size) { FReply.append(data, size); }

private:
    friend class TEndpointListener;
    int FFd = -1;
    std::string FRequest;
    std::vector<std::string> FHosts;
    std::vector<std::string> FOrigins;
    TPeer FPeer;
    TPeer FLocal;
    std::string FReply;
};

// The endpoint's sockets: it listens on 127.0.0.1 and [::1] (where the
// machine has IPv6) on one port, reads requests on one thread of its own
// and has whole requests served by a few worker threads.
//
// - Both listening sockets set SO_REUSEADDR (a restart binds while old
//   connections linger) and never SO_REUSEPORT, so no other program, of
//   this account or another, can listen on the port beside us; the [::1]
//   socket is IPv6 only. A port that is taken on either address makes Bind
//   fail.
// - Each accepted connection is checked with the peer check before a byte
//   of it is read; one it refuses is closed at once and never takes the
//   place of a connection being read: not when MaxConnections are being
//   read, nor when the process is out of descriptors (a spare one, held
//   for this, takes the connection for its check). Connections are taken
//   a few at a time between rounds of reading, so a flood of them never
//   holds up the requests being read.
// - Connections are read without blocking, all on the listener's thread,
//   with TRequestFramer: the head must be whole within HeadMs of the
//   acceptance and the body within BodyMs after the head, or the connection
//   is closed; a refused request gets its short reply and is closed. So a
//   slow client costs a socket, never a worker: workers only serve
//   requests that have been read whole. With MaxConnections being read,
//   the oldest is closed for a new one that passed the peer check.
// - Stop closes the listening sockets and every connection being read at
//   once, drops whole requests not yet taken by a worker, cuts replies
//   still being written, and waits at most StopWaitMs for the requests
//   being served; workers still busy then are left to finish on their own
//   (logged). A slow client never delays it.
//
// The clock (monotonic milliseconds) decides the read and write limits; a
// test moves its own clock and calls Wake so that the listener looks at
// its connections again.
class TEndpointListener {
public:
    using TClock = std::function<qint64()>;
    using TPeerCheck = std::function<bool(const TPeer&)>;
    using TServe = std::function<void(TEndpointConnection&)>;

    explicit TEndpointListener(TListenerLimits limits, TClock clock = {});
    ~TEndpointListener();
    TEndpointListener(const TEndpointListener&) = delete;
    TEndpointListener& operator=(const TEndpointListener&) = delete;

    // Binds 127.0.0.1 and [::1] to the port (0: a free port, the same on
    // both). False with the reason when the port is taken or cannot be
    // bound; IPv6 missing from the machine is not a failure.
    bool Bind(std::uint16_t port, QString& error);
    std::uint16_t Port() const { return FPort; }
    bool ListensOnIPv6() const { return FListen6 >= 0; }

    // Starts reading and serving (after Bind).
    void Run(TPeerCheck peerCheck, TServe serve);
    void Stop();
    void Wake();

    // Connections being read now (for tests).
    int ConnectionsBeingRead() const;
    // Connections closed because their peer was refused, since Run.
    int ConnectionsRefused() const;

    struct TShared;

private:
    void Loop(TShared& shared);

    const TListenerLimits FLimits;
    const TClock FClock;
    int FListen4 = -1;
    int FListen6 = -1;
    std::uint16_t FPort = 0;
    std::shared_ptr<TShared> FShared;
};

} // namespace qm
