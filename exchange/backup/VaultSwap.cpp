#include "exchange/backup/VaultSwap.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/db/ladder/UserLadder.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace qm {
namespace {

TVaultSwapFault& Fault()
{
    static TVaultSwapFault fault;
    return fault;
}

bool StepAllowed(const char* step) { return !Fault() || Fault()(QLatin1String(step)); }

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

bool Exists(const QString& path) { return ::access(Native(path).constData(), F_OK) == 0; }

bool Rename(const QString& from, const QString& to)
{
    return std::rename(Native(from).constData(), Native(to).constData()) == 0;
}

void SyncFolder(const QString& folder)
{
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A new file (mode 0600) with the bytes of source, on the disk when it returns true.
bool CopyDurably(const QString& source, const QString& target)
{
    const int in = ::open(Native(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(Native(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, chunk.data(), size_t(chunk.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; done < n && ok;) {
            const ssize_t w = ::write(out, chunk.constData() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
        if (!ok)
            break;
    }
    ok = ok && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok)
        ::unlink(Native(target).constData());
    return ok;
}

const QStringList& Sidecars()
{
    static const QStringList s = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
    return s;
}

} // namespace

void SetVaultSwapFault(TVaultSwapFault fault) { Fault() = std::move(fault); }

QString CheckRestoredDatabase(TSqliteConnection& foreign)
{
    try {
        if (!foreign.TableExists(QStringLiteral("VERSION")))
            return QStringLiteral("it has no VERSION table");
        const QVariant ver = foreign.QueryValue(QStringLiteral("SELECT VER FROM VERSION"));
        bool ok = false;
        const int version = ver.toInt(&ok);
        if (!ok || version < 1 || version > UserSchema::CurrentVersion)
            return QStringLiteral("its version %1 is not one this program reads").arg(ver.toString());
        const int active = foreign
                               .QueryValue(QStringLiteral(
                                   "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')"))
                               .toInt();
        if (active > 0)
            return QStringLiteral("it holds triggers or views");
    } catch (const TSqlError& e) {
        return e.Message();
    }
    return {};
}

QString CheckRestoredDatabaseUpgrades(const QString& file, const QString& scratchFolder)
{
    const QString scratch = scratchFolder + QStringLiteral("/upgrade-check.s3db");
    for (const QString& side : Sidecars())
        ::unlink(Native(scratch + side).constData());
    if (!CopyDurably(file, scratch))
        return QStringLiteral("it could not be copied for the check");
    QString reason;
    try {
        TSqliteConnection db;
        db.Open(scratch, TSqliteConnection::TOpenMode::ReadWrite);
        TUserLadder(db).Run();
        for (const QString& table : UserSchema::TableNames())
            if (!db.TableExists(table)) {
                reason = QStringLiteral("the table %1 is missing after the upgrade").arg(table);
                break;
            }
    } catch (const std::exception& e) {
        reason = QStringLiteral("it cannot be brought to the current version: %1").arg(QString::fromUtf8(e.what()));
    }
    for (const QString& side : Sidecars())
        ::unlink(Native(scratch + side).constData());
    return reason;
}

bool SwapVault(const QString& newFile, QString* error)
{
    const QString vault = AppPaths::UserDatabasePath();
    const QString folder = QFileInfo(vault).absolutePath();
    const QString staged = vault + QStringLiteral(".restore-new");
    const QString aside = vault + QStringLiteral(".restore-old");
    auto fail = [&](const QString& reason) {
        LogFileAdd(QStringLiteral("ImportDatabase: the database was not replaced: ") + reason);
        if (error)
            *error = reason;
        return false;
    };

    // 1. The new file beside the vault, on the disk.
    for (const QString& side : Sidecars())
        if (Exists(staged + side) && ::unlink(Native(staged + side).constData()) != 0)
            return fail(QStringLiteral("%1 is in the way").arg(staged + side));
    if (!StepAllowed("stage") || !CopyDurably(newFile, staged)) {
        ::unlink(Native(staged).constData());
        return fail(QStringLiteral("the backup could not be copied beside the vault"));
    }

    // 2. The vault and its journal files aside. Leftovers of an earlier
    // attempt that failed halfway make room first.
    for (const QString& side : Sidecars())
        ::unlink(Native(aside + side).constData());
    QStringList moved;
    bool asideOk = StepAllowed("aside");
    for (const QString& side : Sidecars()) {
        if (!asideOk || !Exists(vault + side))
            continue;
        if (Rename(vault + side, aside + side))
            moved << side;
        else
            asideOk = false;
    }
    bool placed = false;
    auto putBack = [&] {
        // Only the new vault (and what opening it made) leaves the vault's
        // place; the old files return to it.
        if (placed)
            for (const QString& side : Sidecars())
                ::unlink(Native(vault + side).constData());
        for (const QString& side : moved)
            if (!Rename(aside + side, vault + side))
                LogFileAdd(QStringLiteral("ImportDatabase: %1 could not be put back; it is kept as %2")
                               .arg(vault + side, aside + side));
        ::unlink(Native(staged).constData());
        SyncFolder(folder);
    };
    if (!asideOk) {
        putBack();
        return fail(QStringLiteral("the vault could not be set aside"));
    }

    // 3. The new file in the vault's place.
    if (!StepAllowed("place") || !Rename(staged, vault)) {
        putBack();
        return fail(QStringLiteral("the backup could not take the vault's place"));
    }
    placed = true;
    SyncFolder(folder);

    // 4. It opens and is sound.
    QString check;
    try {
        TSqliteConnection db;
        db.Open(vault, TSqliteConnection::TOpenMode::ReadWrite);
        check = db.QuickCheck();
        if (check == QLatin1String("ok") && !db.TableExists(QStringLiteral("VERSION")))
            check = QStringLiteral("no VERSION table");
    } catch (const TSqlError& e) {
        check = e.Message();
    }
    if (check != QLatin1String("ok") || !StepAllowed("check")) {
        putBack();
        return fail(QStringLiteral("the new vault does not open: %1").arg(check));
    }

    // 5. Only now the old vault goes.
    for (const QString& side : moved)
        ::unlink(Native(aside + side).constData());
    SyncFolder(folder);
    return true;
}

} // namespace qm
