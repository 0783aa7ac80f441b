#include "core/db/VaultRecovery.h"

#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/db/SqliteConnection.h"
#include "core/ui/ScreenRoutines.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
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

// A folder of ours: a real folder (not a link to one) owned by this user.
bool IsOwnFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The names in a folder, "." and ".." left out; none when it cannot be read.
QStringList EntryNames(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(Native(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

// Whether a file below the folder is open in a process of this machine (as
// far as /proc shows this user).
bool OpenInAnyProcess(const QString& folder)
{
    const QByteArray prefix = Native(folder) + '/';
    for (const QString& pid : EntryNames(QStringLiteral("/proc"))) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        const QString fds = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        for (const QString& fd : EntryNames(fds)) {
            char target[4096];
            const ssize_t n = ::readlink(Native(fds + QLatin1Char('/') + fd).constData(), target, sizeof target);
            if (n > 0 && QByteArray(target, int(n)).startsWith(prefix))
                return true;
        }
    }
    return false;
}

// A folder in which a foreign file was copied for reading
// ("quillmere-read-<process id>-XXXXXX") is a leftover once its process has
// ended. One of an older program, named without the process, is one while
// no process holds a file in it.
bool IsStaleReadCopy(const QString& folder, const QString& name)
{
    const QString rest = name.mid(TSqliteConnection::PrivateCopyPrefix().size());
    const int dash = rest.indexOf(QLatin1Char('-'));
    bool isNumber = false;
    const qint64 pid = dash > 0 ? rest.left(dash).toLongLong(&isNumber) : 0;
    if (!isNumber || pid <= 0)
        return !OpenInAnyProcess(folder);
    if (pid == ::getpid())
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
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
    } else if (Exists(aside)) {
        if (!Exists(vault)) {
            // The journal files first, the database last: once the vault is
            // there again it comes with its own journal.
            bool ok = true;
            for (int i = int(Sidecars().size()) - 1; i >= 0; --i) {
                const QString side = Sidecars().at(i);
                if (Exists(aside + side)
                    && std::rename(Native(aside + side).constData(), Native(vault + side).constData()) != 0)
                    ok = false;
            }
            outcome.PutBack = ok && Exists(vault);
            if (outcome.PutBack) {
                LogFileAdd(routine + QStringLiteral("the vault was missing after a restore that did not finish; the "
                                                    "previous vault %1 was put back")
                                         .arg(vault));
            } else {
                LogFileAdd(routine + QStringLiteral("the previous vault %1 could not be put back").arg(aside));
            }
        } else {
            for (const QString& side : Sidecars())
                if (Exists(aside + side) && Remove(aside + side))
                    ++outcome.RemovedFiles;
            LogFileAdd(routine + QStringLiteral("a restore that did not finish had put the new vault in place; the "
                                                "previous vault kept beside it was removed"));
        }
    }
    for (const QString& side : Sidecars())
        if (Exists(staged + side) && Remove(staged + side))
            ++outcome.RemovedFiles;

    // The names are read and compared by their beginning before anything
    // else: the temporary folder can hold thousands of entries, and asking
    // for each one's type (or matching each against a wildcard) costs a
    // start several milliseconds.
    const QString readCopy = TSqliteConnection::PrivateCopyPrefix();
    const auto sweep = [&outcome, &readCopy](const QString& folder, const QStringList& prefixes) {
        for (const QString& name : EntryNames(folder)) {
            if (!prefixes.isEmpty()
                && std::none_of(prefixes.cbegin(), prefixes.cend(),
                                [&name](const QString& prefix) { return name.startsWith(prefix); }))
                continue;
            const QString path = folder + QLatin1Char('/') + name;
            if (!IsOwnFolder(path))
                continue;
            // Copies of foreign files being read by a program still running
            // (a test beside this one, say) are theirs.
            if (name.startsWith(readCopy) && !IsStaleReadCopy(path, name))
                continue;
            if (QDir(path).removeRecursively())
                ++outcome.RemovedFolders;
        }
    };
    sweep(UnpackRoot(), {});
    if (!tempFolder.isEmpty())
        sweep(tempFolder, {QStringLiteral("quillmere-restore-"), QStringLiteral("quillmere-sync-"), readCopy});
    if (outcome.RemovedFolders > 0)
        LogFileAdd(routine + QStringLiteral("%1 stale unpack folders removed").arg(outcome.RemovedFolders));
    // Told last: the question waits for the user, the clearing does not.
    if (outcome.PutBack)
        ShowPlainMessage(QStringLiteral("Quillmere was stopped while a backup was being restored. Your previous "
                                        "database has been put back; restore the backup again if you still want it."));
    return outcome;
}

int RemoveUnfinishedBackups(const QString& backupFolder)
{
    int removed = 0;
    for (const QString& name : EntryNames(backupFolder)) {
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
