#pragma once
// The inside of the transfer relay's server (TTransferRelay): its event
// loop's connections and state, shared by TransferRelay.cpp (the loop, the
// sockets, the public class), RelayConnections.cpp (reading requests and
// writing replies) and RelayStreams.cpp (moving an offer's bytes).
#include "platform/transfer/RelayOffers.h"
#include "platform/transfer/RelayRequest.h"
#include "platform/transfer/TransferRelay.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {
namespace RelayServer {

// Ids of what the event loop waits on; connections count up from the last.
inline constexpr quint64 kListenId = 1;
inline constexpr quint64 kWakeId = 2;
inline constexpr quint64 kFirstConnectionId = 16;
// Connections taken from the listening socket between two rounds of
// serving the others, so a flood of them never holds up requests.
inline constexpr int kAcceptsPerRound = 64;
inline constexpr int kEventsPerWait = 256;
// Reads of a request are this large at most; the head and a small body
// never exceed MaxHeadBytes + MaxSmallBody.
inline constexpr std::size_t kReadBytes = 64 * 1024;
// A closing connection's bytes are read and dropped up to this many.
inline constexpr std::size_t kMaxDiscardBytes = 64 * 1024 * 1024;
// How often connections' times are looked at, and offers housekept.
inline constexpr qint64 kSweepMs = 250;
inline constexpr qint64 kHousekeepMs = 1000;
// Descriptors kept free beyond the connections (the relay's own, and a
// spare that takes a connection that cannot be served, to close it).
inline constexpr int kReservedDescriptors = 64;
// The memory let go by closed connections, ended transfers and forgotten
// offers after which the relay, at its next housekeeping, gives the free
// parts of its heap back to the system (malloc_trim), once it is more than
// the relay still holds (and whatever it let go once it holds nothing): the
// heap keeps what it once held otherwise, though every connection has
// closed.
inline constexpr std::size_t kTrimAfterBytes = 1024 * 1024;
// A peer that vanished without a word (a laptop closed, a cable pulled) is
// found out by TCP after about a minute: first probe after 30 s idle, then
// three more 10 s apart.
inline constexpr int kKeepIdleSeconds = 30;
inline constexpr int kKeepIntervalSeconds = 10;
inline constexpr int kKeepProbes = 3;

// The head of a reply of the relay (it closes every connection after it).
std::string ReplyHead(int status, const char* type, quint64 length);
// "100 Continue" for a client that waits for it before it sends its body
// (Expect: 100-continue); without a wait: what the socket does not take
// now, the client does without.
void SendContinue(int fd);

} // namespace RelayServer

// Where a connection of the relay stands.
enum TRelayStep {
    rsHead,     // its request is being read
    rsBody,     // the small body of its request is being read
    rsHeld,     // a state request held until the state changes or its time is up
    rsUpload,   // the sender's bytes come in
    rsDownload, // the receiver's bytes go out
    rsReply,    // its reply is being written
    rsLinger,   // replied; what it still sends is read and dropped until it closes
};

// Steps whose connection gives way to a new one when the relay is full.
inline bool MayGiveWay(TRelayStep step) { return step == rsHead || step == rsBody || step == rsReply || step == rsLinger; }

// The bytes of a request as they come, in a block that grows in steps of
// Step bytes to just beyond what came (a string would double its room, and
// hold up to twice what a slow client sent), so that a connection holds
// about what it sent; freed at once when the request has been read.
class TRequestBytes {
public:
    static constexpr std::size_t Step = 1024;

    std::size_t size() const { return FSize; }
    const char* data() const { return FData.get(); }
    std::string_view View() const { return {FData.get(), FSize}; }
    std::size_t Capacity() const { return FCapacity; }
    void Append(const char* bytes, std::size_t count);
    void Release()
    {
        FData.reset();
        FSize = FCapacity = 0;
    }

private:
    std::unique_ptr<char[]> FData;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};

// One connection of the relay.
struct TRelayConnection {
    quint64 Id = 0;
    int Fd = -1;
    std::string Peer; // the client's address as text
    quint16 PeerPort = 0;
    std::uint32_t PeerScope = 0; // the interface of a link-local IPv6 address
    TRelayStep Step = rsHead;
    qint64 Deadline = 0; // by the relay's clock
    std::uint32_t Events = 0;
    // The client has closed its side after its request (shutdown of its
    // writing, or the whole socket: which of the two shows only when a
    // write fails). What it is owed still goes to it; its side is no
    // longer read.
    bool ReadShut = false;
    TRequestBytes In;         // the request's head and small body
    std::size_t Searched = 0; // bytes of In looked through for the head's end
    std::size_t HeadEnd = 0;
    // The request as read; once it has been answered or its connection
    // attached to an offer, only what a held state request still needs.
    TRelayRequest Request;
    std::string Out; // what is being written: a reply, or the head of the download
    std::size_t Sent = 0;
    std::size_t Discarded = 0;
    TOfferPtr Offer; // held, uploading or downloading

    // The events the connection waits for besides out: in, unless its
    // client's side is closed.
    std::uint32_t Reading() const;
    // Roughly what it holds of the relay's memory.
    std::size_t HeldBytes() const;
};

// The relay's state: its offers, its sockets and its connections, under
// Mutex; the loop's thread and the public calls take it in turn.
struct TTransferRelay::TImpl {
    explicit TImpl(const TRelayOptions& options) : Offers(options) {}

    TRelayOffers Offers; // its options, with the clock filled in, are the relay's
    const TRelayOptions& Options() const { return Offers.Options(); }
    qint64 Now() const { return Offers.Now(); }

    mutable std::mutex Mutex;
    std::condition_variable StopCv;
    pthread_t Thread{};
    bool ThreadStarted = false;
    bool Running = false;
    bool Stopping = false;
    int ListenFd = -1;
    int EpollFd = -1;
    int WakeFd = -1;
    int SpareFd = -1;
    int BoundPort = 0;
    int MaxConnections = 0;
    quint64 NextId = RelayServer::kFirstConnectionId;
    std::unordered_map<quint64, std::unique_ptr<TRelayConnection>> Connections;
    std::set<quint64> GiveWay; // connections that give way, oldest first (ids grow)
    std::set<quint64> Held;    // held state requests, oldest first
    std::vector<char> Scratch = std::vector<char>(RelayServer::kReadBytes);
    qint64 LastSweep = 0;
    qint64 LastHousekeep = 0;
    std::size_t FreedSinceTrim = 0; // bytes of connections closed since the heap was last trimmed

    // Everything below runs under Mutex.
    TRelayConnection* Connection(quint64 id)
    {
        const auto it = Connections.find(id);
        return it == Connections.end() ? nullptr : it->second.get();
    }
    void SetStep(TRelayConnection& c, TRelayStep step);
    void SetEvents(TRelayConnection& c, std::uint32_t events);
    void Accept();
    bool MakeRoom();
    void Serve(TRelayConnection& c, std::uint32_t events);
    void ReadRequest(TRelayConnection& c);
    void HeadRead(TRelayConnection& c);
    void ServeSmall(TRelayConnection& c);
    void Hold(TRelayConnection& c, const TOfferPtr& offer, bool sender, qint64 holdMs);
    void AnswerHeld(TRelayConnection& c);
    TOfferPtr AttachOffer(TRelayConnection& c, bool upload);
    void StartUpload(TRelayConnection& c);
    void StartDownload(TRelayConnection& c);
    void ReadUpload(TRelayConnection& c, std::uint32_t events);
    void Pump(TRelayOffer& offer);
    void UploadEvents(TRelayOffer& offer);
    void Reply(TRelayConnection& c, int status, const std::string& body, const char* type);
    void Reply(TRelayConnection& c, const TRelayReply& reply) { Reply(c, reply.Status, reply.Body, reply.Type); }
    void Flush(TRelayConnection& c);
    void Drop(TRelayConnection& c);
    // Frees the bytes of a connection's request once they have been read.
    void LetGoOfRequestBytes(TRelayConnection& c);
    // Keeps of a connection's request only what it needs from now on.
    void Forget(TRelayConnection& c);
    void Close(TRelayConnection& c);
    // Gives the heap's free pages back to the system after closes.
    void Trim();
    void Settle();
    void Sweep(bool housekeep);
    void Loop();
    bool Bind(quint16 port);
    void Wake();
    // The listening socket, the loop's epoll and wake descriptors and the
    // spare, closed (each -1 after).
    void CloseOwnDescriptors();
};

} // namespace qm
