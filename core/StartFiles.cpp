#include "core/StartFiles.h"
#include "core/AppPaths.h"
#include "core/Housekeeping.h"
#include "core/LogFile.h"
#include "core/db/DatabaseFileCheck.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/WriteAheadLog.h"
#include "core/db/ladder/LibraryLadder.h"
#include "core/db/ladder/UserLadder.h"
#include "core/files/AccessFaults.h"
#include "core/files/DataFolders.h"
#include "core/files/DiskSpace.h"
#include "core/files/KeptFiles.h"
#include "platform/DurableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::StartFiles {
namespace {

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }
QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }
QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// How the files of one database are called in what the user reads.
struct TNames {
    QString File, Log, Shm; // "your vault", "the log of your vault", ...
    bool IsVault;
};
const TNames& VaultNames()
{
    static const TNames n{QStringLiteral("your vault"), QStringLiteral("the log of your vault"),
                          QStringLiteral("the shared-memory file of your vault"), true};
    return n;
}
const TNames& LibraryNames()
{
    static const TNames n{QStringLiteral("the picture library"), QStringLiteral("the log of the picture library"),
                          QStringLiteral("the shared-memory file of the picture library"), false};
    return n;
}

QString BackupSentence()
{
    const QString newest = NewestBackup();
    return newest.isEmpty()
        ? QStringLiteral("No backup of the vault was found in %1.")
              .arg(Native(AppPaths::DataSubFolder(QLatin1String(DataFolders::Backups))))
        : QStringLiteral("The newest backup of the vault is %1.").arg(Native(newest));
}

qint64 SizeOf(const QString& path)
{
    struct stat st {};
    return ::stat(Encoded(path).constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

TVerdict Refusal(const QString& message, const TLocalFault& local = {})
{
    TVerdict v;
    v.Refused = true;
    v.Message = message;
    v.Local = local;
    return v;
}

// What the start says when it refuses a file it cannot use as it is.
QString WhatToDo(const TNames& names)
{
    return names.IsVault ? BackupSentence()
                         : QStringLiteral("Quillmere cannot start without it; put a sound copy of the picture library "
                                          "in its place.");
}

// Whether SQLite finds the file sound: its integrity check, and for the
// vault a version this program reads. An empty text, or what is wrong.
QString ProveSound(const QString& path, const TNames& names, int* version, TLocalFault* local)
{
    try {
        TSqliteConnection db;
        db.Open(path, TSqliteConnection::TOpenMode::ReadOnlyForeign); // with the quick check
        const QString integrity = db.QueryValue(QStringLiteral("PRAGMA integrity_check")).toString();
        if (const std::optional<TSqlError> unread = TSqlError::FromCheck(integrity))
            throw *unread;
        if (integrity != QLatin1String("ok"))
            return QStringLiteral("SQLite's integrity check says: ") + integrity;
        if (db.TableExists(QStringLiteral("VERSION"))) {
            const QVariant ver = db.QueryValue(QStringLiteral("SELECT VER FROM VERSION"));
            *version = ver.isValid() && !ver.isNull() ? ver.toInt() : 0;
        }
        const int newest = names.IsVault ? TUserLadder::CurrentVersion : TLibraryLadder::CurrentVersion;
        if (*version > newest)
            return QStringLiteral("it was written by a newer version of Quillmere (version %1)").arg(*version);
    } catch (const TSqlError& e) {
        *local = e.LocalFault();
        return e.Message();
    }
    return {};
}

// A file that is empty or missing while its log holds something: rebuilt
// from a log that holds the whole database, else left as it is.
TVerdict FromLogAlone(const QString& path, const TNames& names, qint64 fileSize)
{
    const QString log = path + QStringLiteral("-wal");
    const QString folder = QFileInfo(path).absolutePath();
    const qint64 logSize = SizeOf(log);
    const QString state = fileSize < 0 ? QStringLiteral("is missing") : QStringLiteral("is empty");
    const QString found = QStringLiteral("its file %1 %2, and its log %3 (%4 bytes) lies beside it")
                              .arg(Native(path), state, Native(log))
                              .arg(logSize);
    const QString keep = QStringLiteral("Quillmere has changed nothing: keep these files, what they hold may still be "
                                        "recovered.");
    const WriteAheadLog::TContents contents = WriteAheadLog::Read(log);
    if (!contents.Error.isEmpty())
        return Refusal(QStringLiteral("Quillmere cannot open %1: %2, but the log cannot be read (%3). %4 %5")
                           .arg(names.File, found, contents.Error, keep, WhatToDo(names)),
                       TLocalFault{contents.Error, false});
    if (!contents.IsWhole()) {
        const QString detail = !contents.HasHeader ? QStringLiteral("it is not a log Quillmere can read")
            : !contents.HoldsCommits()
            ? QStringLiteral("no change written into it was ever completed")
            : QStringLiteral("%1 of the %2 pages of the database are not in it; the first missing is page %3")
                  .arg(contents.DatabasePages - contents.PagesHeld)
                  .arg(contents.DatabasePages)
                  .arg(contents.FirstPageMissing);
        return Refusal(QStringLiteral("Quillmere cannot open %1: %2, but the log holds only part of a database (%3). "
                                      "%4 %5 %6")
                           .arg(names.File, found, detail, keep, WhatToDo(names),
                                names.IsVault ? QStringLiteral("To start with a new, empty vault instead, first move "
                                                               "these files out of the folder %1.")
                                                    .arg(Native(folder))
                                              : QString()));
    }

    // Built aside and proved sound before anything else moves.
    const QString rebuilt = path + QStringLiteral(".rebuilt");
    ::unlink(Encoded(rebuilt).constData());
    const qint64 bytes = qint64(contents.DatabasePages) * contents.PageSize;
    if (DiskSpace::LacksRoom(folder, bytes))
        return Refusal(DiskSpace::FullMessage(folder, bytes), {DiskSpace::FullMessage(folder, bytes), true});
    const QString written = WriteAheadLog::Rebuild(log, rebuilt);
    if (!written.isEmpty()) {
        if (DiskSpace::LacksRoom(folder, bytes))
            return Refusal(DiskSpace::FullMessage(folder, bytes), {DiskSpace::FullMessage(folder, bytes), true});
        return Refusal(QStringLiteral("Quillmere cannot open %1: %2, holding the whole database, but the database "
                                      "could not be written from it into %3 (%4). %5")
                           .arg(names.File, found, Native(folder), written, keep),
                       TLocalFault{written, false});
    }
    TVerdict v;
    TLocalFault local;
    const QString unsound = ProveSound(rebuilt, names, &v.Version, &local);
    if (!unsound.isEmpty()) {
        ::unlink(Encoded(rebuilt).constData());
        return Refusal(QStringLiteral("Quillmere cannot open %1: %2, holding a whole database, but what it holds is "
                                      "not sound (%3). %4 %5")
                           .arg(names.File, found, unsound, keep, WhatToDo(names)),
                       local);
    }
    // The files as they were go into a folder of their own (links to the
    // same files: nothing is copied); once they are there for good, the
    // rebuilt file takes the database's name in one step, and only then the
    // log goes. A stop at any point leaves the log beside the file it
    // describes, or the files in the kept folder.
    QString kept;
    const QString notKept = KeptFiles::KeepAside({path, log, path + QStringLiteral("-shm")}, &kept);
    if (!notKept.isEmpty()) {
        ::unlink(Encoded(rebuilt).constData());
        return Refusal(QStringLiteral("Quillmere cannot open %1: %2, holding the whole database, but the files could "
                                      "not be kept aside before the database is rebuilt from the log: %3. %4")
                           .arg(names.File, found, notKept, keep));
    }
    if (std::rename(Encoded(rebuilt).constData(), Encoded(path).constData()) != 0 || !SyncFolder(folder)) {
        const QString reason = SystemError(errno);
        ::unlink(Encoded(rebuilt).constData());
        return Refusal(QStringLiteral("Quillmere cannot open %1: %2, holding the whole database, but the database "
                                      "rebuilt from it could not take its place (%3). %4")
                           .arg(names.File, found, reason, keep));
    }
    for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        ::unlink(Encoded(path + side).constData());
    SyncFolder(folder);
    v.Checked = true;
    v.Notice = QStringLiteral("The file of %1, %2, %3, but its log held the whole of it: Quillmere has rebuilt %1 "
                              "from the log, with everything in it. The old files are kept, unchanged, in %4; "
                              "delete that folder once you have seen that nothing is missing.")
                   .arg(names.File, Native(path), fileSize < 0 ? QStringLiteral("was missing") : QStringLiteral("was empty"),
                        Native(kept));
    LogFileAdd(QStringLiteral("StartFiles: %1 rebuilt from its log (%2 pages); the files as they were are kept in %3")
                   .arg(path)
                   .arg(contents.DatabasePages)
                   .arg(kept));
    return v;
}

// A file that is there with nothing in it, no log beside it.
TVerdict EmptyFile(const QString& path, const TNames& names)
{
    return Refusal(QStringLiteral("Quillmere cannot open %1 %2: the file is empty, and no log with anything in it lies "
                                  "beside it. It has not been changed. %3 %4")
                       .arg(names.File, Native(path), WhatToDo(names),
                            names.IsVault ? QStringLiteral("To start with a new, empty vault instead, first move the "
                                                           "file out of the folder %1.")
                                                .arg(Native(QFileInfo(path).absolutePath()))
                                          : QString()));
}

TVerdict Damaged(const QString& path, const TNames& names, const QString& fault)
{
    return Refusal(QStringLiteral("Quillmere cannot open %1 %2: it is damaged (%3). The file has not been changed; "
                                  "keep it, it may still be recovered. %4")
                       .arg(names.File, Native(path), fault, WhatToDo(names)));
}

TVerdict Local(const QString& path, const TNames& names, const TLocalFault& fault)
{
    return Refusal(fault.DiskFull ? fault.Message
                                  : QStringLiteral("Quillmere cannot read %1 %2: %3. The file has not been changed.")
                                        .arg(names.File, Native(path), fault.Message),
                   fault);
}

} // namespace

QString KeptFolderPrefix() { return KeptFiles::Prefix(); }

QString DamagedVaultMessage(const QString& fault)
{
    return QStringLiteral("Quillmere has found your vault %1 damaged (%2) and stops: nothing more is written to it and "
                          "no backup is made of it. The file has not been changed; keep it, it may still be "
                          "recovered. %3")
        .arg(Native(AppPaths::UserDatabasePath()), fault, BackupSentence());
}

QString UncheckedVaultMessage(const TLocalFault& fault)
{
    const QString vault = AppPaths::UserDatabasePath();
    const QString log = vault + QStringLiteral("-wal");
    const QString files = SizeOf(log) > 0
        ? QStringLiteral("your vault %1 and its log %2").arg(Native(vault), Native(log))
        : QStringLiteral("your vault %1").arg(Native(vault));
    const QString stop = QStringLiteral("This is a fault of this computer, not of your vault. Quillmere stops: nothing "
                                        "has been written to the vault, no backup has been made of it, and its files "
                                        "have not been changed.");
    if (fault.DiskFull)
        return QStringLiteral("Quillmere could not finish its check of %1. %2. %3").arg(files, fault.Message, stop);
    return QStringLiteral("Quillmere could not check %1: reading failed twice on this computer (%2). %3 Close any "
                          "other program that may be using these files, make sure the disk holding them works (the "
                          "system log tells of disk errors), and start Quillmere again.")
        .arg(files, fault.Message, stop);
}

QString AccessFault()
{
    // The folders on the way, then every file of both databases: all that
    // keeps this account out is told at once.
    QList<AccessFaults::TFault> faults = AccessFaults::ToFolder(
        AppPaths::DatabaseDir(), QStringLiteral("the folder"), QStringLiteral("your vault and the picture library"));
    const bool readOnlyDisk = !faults.isEmpty() && faults.first().Error == EROFS;
    for (const TNames* names : {&LibraryNames(), &VaultNames()}) {
        const QString path = names->IsVault ? AppPaths::UserDatabasePath() : AppPaths::LibraryDatabasePath();
        for (const auto& [side, what] : {std::pair{QString(), names->File}, std::pair{QStringLiteral("-wal"), names->Log},
                                         std::pair{QStringLiteral("-shm"), names->Shm}})
            for (const AccessFaults::TFault& f : AccessFaults::ToFile(path + side, what))
                if (!(readOnlyDisk && f.Error == EROFS))
                    faults << f;
    }
    return AccessFaults::Message(faults, QStringLiteral("Quillmere"),
                                 readOnlyDisk ? QStringLiteral("Nothing has been changed.")
                                              : QStringLiteral("Nothing has been changed and nothing is damaged."),
                                 QStringLiteral("start Quillmere again"));
}

TVerdict CheckLibrary()
{
    const QString path = AppPaths::LibraryDatabasePath();
    const TNames& names = LibraryNames();
    const qint64 size = SizeOf(path);
    if (size <= 0 && SizeOf(path + QStringLiteral("-wal")) > 0)
        return FromLogAlone(path, names, size);
    if (size < 0)
        return Refusal(QStringLiteral("The picture library %1 is missing. Quillmere cannot start without it.").arg(Native(path)));
    if (size == 0)
        return EmptyFile(path, names);
    // A library whose header looks sound is opened as it is. One whose
    // header does not is judged by SQLite with its log: a checkpoint stopped
    // part-way leaves the file shorter than its header says, the rest
    // waiting in the log.
    const QString header = DatabaseFileCheck::HeaderFault(path);
    if (header.isEmpty())
        return {};
    if (SizeOf(path + QStringLiteral("-wal")) <= 0)
        return Damaged(path, names, header);
    const DatabaseFileCheck::TProbe probe = DatabaseFileCheck::Probe(path);
    if (probe.Local.IsSet())
        return Local(path, names, probe.Local);
    if (!probe.Fault.isEmpty())
        return Damaged(path, names, probe.Fault);
    TVerdict v;
    v.Checked = true;
    v.Version = probe.Version;
    return v;
}

TVerdict CheckVault(bool fullCheck)
{
    const QString path = AppPaths::UserDatabasePath();
    const TNames& names = VaultNames();
    const qint64 size = SizeOf(path);
    if (size <= 0 && SizeOf(path + QStringLiteral("-wal")) > 0)
        return FromLogAlone(path, names, size);
    if (size < 0) {
        TVerdict v;
        v.New = true;
        return v;
    }
    if (size == 0)
        return EmptyFile(path, names);
    const DatabaseFileCheck::TProbe probe =
        fullCheck ? DatabaseFileCheck::Probe(path) : DatabaseFileCheck::ProbeStart(path);
    if (probe.Local.IsSet())
        return Local(path, names, probe.Local);
    if (!probe.Fault.isEmpty())
        return Damaged(path, names, probe.Fault);
    TVerdict v;
    v.Version = probe.Version;
    v.Checked = probe.Checked;
    if (v.Version > TUserLadder::CurrentVersion)
        return Refusal(QStringLiteral("Your vault %1 was written by a newer version of Quillmere (version %2; this "
                                      "program reads versions up to %3). It has not been changed. Please use the "
                                      "newer program.")
                           .arg(Native(path))
                           .arg(v.Version)
                           .arg(TUserLadder::CurrentVersion));
    return v;
}

} // namespace qm::StartFiles
