#include "core/db/SqlError.h"
#include "core/files/DiskSpace.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>

namespace qm {
namespace {

// SQLite answers SQLITE_FULL also for a table whose row numbers are used
// up; a disk with this much room did not run out of it.
constexpr qint64 kRoomyDiskBytes = 64 * DiskSpace::MegaByte;
// A write that failed with a bare I/O error on a disk with less room than
// this failed for want of room (the error of extending the shared-memory
// file of the write-ahead log, for one, does not always keep its cause).
constexpr qint64 kNoRoomBytes = DiskSpace::MegaByte;

bool IsReadError(int code) { return code == SQLITE_IOERR_READ || code == SQLITE_IOERR_SHORT_READ; }

} // namespace

TSqlError TSqlError::FromConnection(sqlite3* db, int code, const QString& prefix)
{
    const QString sqliteMessage =
        prefix + (db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code)));
    const int primary = code & 0xff;
    // SQLite keeps the system error of the last I/O failure only; after
    // any other failure it would be an old one.
    const int systemErrno = db && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) ? sqlite3_system_errno(db) : 0;
    if (primary != SQLITE_FULL && primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN)
        return TSqlError(sqliteMessage, code, systemErrno, false, sqliteMessage);

    QStringList folders;
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (file && *file)
        folders << QFileInfo(QFile::decodeName(file)).absolutePath();
    folders << DiskSpace::SqliteTempFolder();
    qint64 free = -1;
    const QString folder = DiskSpace::TightestFolder(folders, &free);
    bool full = DiskSpace::IsFullErrno(systemErrno);
    if (!full && primary == SQLITE_FULL)
        full = free >= 0 && free < kRoomyDiskBytes;
    if (!full && primary == SQLITE_IOERR && !IsReadError(code))
        full = free >= 0 && free < kNoRoomBytes;
    if (!full)
        return TSqlError(sqliteMessage, code, systemErrno, false, sqliteMessage);
    return TSqlError(DiskSpace::FullMessage(folder), code, systemErrno, true, sqliteMessage);
}

std::optional<TSqlError> TSqlError::FromCheck(const QString& checkText)
{
    static const QRegularExpression kUnreadable(
        QStringLiteral("(?:Page (\\d+): )?unable to get the page\\. error code=(\\d+)"));
    const QRegularExpressionMatch m = kUnreadable.match(checkText);
    if (!m.hasMatch())
        return std::nullopt;
    const int code = m.captured(2).toInt();
    const QString page = m.captured(1);
    TSqlError error(QString::fromUtf8(sqlite3_errstr(code))
                        + (page.isEmpty() ? QStringLiteral(" while a page was read")
                                          : QStringLiteral(" while page %1 was read").arg(page)),
                    code);
    if (!error.IsLocalFault())
        return std::nullopt;
    return error;
}

TSqlError TSqlError::DiskFull(const QString& folder, qint64 neededBytes)
{
    return TSqlError(DiskSpace::FullMessage(folder, neededBytes), SQLITE_FULL, 0, true,
                     QString::fromUtf8(sqlite3_errstr(SQLITE_FULL)));
}

bool TSqlError::IsLocalFault() const
{
    if (FDiskFull)
        return true;
    switch (PrimaryCode()) {
    case SQLITE_IOERR:
        // A read that ends before the file does: the file is cut short.
        return FCode != SQLITE_IOERR_SHORT_READ;
    case SQLITE_FULL:
    case SQLITE_NOMEM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_INTERRUPT:
    case SQLITE_PROTOCOL:
    case SQLITE_NOLFS:
        return true;
    default:
        return false;
    }
}

TLocalFault TSqlError::LocalFault() const
{
    if (!IsLocalFault())
        return {};
    return {Message(), FDiskFull};
}

} // namespace qm
