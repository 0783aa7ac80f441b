#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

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
    // transfer whose bytes stop moving, is given up after this long.
    qint64 StaleMs = 60 * 1000;
    // How long a state request is held while nothing changes.
    qint64 PollHoldMs = 20 * 1000;
    // Wrong keys (claims of an offer that does not exist, is taken, used or
    // expired, or whose proof does not match) one client address may make
    // in a burst; after that one more each WrongKeyRefillMs. Beyond it every
    // claim from the address is refused unseen. IPv6 clients count by their
    // /64 network.
    int WrongKeyBurst = 8;
    qint64 WrongKeyRefillMs = 10 * 1000;
    // Open offers one client may hold at once (by the client header, and
    // four times as many by address), and open offers in all.
    int MaxOffersPerClient = 16;
    int MaxOffers = 256;
    // The largest sealed file an offer may announce.
    quint64 MaxOfferBytes = quint64(64) << 30;
    // Bytes held between sender and receiver; the relay stores nothing else.
    int PipeBytes = 1 << 20;
    // Monotonic milliseconds; the steady clock when empty (tests drive
    // the idle, lifetime and stale rules with their own).
    std::function<qint64()> Clock;
};

// The relay that hands sealed files over by key between two clients
// (TRelayTransferBackend), on this computer or across a network. A sender's
// offer is named by an id derived from its key and carries a check of the
// receiver's proof, both of which tell nothing about the key; one receiver
// that shows the proof may claim it, once; the sealed bytes then stream
// from the sender's upload into the receiver's download through a small
// buffer and are never stored. Each side holds a token for its offer, so
// nobody else can cancel it, read its state or take its bytes.
//
// Start serves on threads of its own; Stop (or the destructor) ends every
// transfer and returns when the threads have ended.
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
    // Expires old keys, gives up stale offers, forgets finished ones and
    // forgives wrong keys long past (the relay runs this every second by
    // itself).
    void Housekeep();
    // Whether no offer has been open for IdleEndMs.
    bool IdleExpired() const;
    // Client addresses whose wrong keys are being counted.
    int CountedAddresses() const;

    // The address by which wrong keys are counted: an IPv4 address (also
    // one mapped into IPv6) as it is, an IPv6 address as its /64 network.
    static std::string ClientOfAddress(const std::string& address);

    struct TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qm
