#include "core/LogFile.h"
#include "core/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>

namespace qm {

void LogFileAdd(const QString& message)
{
    static QMutex mutex;
    try {
        QMutexLocker lock(&mutex);
        const QDateTime now = QDateTime::currentDateTime();
        const QString dir = AppPaths::DataSubFolder(QStringLiteral("QMLogs"));
        if (!QDir(dir).exists() && !AppPaths::MakePrivateFolder(dir))
            return;
        QFile f(dir + QLatin1Char('/') + now.toString(QStringLiteral("yyyy.MM.dd")) + QStringLiteral(".txt"));
        const bool fresh = !f.exists();
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        QByteArray out;
        if (fresh) {
            out += "QUILLMERE: " QM_VERSION "\r\r\n";
            out += "MSWINDOWS\r\r\n\r\n";
        }
        out += '[' + now.toString(QStringLiteral("yyyy.MM.dd  hh:mm:ss.zzz")).toUtf8() + "] " + message.toUtf8()
            + "\r\r\n";
        f.write(out);
    } catch (...) {
    }
}

} // namespace qm
