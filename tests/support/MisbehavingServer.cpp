/*
 * Runs a loopback TCP server on a port the kernel picks; a single thread polls a wake pipe, the
 * listening socket and every open connection. Each connection gets a reply from the chooser,
 * either at once or once its request head has arrived up to the blank line. The connection is then
 * reset, answered and half-closed, or fed the reply a few bytes each second. The destructor stops
 * the thread through the pipe before closing anything, and the thread counts accepted connections
 * and the ones whose client closed.
 */
#include "MisbehavingServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::test {

namespace {

struct TConnection {
    int Fd = -1;
    QByteArray Head;
    bool Chosen = false;
    TMisbehavingServer::TReply Reply;
    int Sent = 0;
    // When the next trickled chunk is due.
    std::chrono::steady_clock::time_point NextByte;
};

void ResetAndClose(int fd)
{
    linger l{1, 0}; // closing with a zero linger sends RST
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    close(fd);
}

} // namespace

TMisbehavingServer::TMisbehavingServer(TChooser chooser, bool readRequestFirst)
    : FChooser(std::move(chooser)), FReadFirst(readRequestFirst)
{
    FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListen < 0)
        return;
    int one = 1;
    setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at 0, so the kernel picks a free one, which getsockname then reads.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(FListen, 64) != 0 ||
        getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0 || pipe2(FWake, O_CLOEXEC) != 0) {
        // On any failure the listening socket is closed and no thread starts.
        close(FListen);
        FListen = -1;
        return;
    }
    FPort = ntohs(address.sin_port);
    // The thread starts only after the port is known.
    FThread = std::thread([this] { Serve(); });
}

// Every connection gets the same reply, whatever its request says.
TMisbehavingServer::TMisbehavingServer(TBehaviour behaviour, const QByteArray& bytes, bool readRequestFirst)
    : TMisbehavingServer([behaviour, bytes](const QByteArray&) { return TReply{behaviour, bytes}; }, readRequestFirst)
{
}

TMisbehavingServer::~TMisbehavingServer()
{
    if (FThread.joinable()) {
        // One byte on the pipe makes poll return and Serve end; the thread is joined before the
        // descriptors it polls are closed.
        const char stop = 's';
        (void)!write(FWake[1], &stop, 1);
        FThread.join();
    }
    if (FListen >= 0)
        close(FListen);
    for (int fd : FWake)
        if (fd >= 0)
            close(fd);
}

QByteArray TMisbehavingServer::HttpAnswer(int status, const QByteArray& body, const QByteArray& extraHeaders)
{
    // For status 404 and body hi, the text is the status line HTTP/1.1 404 X, then headers with
    // Content-Length: 2, then any extraHeaders (each ending in CRLF), then a blank line and hi.
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/html\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

void TMisbehavingServer::Serve()
{
    using TClock = std::chrono::steady_clock;
    std::vector<TConnection> connections;
    for (;;) {
        // Slot 0 is the wake pipe, slot 1 the listener, and connection i sits at slot i + 2.
        std::vector<pollfd> fds{{FWake[0], POLLIN, 0}, {FListen, POLLIN, 0}};
        for (const TConnection& c : connections)
            fds.push_back({c.Fd, short(c.Chosen && c.Reply.Behaviour == bAnswer ? 0 : POLLIN), 0});
        // poll waits a second at most, and less when a trickle is due sooner; an overdue one makes
        // the wait 0.
        int waitMs = 1000;
        const auto now = TClock::now();
        for (const TConnection& c : connections)
            if (c.Chosen && c.Reply.Behaviour == bTrickle)
                waitMs = std::min<int>(waitMs, std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                      c.NextByte - now).count()));
        if (poll(fds.data(), fds.size(), waitMs) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int fd = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                ++FConnections;
                // A connection accepted now has no slot in fds this round, so the guards below
                // skip its reads. Its revents fall back to slot 0, which is empty by the time the
                // loop gets here.
                connections.push_back({fd, {}, false, {}, 0, TClock::now()});
            }
        }
        for (size_t i = 0; i < connections.size(); ++i) {
            TConnection& c = connections[i];
            const short revents = fds[i + 2 < fds.size() ? i + 2 : 0].revents;
            // When reading first, the request is gathered until the blank line; an end before that
            // counts as closed.
            if (!c.Chosen && FReadFirst && i + 2 < fds.size() && (revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[4096];
                const ssize_t n = recv(c.Fd, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    ++FClosed;
                    close(c.Fd);
                    c.Fd = -1;
                    continue;
                }
                c.Head.append(buffer, n);
            }
            if (c.Chosen && i + 2 < fds.size() && (revents & (POLLIN | POLLHUP | POLLERR))) {
                // what a client says after its request is ignored; its end is counted
                char buffer[4096];
                if (recv(c.Fd, buffer, sizeof(buffer), 0) <= 0) {
                    ++FClosed;
                    close(c.Fd);
                    c.Fd = -1;
                    continue;
                }
            }
            // When not reading first, the chooser is asked at once with an empty head.
            if (!c.Chosen && (!FReadFirst || c.Head.contains("\r\n\r\n"))) {
                c.Chosen = true;
                c.Reply = FChooser(c.Head);
                c.NextByte = TClock::now();
                if (c.Reply.Behaviour == bReset) {
                    ResetAndClose(c.Fd);
                    c.Fd = -1;
                } else if (c.Reply.Behaviour == bAnswer) {
                    (void)!send(c.Fd, c.Reply.Bytes.constData(), size_t(c.Reply.Bytes.size()), MSG_NOSIGNAL);
                    // The whole answer is sent once, and the write side is shut so the client sees
                    // its end. The socket stays open until the client closes it, and that close is
                    // counted.
                    shutdown(c.Fd, SHUT_WR);
                }
            }
            if (c.Fd >= 0 && c.Chosen && c.Reply.Behaviour == bTrickle && TClock::now() >= c.NextByte &&
                c.Sent < c.Reply.Bytes.size()) {
                // At least one byte goes out per step. Ten bytes at 4 a second go out as 4, 4 and
                // 2, one second apart; afterwards the connection stays open in silence.
                const int n = std::min<int>(std::max(1, c.Reply.BytesPerSecond), int(c.Reply.Bytes.size()) - c.Sent);
                // A short or failed send closes the connection without counting it.
                if (send(c.Fd, c.Reply.Bytes.constData() + c.Sent, size_t(n), MSG_NOSIGNAL) != n) {
                    close(c.Fd);
                    c.Fd = -1;
                    continue;
                }
                c.Sent += n;
                c.NextByte = TClock::now() + std::chrono::seconds(1);
            }
        }
        // Closed connections are dropped only after the loop, so indexes match fds while it runs.
        std::erase_if(connections, [](const TConnection& c) { return c.Fd < 0; });
    }
    // Connections still open when the server stops are closed without being counted.
    for (const TConnection& c : connections)
        close(c.Fd);
}

} // namespace qm::test
