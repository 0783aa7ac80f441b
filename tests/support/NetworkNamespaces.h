#pragma once
// Network namespaces of a test's own, made with iproute2's ip and deleted
// when the test ends, and code run inside one of them on a thread of its
// own (a thread may enter another network namespace; what it starts,
// threads and sockets, stays there). Making them needs root (CI runs as
// root); elsewhere Make says why, for the test to skip.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace qm::test {

class TNamespaces {
public:
    ~TNamespaces()
    {
        for (const QString& ns : FMade)
            Ip({QStringLiteral("netns"), QStringLiteral("delete"), ns});
    }

    // The full name of one of the test's namespaces.
    static QString Name(const QString& which) { return QStringLiteral("qmns-%1-%2").arg(::getpid()).arg(which); }

    // Makes the namespaces (loopback up in each); false, with the reason,
    // when they cannot be made here.
    bool Make(const QStringList& which, QString* why)
    {
        if (::geteuid() != 0) {
            *why = QStringLiteral("making a network namespace needs root (ip netns add)");
            return false;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
            *why = QStringLiteral("iproute2's ip is not installed");
            return false;
        }
        for (const QString& w : which) {
            QString out;
            if (Ip({QStringLiteral("netns"), QStringLiteral("add"), Name(w)}, {}, &out) != 0) {
                *why = QStringLiteral("ip netns add is not permitted here: ") + out;
                return false;
            }
            FMade << Name(w);
            if (!Batch(w, "link set lo up\n", why))
                return false;
        }
        return true;
    }

    // Runs ip's commands, one a line, in the namespace (in the test's own
    // when which is empty: veth pairs are made there and moved).
    bool Batch(const QString& which, const QByteArray& commands, QString* why)
    {
        QStringList args{QStringLiteral("-batch"), QStringLiteral("-")};
        if (!which.isEmpty())
            args = QStringList{QStringLiteral("-n"), Name(which)} + args;
        QString out;
        if (Ip(args, commands, &out) == 0)
            return true;
        *why = QStringLiteral("ip %1 failed: %2").arg(args.join(QLatin1Char(' ')), out);
        return false;
    }

    // Runs the body in the namespace and waits for its end.
    static void Run(const QString& which, const std::function<void()>& body)
    {
        std::thread inside([&] {
            const int fd = ::open(QFile::encodeName(QStringLiteral("/run/netns/") + Name(which)).constData(),
                                  O_RDONLY | O_CLOEXEC);
            const bool entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
            if (fd >= 0)
                ::close(fd);
            if (entered)
                body();
            else
                ADD_FAILURE() << "cannot enter the namespace " << which.toStdString();
        });
        inside.join();
    }

private:
    static int Ip(const QStringList& args, const QByteArray& input = {}, QString* output = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("ip"), args);
        if (!p.waitForStarted(10000))
            return -1;
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        if (output)
            *output = QString::fromLocal8Bit(p.readAll()).trimmed();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QStringList FMade;
};

} // namespace qm::test
