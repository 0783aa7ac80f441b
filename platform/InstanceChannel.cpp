/*
 * Implements both ends of a local stream socket through which one process passes a file path to
 * another. On the listening side, driven by the event loop, Listen binds the socket and attaches a
 * notifier, and Accept admits peers of the same account into FClients, keyed by descriptor.
 * ReadClient collects bytes up to a zero byte, answers "OK" and hands the path to OnPath.
 * DropClient tears a client down on every exit path. Send is the blocking client side.
 */
#include "platform/InstanceChannel.h"
#include "platform/ErrnoText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace qm {
namespace {

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool FillAddress(const QString& path, sockaddr_un& addr, QString* error)
{
    const QByteArray bytes = QFile::encodeName(path);
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    // The encoded path plus its terminating zero must fit in sun_path; for example, with a
    // 108-byte field a 107-byte path fits and a 108-byte one is refused.
    if (bytes.isEmpty() || bytes.size() >= int(sizeof(addr.sun_path))) {
        SetError(error, QStringLiteral("the socket path %1 is too long for a local socket").arg(path));
        return false;
    }
    std::memcpy(addr.sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

// The account of the process at the other end of a local socket.
bool PeerIsThisAccount(int fd)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    // SO_PEERCRED reports the peer's credentials from when it connected; comparing them with the
    // effective uid admits only processes of the same account.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof(cred) &&
           cred.uid == ::geteuid();
}

} // namespace

struct TInstanceChannel::TClient {
    QSocketNotifier* Notifier = nullptr;
    QTimer* Idle = nullptr;
    QByteArray Buffer;
};

TInstanceChannel::TInstanceChannel(QObject* parent) : QObject(parent) {}

TInstanceChannel::~TInstanceChannel() { Close(); }

void TInstanceChannel::Close()
{
    while (!FClients.empty())
        DropClient(FClients.begin()->first, false);
    if (FNotifier) {
        FNotifier->setEnabled(false);
        delete FNotifier;
        FNotifier = nullptr;
    }
    if (FListenFd >= 0) {
        ::close(FListenFd);
        FListenFd = -1;
        // the socket file is ours while we hold the lock
        ::unlink(QFile::encodeName(FPath).constData());
    }
}

bool TInstanceChannel::Listen(const QString& socketPath, QString* error)
{
    Close();
    sockaddr_un addr;
    if (!FillAddress(socketPath, addr, error))
        return false;
    const QByteArray path = QFile::encodeName(socketPath);
    struct stat st {};
    // lstat is used rather than stat, so a symbolic link at the path counts as something in the
    // way instead of being followed to a socket elsewhere.
    if (::lstat(path.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            SetError(error, QStringLiteral("%1 is in the way: it is not a socket").arg(socketPath));
            return false;
        }
        ::unlink(path.constData()); // left by an instance that ended without cleaning up
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        SetError(error, QStringLiteral("a local socket cannot be made: %1").arg(ErrnoText()));
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        SetError(error, QStringLiteral("%1 cannot be bound: %2").arg(socketPath, ErrnoText()));
        ::close(fd);
        return false;
    }
    ::chmod(path.constData(), 0600);
    if (::listen(fd, Backlog) != 0) {
        SetError(error, QStringLiteral("%1 cannot listen: %2").arg(socketPath, ErrnoText()));
        ::close(fd);
        ::unlink(path.constData());
        return false;
    }
    FListenFd = fd;
    FPath = socketPath;
    FNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { Accept(); });
    return true;
}

void TInstanceChannel::Accept()
{
    for (;;) {
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // The listening socket is non-blocking, so this loop accepts every queued connection on
        // one notifier signal and stops at the first failure.
        if (fd < 0)
            return; // EAGAIN: nobody else waits (or a client gave up meanwhile)
        // A refused connection is closed at once and counted; with MaxClients at 4, a fifth client
        // is turned away while four are still open.
        if (!PeerIsThisAccount(fd) || int(FClients.size()) >= MaxClients) {
            ::close(fd);
            ++FRefused;
            continue;
        }
        auto client = std::make_unique<TClient>();
        client->Notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        // The lambdas capture the descriptor rather than the client and look it up again, so a
        // signal that arrives after DropClient finds nothing and returns.
        connect(client->Notifier, &QSocketNotifier::activated, this, [this, fd] { ReadClient(fd); });
        client->Idle = new QTimer(this);
        client->Idle->setSingleShot(true);
        connect(client->Idle, &QTimer::timeout, this, [this, fd] { DropClient(fd, true); });
        client->Idle->start(ClientIdleMs);
        FClients.emplace(fd, std::move(client));
    }
}

void TInstanceChannel::ReadClient(int fd)
{
    auto it = FClients.find(fd);
    if (it == FClients.end())
        return;
    TClient& client = *it->second;
    char chunk[512];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n > 0) {
            client.Buffer.append(chunk, int(n));
            const int end = client.Buffer.indexOf('\0');
            if (end >= 0) {
                const QString path = QFile::decodeName(client.Buffer.left(end));
                ::send(fd, "OK", 2, MSG_NOSIGNAL);
                DropClient(fd, false);
                if (!path.isEmpty() && OnPath)
                    OnPath(path);
                return;
            }
            // The buffer can pass MaxMessageBytes by up to one chunk before this check drops the
            // client: at most 4096 + 512 bytes.
            if (client.Buffer.size() > MaxMessageBytes) {
                DropClient(fd, true);
                return;
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // the rest comes later
        if (n < 0 && errno == EINTR)
            continue;
        // A zero read means the peer closed; either way, a message left unfinished counts as
        // refused.
        DropClient(fd, true); // closed (or failed) before the message was whole
        return;
    }
}

void TInstanceChannel::DropClient(int fd, bool refused)
{
    auto it = FClients.find(fd);
    if (it == FClients.end())
        return;
    std::unique_ptr<TClient> client = std::move(it->second);
    FClients.erase(it);
    // the notifier may be the one whose signal runs now
    client->Notifier->setEnabled(false);
    client->Notifier->deleteLater();
    client->Idle->stop();
    // Both objects go through deleteLater, and the idle timer is stopped first so that its timeout
    // cannot fire for a descriptor number a new client may already reuse.
    client->Idle->deleteLater();
    ::close(fd);
    if (refused)
        ++FRefused;
}

bool TInstanceChannel::Send(const QString& socketPath, const QString& filePath, QString* error, int waitForListenerMs)
{
    sockaddr_un addr;
    if (!FillAddress(socketPath, addr, error))
        return false;
    QByteArray message = QFile::encodeName(filePath);
    // The zero byte is the terminator, so a path that contains one cannot be sent; keeping the
    // size under MaxMessageBytes keeps the terminated message within what the listener accepts.
    if (message.isEmpty() || message.contains('\0') || message.size() >= MaxMessageBytes) {
        SetError(error, QStringLiteral("the path of the file is empty or too long"));
        return false;
    }
    message.append('\0');
    // An instance that holds the lock but is still starting has not made
    // its socket yet (or not begun to listen): it is asked again until it
    // does, for waitForListenerMs at the most.
    QElapsedTimer waited;
    waited.start();
    int fd = -1;
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            SetError(error, QStringLiteral("a local socket cannot be made: %1").arg(ErrnoText()));
            return false;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0)
            break;
        const int connectError = errno;
        // ENOENT means the socket file does not exist yet and ECONNREFUSED that nobody listens on
        // it. Any other error ends the attempt at once, as does running out of wait; with the
        // default wait of 0, exactly one attempt is made.
        const bool notYetListening = connectError == ENOENT || connectError == ECONNREFUSED;
        if (!notYetListening || waited.elapsed() >= waitForListenerMs) {
            ::close(fd);
            errno = connectError;
            SetError(error, QStringLiteral("the running Quillmere does not answer (%1)").arg(ErrnoText()));
            return false;
        }
        ::close(fd);
        ::usleep(ListenerPollMs * 1000);
    }
    // 5000 ms becomes 5 s and 0 µs; timeouts in both directions bound how long the blocking send
    // and read below can wait.
    timeval timeout{SendTimeoutMs / 1000, (SendTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    const auto fail = [fd, error](const QString& text) {
        SetError(error, text);
        ::close(fd);
        return false;
    };
    qsizetype written = 0;
    while (written < message.size()) {
        const ssize_t n = ::send(fd, message.constData() + written, size_t(message.size() - written), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(QStringLiteral("the path could not be handed over (%1)").arg(ErrnoText()));
        written += n;
    }
    char answer[2] = {0, 0};
    int got = 0;
    while (got < 2) {
        const ssize_t n = ::read(fd, answer + got, size_t(2 - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(QStringLiteral("the running Quillmere did not take the file"));
        // The answer may arrive in pieces, so reading continues until both bytes are in; a peer
        // that closes early, or a timeout, ends the loop as a failure.
        got += int(n);
    }
    ::close(fd);
    if (answer[0] != 'O' || answer[1] != 'K') {
        SetError(error, QStringLiteral("the running Quillmere did not take the file"));
        return false;
    }
    return true;
}

} // namespace qm
