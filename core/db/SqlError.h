#pragma once
#include "core/files/LocalFault.h"

#include <QString>
#include <optional>
#include <stdexcept>

struct sqlite3;

namespace qm {

// A database failure carrying SQLite's own message and result code.
class TSqlError : public std::runtime_error {
public:
    TSqlError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), FCode(code), FSqliteMessage(message) {}

    // A failure of the connection db with the (extended) result code:
    // prefix followed by SQLite's message, with the system error behind it.
    // When the failure is a full disk, the message is the one of
    // DiskSpace::FullMessage for the disk that ran out of room (the one
    // holding the database or SQLite's temporary files, whichever has less),
    // and SQLite's own words stay in SqliteMessage().
    static TSqlError FromConnection(sqlite3* db, int code, const QString& prefix = QString());
    // What SQLite's check of the pages (quick_check, integrity_check) says
    // when it could not read a page at all ("unable to get the page. error
    // code=N"): a failure of that code when it lies with this computer (a
    // disk that fails to read, memory, a lock), to be named as such and not
    // as damage; none when the text says nothing of the kind.
    static std::optional<TSqlError> FromCheck(const QString& checkText);
    // A write into the folder that found no room: DiskSpace::FullMessage,
    // with the code SQLITE_FULL.
    static TSqlError DiskFull(const QString& folder, qint64 neededBytes = 0);

    int Code() const { return FCode; }
    int PrimaryCode() const { return FCode & 0xff; }
    int SystemErrno() const { return FSystemErrno; }
    QString Message() const { return QString::fromStdString(what()); }
    QString SqliteMessage() const { return FSqliteMessage; }

    // No room was left on a disk to write to (the message says which).
    bool IsDiskFull() const { return FDiskFull; }
    // The failure lies with this computer (a disk that is full or fails,
    // memory, a file held or locked by another program) and not with what
    // the database holds: a file read from outside is not to be blamed.
    bool IsLocalFault() const;
    // The failure as a local fault (its message and whether the disk is
    // full); empty when it lies with the database.
    TLocalFault LocalFault() const;

private:
    TSqlError(const QString& message, int code, int systemErrno, bool diskFull, const QString& sqliteMessage)
        : std::runtime_error(message.toStdString()), FCode(code), FSystemErrno(systemErrno), FDiskFull(diskFull),
          FSqliteMessage(sqliteMessage)
    {
    }

    int FCode;
    int FSystemErrno = 0;
    bool FDiskFull = false;
    QString FSqliteMessage;
};

} // namespace qm
