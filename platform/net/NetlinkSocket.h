#pragma once
#include <cstdint>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace qm {

// A netlink socket to the kernel for one protocol (NETLINK_ROUTE,
// NETLINK_SOCK_DIAG, ...), held by one thread (thread_local): opened at its
// first use, its reads bounded by WaitMs (the kernel answers at once; the
// bound only keeps a lost answer from holding the thread), closed with its
// holder. One that failed is opened afresh after Drop.
class TNetlinkSocket {
public:
    static constexpr int WaitMs = 1000;

    explicit TNetlinkSocket(int protocol) : FProtocol(protocol) {}
    ~TNetlinkSocket() { Drop(); }
    TNetlinkSocket(const TNetlinkSocket&) = delete;
    TNetlinkSocket& operator=(const TNetlinkSocket&) = delete;

    // The socket; -1 when none can be opened.
    int Get()
    {
        if (FFd < 0) {
            FFd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, FProtocol);
            if (FFd >= 0) {
                timeval wait{WaitMs / 1000, (WaitMs % 1000) * 1000};
                ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
            }
        }
        return FFd;
    }
    void Drop()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }
    // The sequence number of the next request, to tell its answer.
    std::uint32_t NextSequence() { return ++FSequence; }

private:
    int FProtocol;
    int FFd = -1;
    std::uint32_t FSequence = 0;
};

} // namespace qm
