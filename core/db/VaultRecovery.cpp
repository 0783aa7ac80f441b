#include "core/db/VaultRecovery.h"
#include "core/files/FileRoutines.h"

#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/db/DatabaseFileCheck.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/files/KeptFiles.h"
#include "core/files/TempFolders.h"
#include "platform/DurableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::VaultRecovery {
namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

bool Exists(const QString& path)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0;
}

bool Remove(const QString& path) { return ::unlink(Native(path).constData()) == 0; }

// Whether both names lead to one file.
bool SameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    return ::stat(Native(a).constData(), &sa) == 0 && ::stat(Native(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

// The kept vault takes the vault's name again: its journal files first, the
// file last, so that once the vault is there it comes with its own journal;
// the folder on the disk after it. A rollback journal left beside the name
// is not the kept vault's: it goes first, so that it is never played into it.
bool PutBack(const QString& aside, const QString& vault)
{
    bool ok = !Exists(vault + QStringLiteral("-journal")) || Remove(vault + QStringLiteral("-journal"));
    for (int i = int(Sidecars().size()) - 1; i >= 0; --i) {
        const QString side = Sidecars().at(i);
        if (Exists(aside + side) && std::rename(Native(aside + side).constData(), Native(vault + side).constData()) != 0)
            ok = false;
    }
    return ok && Exists(vault) && SyncFolder(QFileInfo(vault).absolutePath());
}

// The file a path names, as the note keeps it ("<device> <inode>"), or
// "none".
QString FileIdentity(const QString& path)
{
    struct stat st {};
    if (::stat(Native(path).constData(), &st) != 0)
        return QStringLiteral("none");
    return QStringLiteral("%1 %2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}

constexpr const char* kNoteHead = "Quillmere restore";
constexpr const char* kNoteEnd = "end";
// A note is a few lines; anything longer is not one.
constexpr qint64 kNoteMaxBytes = 64 * 1024;

struct TRestoreNote {
    bool Present = false;
    bool Whole = false;     // written to its end (else the restore had not begun)
    QString Backup;         // the backup's file as the user chose it; empty when unknown
    QString PreviousVault;  // FileIdentity of the vault before the restore
};

TRestoreNote ReadRestoreNote(const QString& vault)
{
    TRestoreNote note;
    const QString path = RestoreNotePath(vault);
    if (!Exists(path))
        return note;
    note.Present = true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return note;
    const QList<QByteArray> lines = f.read(kNoteMaxBytes).split('\n');
    if (lines.size() < 4 || lines.first() != kNoteHead)
        return note;
    for (const QByteArray& line : lines) {
        if (line.startsWith("backup "))
            note.Backup = QString::fromUtf8(line.mid(7));
        else if (line.startsWith("vault "))
            note.PreviousVault = QString::fromLatin1(line.mid(6));
        else if (line == kNoteEnd)
            note.Whole = !note.PreviousVault.isEmpty();
    }
    return note;
}

QString NativePath(const QString& path) { return QDir::toNativeSeparators(path); }

QString PreviousRemoved() { return QStringLiteral("The vault you had before has been removed, as a restore does."); }

// What the start tells of a restore that did not finish: which vault the
// user has, and detail (what was kept, and where).
// through: the swap had run to its end (the program ended before the user
// read that it was done, by a stop or by a lock that started it again).
QString RestoreNotice(const TRestoreNote& note, const TOutcome& outcome, const QString& detail, bool through)
{
    const QString backup = note.Backup.isEmpty() ? QStringLiteral("a backup")
                                                 : QStringLiteral("the backup %1").arg(NativePath(note.Backup));
    const QString stopped = QStringLiteral("Quillmere was stopped while it was restoring %1").arg(backup);
    QString text;
    if (outcome.Vault == TRestoredVault::Restored && through)
        text = QStringLiteral("Quillmere has restored %1. Your vault is now the restored one, with everything the "
                              "backup holds.")
                   .arg(backup);
    else if (outcome.Vault == TRestoredVault::Restored)
        text = stopped + QStringLiteral(", once the backup had taken the place of your vault. Your vault is now the "
                                        "restored one, with everything the backup holds.");
    else if (outcome.Vault == TRestoredVault::Previous && outcome.PutBack)
        text = stopped + QStringLiteral(". Your vault is the one you had before, with everything in it: it has been "
                                        "put back in its place.");
    else if (outcome.Vault == TRestoredVault::Previous)
        text = stopped + QStringLiteral(", before the backup took the place of your vault. Your vault is the one you "
                                        "had before, with everything in it.");
    else
        text = stopped + QLatin1Char('.');
    if (!detail.isEmpty())
        text += QLatin1Char(' ') + detail;
    if (outcome.Vault == TRestoredVault::Previous)
        text += QStringLiteral(" Restore the backup again if you still want it.");
    return text;
}

} // namespace

QString UnpackRoot() { return AppPaths::DatabaseDir() + QStringLiteral("/.unpack"); }

QString StagedPath(const QString& vault) { return vault + QStringLiteral(".restore-new"); }
QString AsidePath(const QString& vault) { return vault + QStringLiteral(".restore-old"); }
QString RestoreNotePath(const QString& vault) { return vault + QStringLiteral(".restore-note"); }

const QStringList& Sidecars()
{
    static const QStringList s = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
    return s;
}

QString WriteRestoreNote(const QString& vault, const QString& backup, int* error)
{
    const QString path = RestoreNotePath(vault);
    const QByteArray text = QByteArray(kNoteHead) + "\nbackup " + backup.toUtf8().replace('\n', ' ') + "\nvault "
        + FileIdentity(vault).toLatin1() + '\n' + kNoteEnd + '\n';
    int failure = WriteFileDurably(path, text);
    if (!failure && !SyncFolder(QFileInfo(vault).absolutePath()))
        failure = errno ? errno : EIO;
    if (error)
        *error = failure;
    if (!failure)
        return {};
    ::unlink(Native(path).constData());
    return QString::fromLocal8Bit(std::strerror(failure));
}

bool RemoveRestoreNote(const QString& vault)
{
    const QString path = RestoreNotePath(vault);
    if (Exists(path) && !Remove(path))
        return false;
    return SyncFolder(QFileInfo(vault).absolutePath());
}

bool RollBackHotJournal(const QString& database, QString* why)
{
    const QString journal = database + QStringLiteral("-journal");
    struct stat st {};
    if (::lstat(Native(journal).constData(), &st) != 0 || st.st_size == 0)
        return true; // none, or one that holds nothing (SQLite takes it as such)
    try {
        // Any read of a connection that may write plays a hot journal back
        // into the file and removes it; one that is not hot is left alone.
        TSqliteConnection db;
        db.Open(database, TSqliteConnection::TOpenMode::ReadWrite);
        db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    } catch (const TSqlError& e) {
        if (why)
            *why = e.Message();
        return false;
    }
    if (::lstat(Native(journal).constData(), &st) == 0 && st.st_size > 0) {
        if (why)
            *why = QStringLiteral("the journal %1 is still there").arg(journal);
        return false;
    }
    return true;
}

TOutcome RecoverInterruptedRestore(const QString& tempFolder)
{
    TOutcome outcome;
    const QString routine = QStringLiteral("RecoverInterruptedRestore: ");
    const QString vault = AppPaths::UserDatabasePath();
    const QString aside = AsidePath(vault);
    const QString staged = StagedPath(vault);
    const TRestoreNote note = ReadRestoreNote(vault);
    bool settled = true; // nothing of the restore is left for a later start
    bool through = false; // the swap had run to its end
    QString detail;      // what the notice adds: a file kept, one that could not be checked
    // The previous vault's second name, or the copy of it kept aside, with
    // its journal files.
    const auto removeAside = [&] {
        for (const QString& side : Sidecars())
            if (Exists(aside + side) && Remove(aside + side))
                ++outcome.RemovedFiles;
    };

    // A vault placed by an older program's restore still in the rollback
    // journal's mode, stopped while it was being written: it cannot be
    // read until its journal is played back.
    const QString journal = vault + QStringLiteral("-journal");
    const bool hotJournal = QFileInfo(journal).size() > 0;
    QString rollBack;
    const bool rolledBack = RollBackHotJournal(vault, &rollBack);
    if (!rolledBack)
        LogFileAdd(routine + QStringLiteral("the journal %1 could not be played back: %2").arg(journal, rollBack));
    else if (hotJournal)
        LogFileAdd(routine + QStringLiteral("the unfinished write in the journal %1 was rolled back").arg(journal));

    if (Exists(aside) && TSqliteConnection::IsLogWithoutDatabase(vault)) {
        LogFileAdd(routine + QStringLiteral("the vault %1 is empty or missing while its log holds data; the previous "
                                            "vault %2 is left beside it")
                                 .arg(vault, aside));
        outcome.Vault = TRestoredVault::Unknown;
        settled = false;
        detail = QStringLiteral("The file of your vault %1 is empty or missing beside its log; the vault you had "
                                "before the restore is kept, unchanged, as %2 in the folder %3.")
                     .arg(NativePath(vault), QFileInfo(aside).fileName(), NativePath(QFileInfo(aside).absolutePath()));
    } else if (Exists(aside) && !Exists(vault)) {
        // The journal files first, the database last: once the vault is
        // there again it comes with its own journal.
        outcome.PutBack = PutBack(aside, vault);
        if (outcome.PutBack) {
            LogFileAdd(routine + QStringLiteral("the vault was missing after a restore that did not finish; the "
                                                "previous vault %1 was put back")
                                     .arg(vault));
            outcome.Vault = TRestoredVault::Previous;
        } else {
            LogFileAdd(routine + QStringLiteral("the previous vault %1 could not be put back").arg(aside));
            outcome.Vault = TRestoredVault::Unknown;
            settled = false;
            detail = QStringLiteral("Your vault was missing, and the vault you had before, kept as %1 in the folder "
                                    "%2, could not be put back in its place.")
                         .arg(QFileInfo(aside).fileName(), NativePath(QFileInfo(aside).absolutePath()));
        }
    } else if (Exists(aside) && SameFile(aside, vault)) {
        // The restore stopped before the new vault took the vault's name:
        // the kept name is a second name of the vault itself.
        removeAside();
        LogFileAdd(routine + QStringLiteral("a restore that did not finish had left the vault as it was; its second "
                                            "name was removed"));
        outcome.Vault = TRestoredVault::Previous;
    } else if (Exists(aside) && note.Whole && note.PreviousVault == FileIdentity(vault)) {
        // The vault could not be given a second name, and a copy of it was
        // being kept aside when the restore stopped: the vault in place is
        // the previous one, and the copy (whole or not) goes.
        removeAside();
        LogFileAdd(routine + QStringLiteral("a restore that did not finish had left the vault as it was; the copy of "
                                            "it kept aside was removed"));
        outcome.Vault = TRestoredVault::Previous;
    } else if (Exists(aside)) {
        // The new vault had taken the vault's place; the previous one goes
        // only once the new one has proved sound.
        const DatabaseFileCheck::TProbe probe = DatabaseFileCheck::Probe(vault);
        if (probe.Local.IsSet()) {
            LogFileAdd(routine + QStringLiteral("the restored vault %1 could not be checked (%2); the previous vault "
                                                "%3 is left beside it")
                                     .arg(vault, probe.Local.Message, aside));
            outcome.Vault = TRestoredVault::Restored;
            settled = false;
            detail = QStringLiteral("The restored vault could not be checked (%1); the vault you had before is kept "
                                    "beside it, as %2 in the folder %3, until a start has checked the restored one.")
                         .arg(probe.Local.Message, QFileInfo(aside).fileName(),
                              NativePath(QFileInfo(aside).absolutePath()));
        } else if (probe.Fault.isEmpty()) {
            removeAside();
            LogFileAdd(routine + QStringLiteral("a restore that did not finish had put the new vault in place, and it "
                                                "is sound; the previous vault kept beside it was removed"));
            outcome.Vault = TRestoredVault::Restored;
            detail = PreviousRemoved();
        } else {
            // The restored one is kept as it is, and the previous one
            // takes the vault's name again.
            QString kept;
            const QString notKept = KeptFiles::KeepAside({vault, vault + QStringLiteral("-wal"),
                                                          vault + QStringLiteral("-shm"),
                                                          vault + QStringLiteral("-journal")},
                                                         &kept);
            bool ok = notKept.isEmpty();
            for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
                if (ok && Exists(vault + side) && !Remove(vault + side))
                    ok = false;
            ok = ok && PutBack(aside, vault);
            outcome.PutBack = ok;
            if (ok) {
                LogFileAdd(routine + QStringLiteral("the vault a restore that did not finish had put in place is not "
                                                    "sound (%1); it is kept in %2 and the previous vault was put back")
                                         .arg(probe.Fault, kept));
                outcome.Vault = TRestoredVault::Previous;
                detail = QStringLiteral("The restored vault is not sound (%1); it is kept in the folder %2. Delete "
                                        "that folder once you no longer need it.")
                             .arg(probe.Fault, NativePath(kept));
            } else {
                LogFileAdd(routine + QStringLiteral("the vault a restore that did not finish had put in place is not "
                                                    "sound (%1), but the previous vault %2 could not be put back: %3")
                                         .arg(probe.Fault, aside, notKept.isEmpty() ? QStringLiteral("a rename failed")
                                                                                     : notKept));
                outcome.Vault = TRestoredVault::Unknown;
                settled = false;
                detail = QStringLiteral("The restored vault is not sound (%1), and the vault you had before, kept as "
                                        "%2 in the folder %3, could not be put back in its place%4.")
                             .arg(probe.Fault, QFileInfo(aside).fileName(), NativePath(QFileInfo(aside).absolutePath()),
                                  kept.isEmpty() ? QString()
                                                 : QStringLiteral("; the restored one is kept in the folder %1")
                                                       .arg(NativePath(kept)));
            }
        }
    } else if (note.Present) {
        // Nothing of the restore lies beside the vault: it stopped before
        // the previous vault had a second name, or once the swap was
        // through. The vault in place tells which.
        outcome.Vault = !note.Whole || note.PreviousVault == FileIdentity(vault) ? TRestoredVault::Previous
                                                                                  : TRestoredVault::Restored;
        through = outcome.Vault == TRestoredVault::Restored;
        if (through)
            detail = PreviousRemoved();
        LogFileAdd(routine + QStringLiteral("a restore that did not finish left the %1 vault in place")
                                 .arg(outcome.Vault == TRestoredVault::Previous ? QStringLiteral("previous")
                                                                                : QStringLiteral("restored")));
    }
    if (!rolledBack && Exists(journal)) {
        settled = false;
        detail += (detail.isEmpty() ? QString() : QStringLiteral(" "))
            + QStringLiteral("The journal %1 beside your vault could not be played back into it (%2).")
                  .arg(NativePath(journal), rollBack);
    }
    // The staged copy, and any journal a stop left of it: a restore that
    // left only these had not touched the vault.
    bool stagedLeft = false;
    for (const QString& side : Sidecars() + QStringList{QStringLiteral("-journal")})
        if (Exists(staged + side) && Remove(staged + side)) {
            ++outcome.RemovedFiles;
            stagedLeft = true;
        }

    if (outcome.Vault != TRestoredVault::None || note.Present || stagedLeft) {
        if (outcome.Vault == TRestoredVault::None)
            outcome.Vault = TRestoredVault::Previous;
        outcome.Notice = RestoreNotice(note, outcome, detail, through);
        if (settled && note.Present && !RemoveRestoreNote(vault))
            LogFileAdd(routine + QStringLiteral("the restore's note %1 could not be removed").arg(RestoreNotePath(vault)));
    }

    // Unpack folders beside the vault are all leftovers: one program runs
    // on a vault at a time.
    for (const QString& name : FolderEntryNames(UnpackRoot())) {
        const QString path = UnpackRoot() + QLatin1Char('/') + name;
        if (IsOwnRealFolder(path) && QDir(path).removeRecursively())
            ++outcome.RemovedFolders;
    }
    outcome.RemovedFolders += TempFolders::SweepEnded(tempFolder);
    if (outcome.RemovedFolders > 0)
        LogFileAdd(routine + QStringLiteral("%1 stale unpack folders removed").arg(outcome.RemovedFolders));
    return outcome;
}
int RemoveUnfinishedBackups(const QString& backupFolder)
{
    int removed = 0;
    for (const QString& name : FolderEntryNames(backupFolder)) {
        const bool copy = name.endsWith(QLatin1String(".s3db.part"), Qt::CaseInsensitive);
        // The archive's own temporary file, and the one the zip library
        // writes beside it ("<archive>.XXXXXX").
        const bool archive = name.startsWith(QLatin1String(".qmzip-"))
            && (name.endsWith(QLatin1String(".zip")) || name.contains(QLatin1String(".zip.")));
        if (!copy && !archive)
            continue;
        const QString path = backupFolder + QLatin1Char('/') + name;
        struct stat st {};
        if (::lstat(Native(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
            && Remove(path))
            ++removed;
    }
    if (removed > 0)
        LogFileAdd(QStringLiteral("RemoveUnfinishedBackups: %1 files of a backup that did not finish removed from %2")
                       .arg(removed)
                       .arg(backupFolder));
    return removed;
}

TOpeningLeftovers::TOpeningLeftovers(const QString& database) : FDatabase(database)
{
    for (const QString& side : Sidecars())
        if (!Exists(database + side))
            FMissing << side;
}

int TOpeningLeftovers::Remove()
{
    // A database this start made holds nothing of the user's: it goes with
    // its journal files. Of a database that was there, only the shared
    // memory goes (SQLite makes it again from the log), and a log that
    // holds nothing.
    const bool madeDatabase = FMissing.contains(QString());
    int removed = 0;
    for (const QString& side : FMissing) {
        const QString path = FDatabase + side;
        struct stat st {};
        if (::lstat(Native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (!madeDatabase && side == QLatin1String("-wal") && st.st_size > 0)
            continue; // committed changes wait in it
        if (::unlink(Native(path).constData()) == 0)
            ++removed;
    }
    if (removed > 0)
        LogFileAdd(QStringLiteral("TOpeningLeftovers: %1 files that a failed opening of %2 made were removed")
                       .arg(removed)
                       .arg(FDatabase));
    return removed;
}

} // namespace qm::VaultRecovery
