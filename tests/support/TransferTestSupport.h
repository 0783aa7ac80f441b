#pragma once
#include "platform/transfer/RelayTransferBackend.h"
#include "platform/transfer/TransferBackend.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QString>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace qm::test {

// The API key the test relays and their clients share.
inline const QString kRelayApiKey = QStringLiteral("test-api-key");

// The contents of a file to send, and of one received.
inline QByteArray RandomBytes(qsizetype size)
{
    std::vector<quint32> words(size_t(size / 4 + 1));
    QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char*>(words.data()), size);
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A user's home for the program's transfer tools run as processes
// (qm-transfer-peer, qm-transfer-relay): its settings file with the
// [Transfer] lines given, a private runtime folder, and Documents; the
// environment that points a process there.
inline QProcessEnvironment TransferUserHome(const QString& home, const QString& transferSettings)
{
    QDir().mkpath(home + QStringLiteral("/.config/Quillmere"));
    QDir().mkpath(home + QStringLiteral("/runtime"));
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(home + QStringLiteral("/Documents"));
    QFile settings(home + QStringLiteral("/.config/Quillmere/quillmere.conf"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write((QStringLiteral("[Transfer]\n") + transferSettings).toUtf8());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// A port of 127.0.0.1 that nothing listens on at the moment.
inline quint16 FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

inline bool IsFinishing(int event)
{
    return event == teFinishedSuccess || event == teFinishedCancel || event == teFinishedError;
}

// The events a back-end called, in order, for tests to wait on. Runs of
// teTransferring count once in Events().
class TEventLog {
public:
    void Attach(ITransferBackend& backend)
    {
        for (int e = 0; e < TransferEventCount; ++e)
            backend.SetCallback(static_cast<TTransferEvent>(e), [this, e] { Add(e); });
    }
    void Add(int event)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FAll.push_back(event);
        FChanged.notify_all();
    }
    std::vector<int> Events() const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        std::vector<int> out;
        for (int e : FAll)
            if (!(e == teTransferring && !out.empty() && out.back() == teTransferring))
                out.push_back(e);
        return out;
    }
    int Count(int event) const
    {
        std::lock_guard<std::mutex> lock(FMutex);
        int n = 0;
        for (int e : FAll)
            n += e == event;
        return n;
    }
    // Waits (bounded, as a guard against a hang) until the event was called.
    bool WaitFor(int event, std::chrono::seconds guard = std::chrono::seconds(60))
    {
        std::unique_lock<std::mutex> lock(FMutex);
        return FChanged.wait_for(lock, guard, [&] {
            for (int e : FAll)
                if (e == event)
                    return true;
            return false;
        });
    }
    bool WaitFinished(std::chrono::seconds guard = std::chrono::seconds(60))
    {
        std::unique_lock<std::mutex> lock(FMutex);
        return FChanged.wait_for(lock, guard, [&] {
            for (int e : FAll)
                if (IsFinishing(e))
                    return true;
            return false;
        });
    }

private:
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<int> FAll;
};

// One side of a transfer through a test relay on this computer: the relay
// client, with its recorded events.
struct TRelaySide {
    TRelaySide(quint16 port, const QString& tokenPath, int waitSeconds = TRelayClientOptions().WaitSeconds)
    {
        TRelayClientOptions options;
        options.Port = port;
        options.WaitSeconds = waitSeconds;
        Backend = std::make_unique<TRelayTransferBackend>(options);
        Backend->Init(kRelayApiKey, tokenPath);
        Log.Attach(*Backend);
    }
    std::unique_ptr<TRelayTransferBackend> Backend;
    TEventLog Log;
};

} // namespace qm::test
