#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace qm {

struct TRelayOptions {
    // Requests must carry this key (RelayProtocol::ApiKeyHeader).
    QString ApiKey;
    // RunUntilIdle ends after this long without an open offer.
    qint64 IdleEndMs = 10 * 60 * 1000;
    // A waiting sender that stops asking for its offer's state, or a
    // transfer whose bytes stop moving, is given up after this long.
    qint64 StaleMs = 60 * 1000;
    // How long a state request is held while nothing changes.
    qint64 PollHoldMs = 20 * 1000;
    // Open offers one client may hold at once.
    int MaxOffersPerClient = 16;
    // Bytes held between sender and receiver; the relay stores nothing else.
    int PipeBytes = 1 << 20;
    // Monotonic milliseconds; the steady clock when empty (tests drive
    // the idle and stale rules with their own).
    std::function<qint64()> Clock;
};

// The relay that hands files over by key between two clients on this
// machine (TLoopbackRelayBackend). It listens on 127.0.0.1 only. A sender's
// offer gets a fresh 9-digit key from the system's cryptographic source;
// one receiver may claim it; the bytes then stream from the sender's upload
// into the receiver's download through a small buffer and are never
// stored. Each side holds a token for its offer, so nobody else can cancel
// it, read its state or take its bytes; a claim of a wrong key is answered
// only after a quarter of a second, so guessing keys does not pay.
//
// Start serves on threads of its own; Stop (or the destructor) ends every
// transfer and returns when the threads have ended.
class TTransferRelay {
public:
    explicit TTransferRelay(TRelayOptions options);
    ~TTransferRelay();
    TTransferRelay(const TTransferRelay&) = delete;
    TTransferRelay& operator=(const TTransferRelay&) = delete;

    // Binds 127.0.0.1:port (0: any free port) and starts serving. False when
    // the port cannot be bound (another relay may serve it).
    bool Start(quint16 port);
    void Stop();
    bool IsRunning() const;
    quint16 Port() const;

    // Blocks until Stop, or until no offer has been open for IdleEndMs.
    void RunUntilIdle();

    // Offers that are neither finished nor given up.
    int OpenOffers() const;
    // Gives up stale offers and forgets finished ones (the relay runs this
    // every second by itself).
    void Housekeep();
    // Whether no offer has been open for IdleEndMs.
    bool IdleExpired() const;

    struct TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qm
