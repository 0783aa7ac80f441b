#include "core/StartFiles.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Housekeeping.h"
#include "core/LogFile.h"
#include "core/db/DatabaseFileCheck.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/LogRebuild.h"
#include "core/db/WriteAheadLog.h"
#include "core/db/ladder/LibraryLadder.h"
#include "core/db/ladder/UserLadder.h"
#include "core/db/ladder/VaultLayout.h"
#include "core/files/AccessFaults.h"
#include "core/files/DataFolders.h"
#include "core/files/DiskSpace.h"
#include "core/files/FileRoutines.h"
#include "core/files/KeptFiles.h"
#include "core/files/PrivateModes.h"
#include "core/files/StartUpkeep.h"
#include "platform/DurableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::StartFiles {
namespace {

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }
QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }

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

// The newest backup, and how to get it back: a backup is a password-
// protected archive that only the program's restore reads, so the way is a
// start on a new vault and the restore from there.
QString BackupSentence()
{
    const QString newest = NewestBackup();
    if (newest.isEmpty())
        return QStringLiteral("No backup of the vault was found in %1.")
            .arg(Native(AppPaths::DataSubFolder(QLatin1String(DataFolders::Backups))));
    const QString vault = AppPaths::UserDatabasePath();
    return QStringLiteral("The newest backup of the vault is %1. A backup is a password-protected archive that only "
                          "Quillmere's restore reads (copied into place, it is no vault). To go back to it, move %2 "
                          "and the files beside it whose names begin with %2 out of the folder %3 and start "
                          "Quillmere, which then makes a new, empty vault; on its start screen choose Settings, then "
                          "Restore, then Local, and pick %4.")
        .arg(Native(newest), QFileInfo(vault).fileName(), Native(QFileInfo(vault).absolutePath()),
             QFileInfo(newest).fileName());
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

// What SQLite and the layout checks make of a database rebuilt from a log.
struct TProof {
    QString Unsound;   // not sound (SQLite's words), or of a newer program
    QString Foreign;   // sound, but not a database of this program of its kind
    TLocalFault Local; // the file could not be read for this computer's sake
    int Version = 0;   // VERSION.VER (0: none)
};

// Whether SQLite finds the file sound (its integrity check, and for the
// vault a version this program reads), and whether it is what it is to be:
// a vault or a picture library of this program, as the layout checks know
// them (a log of any other database is never taken for one).
TProof Prove(const QString& path, const TNames& names)
{
    TProof p;
    try {
        TSqliteConnection db;
        db.Open(path, TSqliteConnection::TOpenMode::ReadOnlyForeign); // with the quick check
        const QString integrity = db.QueryValue(QStringLiteral("PRAGMA integrity_check")).toString();
        if (const std::optional<TSqlError> unread = TSqlError::FromCheck(integrity))
            throw *unread;
        if (integrity != QLatin1String("ok")) {
            p.Unsound = QStringLiteral("SQLite's integrity check says: ") + integrity;
            return p;
        }
        if (db.TableExists(QStringLiteral("VERSION"))) {
            const QVariant ver = db.QueryValue(QStringLiteral("SELECT VER FROM VERSION"));
            p.Version = ver.isValid() && !ver.isNull() ? ver.toInt() : 0;
        }
        const int newest = names.IsVault ? TUserLadder::CurrentVersion : TLibraryLadder::CurrentVersion;
        const QString newer = QStringLiteral("it was written by a newer version of Quillmere (version %1)").arg(p.Version);
        if (names.IsVault) {
            if (p.Version > newest)
                p.Unsound = newer;
            else if (const QString fault = VaultLayout::Check(db); !fault.isEmpty())
                p.Foreign = TLibraryLadder::LayoutFault(db).isEmpty()
                    ? QStringLiteral("that database is Quillmere's picture library, not a vault")
                    : QStringLiteral("that database is not a vault of Quillmere (%1)").arg(fault);
        } else if (const QString fault = TLibraryLadder::LayoutFault(db); fault.isEmpty()) {
            if (p.Version > newest)
                p.Unsound = newer;
        } else if (VaultLayout::Check(db).isEmpty()) {
            p.Foreign = QStringLiteral("that database is a vault of Quillmere, not the picture library");
        } else if (p.Version > newest) {
            p.Unsound = newer;
        } else {
            p.Foreign = QStringLiteral("that database is not a picture library of Quillmere (%1)").arg(fault);
        }
    } catch (const TSqlError& e) {
        p.Local = e.LocalFault();
        p.Unsound = e.Message();
    }
    return p;
}

// For the vault: how to start afresh instead (where a backup is named, the
// way back to it says so already: it begins with a start on a new vault).
QString NewVaultSentence(const TNames& names, const QString& folder, const QString& what)
{
    return names.IsVault && NewestBackup().isEmpty()
        ? QStringLiteral("To start with a new, empty vault instead, first move %1 out of the folder %2.")
              .arg(what, Native(folder))
        : QString();
}

// What the start tells of a file rebuilt from its log.
QString RebuiltNotice(const TNames& names, const QString& path, const LogRebuild::TNote& note, const QString& kept,
                      bool stoppedBefore)
{
    QString text = note.Kept.isEmpty() && stoppedBefore
        ? QStringLiteral("Quillmere has rebuilt %1, %2, from its log, with everything in it.").arg(names.File, Native(path))
        : QStringLiteral("The file of %1, %2, %3, but its log held the whole of it: Quillmere has rebuilt %1 from the "
                         "log, with everything in it.")
              .arg(names.File, Native(path),
                   note.WasMissing ? QStringLiteral("was missing") : QStringLiteral("was empty"));
    if (stoppedBefore)
        text += QStringLiteral(" Quillmere was stopped while it did so at an earlier start, and has finished it now.");
    if (!kept.isEmpty())
        text += QStringLiteral(" The old files are kept, unchanged, in %1; delete that folder once you have seen that "
                               "nothing is missing.")
                    .arg(Native(kept));
    return text;
}

// A file that is empty or missing while its log holds something: rebuilt
// from a log that holds the whole of a database of its kind, else left as
// it is. A rebuild an earlier start began and was stopped in is done again
// into the same kept folder (LogRebuild.h).
TVerdict FromLogAlone(const QString& path, const TNames& names, qint64 fileSize)
{
    const QString log = path + QStringLiteral("-wal");
    const QString folder = QFileInfo(path).absolutePath();
    const LogRebuild::TNote earlier = LogRebuild::ReadNote(path);
    const qint64 logSize = SizeOf(log);
    const QString state = fileSize < 0 ? QStringLiteral("is missing") : QStringLiteral("is empty");
    const QString found = QStringLiteral("its file %1 %2, and its log %3 (%4 bytes) lies beside it")
                              .arg(Native(path), state, Native(log))
                              .arg(logSize);
    QString keep = QStringLiteral("Quillmere has changed nothing: keep these files, what they hold may still be "
                                  "recovered.");
    if (!earlier.Kept.isEmpty() && IsOwnRealFolder(earlier.Kept))
        keep += QStringLiteral(" The files as they were when Quillmere began to rebuild %1 are kept in %2.")
                    .arg(names.File, Native(earlier.Kept));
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
                                NewVaultSentence(names, folder, QStringLiteral("these files"))));
    }

    // Built aside and proved sound, and a database of its kind, before
    // anything else moves.
    const QString rebuilt = LogRebuild::RebuiltPath(path);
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
    const TProof proof = Prove(rebuilt, names);
    if (!proof.Unsound.isEmpty() || !proof.Foreign.isEmpty())
        ::unlink(Encoded(rebuilt).constData());
    if (!proof.Unsound.isEmpty())
        return Refusal(QStringLiteral("Quillmere cannot open %1: %2, holding a whole database, but what it holds is "
                                      "not sound (%3). %4 %5")
                           .arg(names.File, found, proof.Unsound, keep, WhatToDo(names)),
                       proof.Local);
    if (!proof.Foreign.isEmpty())
        return Refusal(QStringLiteral("Quillmere cannot open %1: %2, holding a whole database, but %3. %4 %5 %6")
                           .arg(names.File, found, proof.Foreign, keep, WhatToDo(names),
                                NewVaultSentence(names, folder, QStringLiteral("these files"))));

    // The files as they were are kept in a folder of their own (links to
    // the same files: nothing is copied), then the rebuilt file takes the
    // database's name in one step, and only then the log goes; a note
    // beside them names the folder until the user has been told.
    QString kept;
    const QString notPlaced = LogRebuild::Place(path, rebuilt, fileSize < 0, earlier, &kept);
    if (!notPlaced.isEmpty())
        return Refusal(QStringLiteral("Quillmere cannot open %1: %2, holding the whole database, but the database "
                                      "rebuilt from it could not take its place: %3. %4")
                           .arg(names.File, found, notPlaced, keep));
    TVerdict v;
    v.Version = proof.Version;
    v.Checked = true;
    v.Notice = RebuiltNotice(names, path, LogRebuild::TNote{true, kept, fileSize < 0}, kept, earlier.Present);
    v.RebuildNoteOf = path;
    LogFileAdd(QStringLiteral("StartFiles: %1 rebuilt from its log (%2 pages); the files as they were are kept in %3")
                   .arg(path)
                   .arg(contents.DatabasePages)
                   .arg(kept));
    return v;
}

// The look at a database's files: a file empty or missing beside its log is
// rebuilt from the log (or refused); one an earlier start rebuilt and put in
// place, but was stopped before it had told the user, is finished and told;
// any other is looked at as it is (asItIs).
TVerdict Look(const QString& path, const TNames& names, const std::function<TVerdict()>& asItIs)
{
    const qint64 size = SizeOf(path);
    if (size <= 0 && SizeOf(path + QStringLiteral("-wal")) > 0)
        return FromLogAlone(path, names, size);
    const LogRebuild::TNote note = LogRebuild::ReadNote(path);
    if (!note.Present)
        return asItIs();
    if (size <= 0) {
        // Neither the file nor its log is there any more: the note tells of
        // nothing that is.
        LogFileAdd(QStringLiteral("StartFiles: the note %1 of a rebuild from the log was left, but neither the file "
                                  "nor its log is there; the note is removed")
                       .arg(LogRebuild::NotePath(path)));
        LogRebuild::Settle(path);
        return asItIs();
    }
    const QString kept = LogRebuild::Finish(path, note);
    TVerdict v = asItIs();
    if (!v.Refused) {
        v.Notice = RebuiltNotice(names, path, note, kept, true);
        v.RebuildNoteOf = path;
        LogFileAdd(QStringLiteral("StartFiles: the rebuild of %1 from its log that an earlier start began is finished")
                       .arg(path));
    }
    return v;
}

// A file that is there with nothing in it, no log beside it.
TVerdict EmptyFile(const QString& path, const TNames& names)
{
    return Refusal(QStringLiteral("Quillmere cannot open %1 %2: the file is empty, and no log with anything in it lies "
                                  "beside it. It has not been changed. %3 %4")
                       .arg(names.File, Native(path), WhatToDo(names),
                            NewVaultSentence(names, QFileInfo(path).absolutePath(), QStringLiteral("the file"))));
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

// The picture library that is there, looked at as it is.
TVerdict LibraryAsItIs(const QString& path)
{
    const TNames& names = LibraryNames();
    const qint64 size = SizeOf(path);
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

// The vault that is there (or not), looked at as it is.
TVerdict VaultAsItIs(const QString& path, bool fullCheck)
{
    const TNames& names = VaultNames();
    const qint64 size = SizeOf(path);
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

} // namespace

QString KeptFolderPrefix() { return KeptFiles::Prefix(); }

void NoticeShown(const TVerdict& verdict)
{
    if (!verdict.RebuildNoteOf.isEmpty())
        LogRebuild::Settle(verdict.RebuildNoteOf);
}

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
    // keeps this account out is told at once. (SQLite keeps the -wal and
    // -shm of a vault that is a link beside the file it leads to.)
    const QString vault = LinkedFile(AppPaths::UserDatabasePath());
    const bool linked = vault != AppPaths::UserDatabasePath();
    const QString linkedFolder = QFileInfo(vault).absolutePath();
    const QString both = QStringLiteral("your vault and the picture library");
    QList<AccessFaults::TFault> faults = AccessFaults::ToFolder(AppPaths::DatabaseDir(), QStringLiteral("the folder"), both);
    const bool readOnlyDisk = !faults.isEmpty() && faults.first().Error == EROFS;
    const auto add = [&](const QList<AccessFaults::TFault>& found) {
        for (const AccessFaults::TFault& f : found)
            if (!(readOnlyDisk && f.Error == EROFS))
                faults << f;
    };
    const auto sides = [](const TNames& names) {
        return std::array<std::pair<QString, QString>, 3>{
            {{QString(), names.File}, {QStringLiteral("-wal"), names.Log}, {QStringLiteral("-shm"), names.Shm}}};
    };
    // (a vault that is a link: SQLite writes its log beside the file it
    // leads to)
    if (linked)
        add(AccessFaults::ToFolder(linkedFolder, QStringLiteral("the folder"), QStringLiteral("your vault")));
    for (const TNames* names : {&LibraryNames(), &VaultNames()}) {
        const QString path = names->IsVault ? vault : AppPaths::LibraryDatabasePath();
        for (const auto& [side, what] : sides(*names))
            add(AccessFaults::ToFile(path + side, what));
    }
    // The settings file holds the count of wrong picks that a lock-out
    // keeps across a restart: a start that could not write it would let a
    // restart end the lock-out. (It is written anew beside itself and put
    // in its place: its folder must take a new file.)
    const QString settings = AppSettings::FilePath();
    const QString settingsFolder = QFileInfo(settings).absolutePath();
    const QString settingsName = QStringLiteral("the settings file");
    add(AccessFaults::ToFolder(settingsFolder, QStringLiteral("the folder"), settingsName, true));
    add(AccessFaults::ToFile(settings, settingsName));
    // What must be this account's alone, once the start has taken away
    // what group and others were given of its own: another account's, or
    // open to others still, it is named (on a disk mounted read-only, once
    // the disk is writable: the start could change nothing on it).
    if (!readOnlyDisk) {
        QList<AccessFaults::TFault> own = AccessFaults::ToOwn(AppPaths::DataFolder(), QStringLiteral("the folder"), both);
        own += AccessFaults::ToOwn(AppPaths::DatabaseDir(), QStringLiteral("the folder"), both);
        if (linked)
            own += AccessFaults::ToOwn(linkedFolder, QStringLiteral("the folder"), QStringLiteral("your vault"));
        for (const auto& [side, what] : sides(VaultNames()))
            own += AccessFaults::ToOwn(vault + side, what);
        own += AccessFaults::ToOwn(settingsFolder, QStringLiteral("the folder"), settingsName);
        own += AccessFaults::ToOwn(settings, settingsName);
        for (const AccessFaults::TFault& f : own)
            if (std::none_of(faults.cbegin(), faults.cend(), [&](const AccessFaults::TFault& named) {
                    return QDir::cleanPath(named.Path) == QDir::cleanPath(f.Path);
                }))
                faults << f;
    }
    // What this start took away of the group's and others' rights to what
    // it names is said: the rest stays as it was.
    QStringList tightened = StartUpkeep::Tightened();
    for (QString& path : tightened)
        path = QDir::cleanPath(path);
    const bool named = std::any_of(faults.cbegin(), faults.cend(), [&](const AccessFaults::TFault& f) {
        return tightened.contains(QDir::cleanPath(f.Path));
    });
    const QString unchanged = named ? QStringLiteral("Only what the group and other accounts could do with %1 was taken "
                                                     "away; nothing else has been changed")
                                          .arg(faults.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"))
                                    : QStringLiteral("Nothing has been changed");
    return AccessFaults::Message(faults, QStringLiteral("Quillmere"),
                                 readOnlyDisk ? unchanged + QLatin1Char('.') : unchanged + QStringLiteral(" and nothing is damaged."),
                                 QStringLiteral("start Quillmere again"));
}

TVerdict CheckLibrary()
{
    const QString path = AppPaths::LibraryDatabasePath();
    return Look(path, LibraryNames(), [&] { return LibraryAsItIs(path); });
}

TVerdict CheckVault(bool fullCheck)
{
    const QString path = AppPaths::UserDatabasePath();
    return Look(path, VaultNames(), [&] { return VaultAsItIs(path, fullCheck); });
}

} // namespace qm::StartFiles
