#include "core/db/DatabaseFileCheck.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtEndian>
#include <cstring>

namespace qm::DatabaseFileCheck {
namespace {
constexpr int kHeaderSize = 100;

quint32 Be32(const QByteArray& header, int at) { return qFromBigEndian<quint32>(header.constData() + at); }
quint16 Be16(const QByteArray& header, int at) { return qFromBigEndian<quint16>(header.constData() + at); }
} // namespace

QString HeaderFault(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("the file is missing");
    if (!info.isFile())
        return QStringLiteral("it is not a file");
    const qint64 size = info.size();
    if (size == 0)
        return QStringLiteral("the file is empty");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the file cannot be read: ") + file.errorString();
    const QByteArray header = file.read(kHeaderSize);
    if (!header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return QStringLiteral("the file is not a database");
    if (header.size() < kHeaderSize)
        return QStringLiteral("the file is truncated: %1 bytes").arg(size);
    const quint16 stored = Be16(header, 16);
    const qint64 pageSize = stored == 1 ? 65536 : stored;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("the database header is damaged");
    if (size % pageSize != 0)
        return QStringLiteral("the file is truncated: %1 bytes are not a whole number of %2-byte pages")
            .arg(size)
            .arg(pageSize);
    // The page count in the header counts only when it was written by the
    // same change as the header itself.
    const quint32 pages = Be32(header, 28);
    if (pages > 0 && Be32(header, 92) == Be32(header, 24) && size < qint64(pages) * pageSize)
        return QStringLiteral("the file is truncated: %1 of %2 bytes").arg(size).arg(qint64(pages) * pageSize);
    return QString();
}

namespace {
TProbe Run(const QString& path, bool fullCheck, bool tidy)
{
    TProbe probe;
    // Without a log beside it the file is the whole database, and its own
    // bytes must say so (SQLite would take an empty file for a new
    // database). With one, the log may hold what the file lacks (a
    // checkpoint stopped part-way): SQLite judges the pair.
    // The bytes are read only where no connection of this process may have
    // the file open (tidy): the locks SQLite holds on a file belong to the
    // process and go with any descriptor of it that is closed, and another
    // program could then fold the log away from under the connections
    // (remove it while they still write into it). Where they may (the check
    // beside the lock screen), the start has read the header before any of
    // them opened the file, and SQLite judges the rest.
    const bool withLog = QFileInfo(path).isFile() && QFileInfo(path + QStringLiteral("-wal")).size() > 0;
    const QString header = tidy ? HeaderFault(path) : QString();
    if (!withLog && !header.isEmpty()) {
        probe.Fault = header;
        return probe;
    }
    if (!header.isEmpty())
        fullCheck = true;
    // The log and the shared-memory file SQLite makes to read a database in
    // WAL mode go again (the log only when it holds nothing): a look leaves
    // the files as it found them.
    const QString shm = path + QStringLiteral("-shm");
    const QString wal = path + QStringLiteral("-wal");
    const bool hadShm = QFileInfo::exists(shm);
    const bool hadWal = QFileInfo::exists(wal);
    const auto removeMade = qScopeGuard([&] {
        if (!tidy)
            return;
        if (!hadWal && QFileInfo::exists(wal) && QFileInfo(wal).size() == 0)
            QFile::remove(wal);
        if (!hadShm)
            QFile::remove(shm);
    });
    try {
        TSqliteConnection db;
        db.Open(path, TSqliteConnection::TOpenMode::ReadOnly);
        if (fullCheck) {
            const QString check = db.QuickCheck();
            // A page this computer could not read is no damage of the file.
            if (const std::optional<TSqlError> unread = TSqlError::FromCheck(check))
                throw *unread;
            if (check != QLatin1String("ok")) {
                probe.Fault = QStringLiteral("file is not a sound database: %1").arg(check);
                return probe;
            }
            probe.Checked = true;
        }
        if (db.TableExists(QStringLiteral("VERSION"))) {
            const QVariant ver = db.QueryValue(QStringLiteral("SELECT VER FROM VERSION"));
            probe.Version = ver.isValid() && !ver.isNull() ? ver.toInt() : 0;
        }
    } catch (const TSqlError& e) {
        probe.Fault = e.Message();
        probe.Local = e.LocalFault();
        // What the system said of a read or write that failed.
        if (probe.Local.IsSet() && !probe.Local.DiskFull && e.SystemErrno() != 0)
            probe.Local.Message += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(e.SystemErrno()));
        probe.Checked = false;
    }
    return probe;
}
} // namespace

TProbe Probe(const QString& path, bool tidy) { return Run(path, true, tidy); }
TProbe ProbeStart(const QString& path) { return Run(path, false, true); }

} // namespace qm::DatabaseFileCheck
