#pragma once
#include "core/LogFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace qm::test {

// The log's clock stands still at a chosen moment for the life of the object.
class TFixedLogClock {
public:
    explicit TFixedLogClock(const QDateTime& at) { SetLogClock([at] { return at; }); }
    ~TFixedLogClock() { SetLogClock({}); }
};

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

struct TToolResult {
    int ExitCode = -1;
    QByteArray Output;
};

// Runs one of the stock command-line tools and waits for it.
inline TToolResult RunTool(const QString& program, const QStringList& args, const QString& workDir = QString())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

} // namespace qm::test
