#pragma once
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qm {

struct TRelayOptions {
    // Requests must carry this key (RelayProtocol::ApiKeyHeader).
    QString ApiKey;
    // The address to listen on: "127.0.0.1" (this computer only), an
    // address of one of this computer's interfaces, "0.0.0.0" (every IPv4
    // address) or "::" (every address, IPv4 and IPv6).
    QString Address = QStringLiteral("127.0.0.1");
    // RunUntilIdle ends after this long without an open offer; 0: never.
    qint64 IdleEndMs = 10 * 60 * 1000;
    // A key that no receiver has claimed this long after its offer expires,
    // however long its sender waits.
    qint64 KeyLifetimeMs = 10 * 60 * 1000;
    // A waiting sender that stops asking for its offer's state, or a
    // transfer whose bytes stop moving, is given up after this long; an
    // ended offer is remembered this long.
    qint64 StaleMs = 60 * 1000;
    // A claimed transfer must hand the receiver at least this many bytes a
    // second, reckoned over each RateWindowMs from the claim on, else it
    // fails and frees its place: a client that feeds its own transfers a
    // byte now and then holds nothing for long. A slow link moves a hundred
    // times more; a pause is made up within the window. 0: no minimum.
    quint64 MinBytesPerSecond = 1024;
    qint64 RateWindowMs = 60 * 1000;
    // How long a state request is held while nothing changes.
    qint64 PollHoldMs = 20 * 1000;
    // A connection must bring its whole request (head and small body)
    // within this long of its acceptance; a reply the client does not take
    // and a closing connection are dropped after LingerMs.
    qint64 HeadMs = 10 * 1000;
    qint64 LingerMs = 2 * 1000;
    // Open offers one installation may hold at once (its client header as
    // it comes from one address), one client address (GroupsOfAddress), and
    // all clients together. The whole is what the relay's memory and
    // connections allow: an open offer holds about 1 KiB, and its transfer
    // two connections and a pipe (MaxConnections keeps room for as many
    // transfers as there may be open offers, and for the requests of as
    // many clients again). An address may hold the offers of four
    // installations (a household or an office behind one IPv4 address).
    // When a share is full, a newcomer takes a place from the most served
    // part of the networks around it (TRelayShares): the many addresses or
    // names of one host weigh as the one group they lie in.
    int MaxOffersPerClient = 4;
    int MaxOffersPerAddress = 16;
    int MaxOffers = 2048;
    // Connections served at once. Beyond it the oldest connection that has
    // not brought a whole request (or is closing) gives way; held state
    // requests are then answered early; transfers under way are never cut.
    // The relay raises its process's limit of open files to make room for
    // them (and takes fewer when the system allows fewer).
    int MaxConnections = 8192;
    // The largest sealed file an offer may announce.
    quint64 MaxOfferBytes = quint64(64) << 30;
    // Bytes held between sender and receiver of one transfer (no more than
    // its file), and of all transfers together; the relay stores nothing
    // else. Beyond the whole, a transfer gets a small pipe of its own.
    int PipeBytes = 1 << 20;
    quint64 MaxBufferedBytes = quint64(64) << 20;
    // The stack of the relay's one thread; nothing it does recurses on what
    // a client sends.
    std::size_t StackBytes = std::size_t(1) << 20;
    // Monotonic milliseconds; the steady clock when empty (tests drive
    // the idle, lifetime, stale and connection rules with their own).
    std::function<qint64()> Clock;
    // The account on this computer of a client that connects over the
    // loopback address (127.0.0.1 or ::1) from clientPort to the relay's
    // serverPort; nothing when not known. Such clients' offers are counted
    // by account, so that one account cannot fill the share of this
    // computer for the others. Empty: by address alone.
    std::function<std::optional<std::uint32_t>(quint16 clientPort, quint16 serverPort, bool ipv6)> LoopbackAccount;
    // The link-layer address of a client of one of the relay's own
    // networks (its address as inet_ntop writes it; scope: the interface
    // of a link-local address), which its offers count under, so that one
    // host counts as one however many addresses it gives itself; empty
    // when not known (a client behind a router). Empty function: the
    // kernel's neighbour table (LinkAddressOfNeighbour).
    std::function<std::string(const std::string& address, std::uint32_t scope)> LinkOfAddress;
};

// The relay that hands sealed files over by key between two clients
// (TRelayTransferBackend), on this computer or across a network. A sender's
// offer is named by an id derived from its key and carries a check of the
// receiver's proof, both of which tell nothing about the key; one receiver
// that shows the proof may claim it, once; the sealed bytes then stream
// from the sender's upload into the receiver's download through a small
// buffer and are never stored. Each side holds a token for its offer, so
// nobody else can cancel it, read its state or take its bytes. The offers'
// rules are TRelayOffers's (RelayOffers.h).
//
// One thread serves every connection from an event loop (epoll): requests
// are read without blocking, held state requests and transfers wait without
// a thread, and bytes move as the sockets take them. So clients that send
// slowly, send nothing, or wait, by the thousand, cost a socket and about
// as much memory as they sent, given back when they close, and never hold
// up another client's request. One request per connection; every reply
// closes it; a client that closes its side once it has asked still gets
// the whole reply.
//
// Start serves on a thread of its own; Stop (or the destructor) ends every
// transfer and returns when the thread has ended.
class TTransferRelay {
public:
    explicit TTransferRelay(TRelayOptions options);
    ~TTransferRelay();
    TTransferRelay(const TTransferRelay&) = delete;
    TTransferRelay& operator=(const TTransferRelay&) = delete;

    // Binds the options' address and the port (0: any free port) and starts
    // serving. False when the port cannot be bound there (another relay may
    // serve it, or the address is not one of this computer's).
    bool Start(quint16 port);
    void Stop();
    bool IsRunning() const;
    quint16 Port() const;

    // Blocks until Stop, or until no offer has been open for IdleEndMs.
    void RunUntilIdle();

    // Offers that are neither finished nor given up.
    int OpenOffers() const;
    // Offers remembered, open or ended.
    int KeptOffers() const;
    // Bytes of the pipes of the transfers under way.
    quint64 BufferedBytes() const;
    // Connections open.
    int Connections() const;
    // State requests held (read whole, waiting for a change or their time).
    int HeldRequests() const;
    // Bytes of requests being read (their heads and small bodies so far).
    quint64 RequestBytes() const;
    // Expires old keys, gives up stale offers, forgets ended ones past
    // their time, answers held state requests whose time is up and closes
    // connections past theirs (the relay runs this every second by
    // itself).
    void Housekeep();
    // Whether no offer has been open for IdleEndMs.
    bool IdleExpired() const;

    // Raises this process's limit of open files (the soft one, up to the
    // hard one) to at least wanted; the limit it has then.
    static std::uint64_t RaiseOpenFileLimit(std::uint64_t wanted);

    struct TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qm
