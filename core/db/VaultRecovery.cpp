#include "core/db/VaultRecovery.h"
#include "core/files/FileRoutines.h"

#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/db/DatabaseFileCheck.h"
#include "core/db/SqliteConnection.h"
#include "core/files/KeptFiles.h"
#include "core/files/TempFolders.h"
#include "platform/DurableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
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
// the folder on the disk after it.
bool PutBack(const QString& aside, const QString& vault)
{
    bool ok = true;
    for (int i = int(Sidecars().size()) - 1; i >= 0; --i) {
        const QString side = Sidecars().at(i);
        if (Exists(aside + side) && std::rename(Native(aside + side).constData(), Native(vault + side).constData()) != 0)
            ok = false;
    }
    return ok && Exists(vault) && SyncFolder(QFileInfo(vault).absolutePath());
}

} // namespace

QString UnpackRoot() { return AppPaths::DatabaseDir() + QStringLiteral("/.unpack"); }

QString StagedPath(const QString& vault) { return vault + QStringLiteral(".restore-new"); }
QString AsidePath(const QString& vault) { return vault + QStringLiteral(".restore-old"); }

const QStringList& Sidecars()
{
    static const QStringList s = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
    return s;
}

TOutcome RecoverInterruptedRestore(const QString& tempFolder)
{
    TOutcome outcome;
    const QString routine = QStringLiteral("RecoverInterruptedRestore: ");
    const QString vault = AppPaths::UserDatabasePath();
    const QString aside = AsidePath(vault);
    const QString staged = StagedPath(vault);

    if (Exists(aside) && TSqliteConnection::IsLogWithoutDatabase(vault)) {
        LogFileAdd(routine + QStringLiteral("the vault %1 is empty or missing while its log holds data; the previous "
                                            "vault %2 is left beside it")
                                 .arg(vault, aside));
    } else if (Exists(aside) && !Exists(vault)) {
        // The journal files first, the database last: once the vault is
        // there again it comes with its own journal.
        outcome.PutBack = PutBack(aside, vault);
        if (outcome.PutBack) {
            LogFileAdd(routine + QStringLiteral("the vault was missing after a restore that did not finish; the "
                                                "previous vault %1 was put back")
                                     .arg(vault));
            outcome.Notice = QStringLiteral("Quillmere was stopped while a backup was being restored. Your previous "
                                            "database has been put back; restore the backup again if you still want it.");
        } else {
            LogFileAdd(routine + QStringLiteral("the previous vault %1 could not be put back").arg(aside));
        }
    } else if (Exists(aside) && SameFile(aside, vault)) {
        // The restore stopped before the new vault took the vault's name:
        // the kept name is a second name of the vault itself.
        for (const QString& side : Sidecars())
            if (Exists(aside + side) && Remove(aside + side))
                ++outcome.RemovedFiles;
        LogFileAdd(routine + QStringLiteral("a restore that did not finish had left the vault as it was; its second "
                                            "name was removed"));
    } else if (Exists(aside)) {
        // The new vault had taken the vault's place; the previous one goes
        // only once the new one has proved sound.
        const DatabaseFileCheck::TProbe probe = DatabaseFileCheck::Probe(vault);
        if (probe.Local.IsSet()) {
            LogFileAdd(routine + QStringLiteral("the restored vault %1 could not be checked (%2); the previous vault "
                                                "%3 is left beside it")
                                     .arg(vault, probe.Local.Message, aside));
        } else if (probe.Fault.isEmpty()) {
            for (const QString& side : Sidecars())
                if (Exists(aside + side) && Remove(aside + side))
                    ++outcome.RemovedFiles;
            LogFileAdd(routine + QStringLiteral("a restore that did not finish had put the new vault in place, and it "
                                                "is sound; the previous vault kept beside it was removed"));
        } else {
            // The restored one is kept as it is, and the previous one
            // takes the vault's name again.
            QString kept;
            const QString notKept = KeptFiles::KeepAside(
                {vault, vault + QStringLiteral("-wal"), vault + QStringLiteral("-shm")}, &kept);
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
                outcome.Notice = QStringLiteral("Quillmere was stopped while a backup was being restored, and the "
                                                "restored vault is not sound (%1). Your previous database has been "
                                                "put back. The restored one is kept in %2; delete that folder once "
                                                "you no longer need it, and restore the backup again if you still "
                                                "want it.")
                                     .arg(probe.Fault, QDir::toNativeSeparators(kept));
            } else {
                LogFileAdd(routine + QStringLiteral("the vault a restore that did not finish had put in place is not "
                                                    "sound (%1), but the previous vault %2 could not be put back: %3")
                                         .arg(probe.Fault, aside, notKept.isEmpty() ? QStringLiteral("a rename failed")
                                                                                     : notKept));
            }
        }
    }
    for (const QString& side : Sidecars())
        if (Exists(staged + side) && Remove(staged + side))
            ++outcome.RemovedFiles;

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
