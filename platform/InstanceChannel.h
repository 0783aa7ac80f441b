#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace qm {

// How a second start of the program hands a file to the instance that runs:
// a local (Unix) socket beside the single-instance lock, in the same private
// folder (TInstanceGuard::ChannelPath). The running instance listens; a
// second start connects, writes the file's absolute path ended by a zero
// byte and waits for the answer "OK" before it ends.
//
// Only a peer of this user account is heard (its credentials are asked of
// the kernel); a message is at most MaxMessageBytes, a client gets
// ClientIdleMs to send it, and at most MaxClients are served at once. What
// arrives is only a path: the receiver checks the file before it uses it.
class TInstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxMessageBytes = 4096; // a path of the file system, PATH_MAX
    static constexpr int MaxClients = 4;
    static constexpr int ClientIdleMs = 5000;
    static constexpr int SendTimeoutMs = 5000;
    static constexpr int Backlog = 4;
    static constexpr int ListenerPollMs = 50;
    // How long a second start waits for an instance that is still starting.
    static constexpr int StartingInstanceWaitMs = 20000;

    explicit TInstanceChannel(QObject* parent = nullptr);
    ~TInstanceChannel() override;

    // Listens at socketPath, replacing what a program that ended without
    // cleaning up left there (the caller owns the single-instance lock, so
    // no other instance listens). False with a reason when it cannot.
    bool Listen(const QString& socketPath, QString* error = nullptr);
    bool IsListening() const { return FListenFd >= 0; }
    QString SocketPath() const { return FPath; }

    // Called (on this object's thread) with each path that arrived.
    std::function<void(const QString& path)> OnPath;
    // How many clients were turned away (another account, too long a
    // message, too many at once, silent too long).
    int Refused() const { return FRefused; }

    // The second start's side: hands the path to the instance listening at
    // socketPath. An instance still starting may not listen yet: nobody
    // listening is asked again for waitForListenerMs. False with a reason
    // when nobody listens or nobody answers in time.
    static bool Send(const QString& socketPath, const QString& filePath, QString* error = nullptr,
                     int waitForListenerMs = 0);

private:
    struct TClient;
    void Accept();
    void ReadClient(int fd);
    void DropClient(int fd, bool refused);
    void Close();

    int FListenFd = -1;
    QString FPath;
    QSocketNotifier* FNotifier = nullptr;
    std::map<int, std::unique_ptr<TClient>> FClients;
    int FRefused = 0;
};

} // namespace qm
