#include "exchange/backup/VaultSwap.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/db/VaultRecovery.h"
#include "core/db/ladder/VaultLayout.h"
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

const QStringList& Sidecars() { return VaultRecovery::Sidecars(); }

QString& KillPoint()
{
    static QString point;
    return point;
}

} // namespace

void SetVaultSwapFault(TVaultSwapFault fault) { Fault() = std::move(fault); }
void SetVaultSwapKillPoint(const QString& point) { KillPoint() = point; }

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
        const QString layout = VaultLayout::Check(foreign);
        if (!layout.isEmpty())
            return layout;
        const QString integrity = VaultLayout::IntegrityCheck(foreign);
        if (integrity != QLatin1String("ok"))
            return QStringLiteral("the integrity check says: ") + integrity;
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
    const QString staged = VaultRecovery::StagedPath(vault);
    const QString aside = VaultRecovery::AsidePath(vault);
    auto fail = [&](const QString& reason) {
        LogFileAdd(QStringLiteral("ImportDatabase: the database was not replaced: ") + reason);
        if (error)
            *error = reason;
        return false;
    };
    // For tests: the program dies here; nothing after this point runs.
    auto killed = [&](const char* point) {
        if (KillPoint() != QLatin1String(point))
            return false;
        if (error)
            *error = QStringLiteral("stopped at ") + QLatin1String(point);
        return true;
    };

    // 0. The vault's write-ahead log folded into the file, so that the file
    // alone is the whole vault; the emptied journal files go.
    if (Exists(vault)) {
        QString reason;
        try {
            TSqliteConnection db;
            db.Open(vault, TSqliteConnection::TOpenMode::ReadWrite);
            auto st = db.Prepare(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            if (st.Next() && st.Int(0) != 0)
                reason = QStringLiteral("the vault is still in use");
        } catch (const TSqlError& e) {
            reason = e.Message();
        }
        if (!reason.isEmpty())
            return fail(QStringLiteral("the vault could not be prepared: ") + reason);
        if (QFileInfo(vault + QStringLiteral("-wal")).size() > 0)
            return fail(QStringLiteral("the vault's journal could not be folded in"));
        for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            ::unlink(Native(vault + side).constData());
    }

    // 1. The new file beside the vault, on the disk.
    for (const QString& side : VaultRecovery::Sidecars())
        if (Exists(staged + side) && ::unlink(Native(staged + side).constData()) != 0)
            return fail(QStringLiteral("%1 is in the way").arg(staged + side));
    if (killed("stage"))
        return false;
    if (!StepAllowed("stage") || !CopyDurably(newFile, staged)) {
        ::unlink(Native(staged).constData());
        return fail(QStringLiteral("the backup could not be copied beside the vault"));
    }
    SyncFolder(folder);

    // 2. The old vault kept under a second name (a hard link: the same file,
    // no copy) until the new one has proved itself. The vault's own name
    // keeps pointing at it meanwhile.
    if (killed("aside"))
        return false;
    for (const QString& side : VaultRecovery::Sidecars())
        ::unlink(Native(aside + side).constData());
    const bool hadVault = Exists(vault);
    bool kept = StepAllowed("aside");
    if (kept && hadVault)
        kept = ::link(Native(vault).constData(), Native(aside).constData()) == 0 || CopyDurably(vault, aside);
    if (!kept) {
        ::unlink(Native(aside).constData());
        ::unlink(Native(staged).constData());
        SyncFolder(folder);
        return fail(QStringLiteral("the vault could not be kept aside"));
    }
    SyncFolder(folder);

    // 3. The new file takes the vault's name in one step: at every moment
    // the name holds either the old vault or the new one.
    if (killed("place"))
        return false;
    auto putBack = [&] {
        // The new vault's journal files (opening it made them) go; the old
        // vault takes its name back in one step.
        for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            ::unlink(Native(vault + side).constData());
        if (hadVault && !Rename(aside, vault))
            LogFileAdd(QStringLiteral("ImportDatabase: %1 could not be put back; it is kept as %2").arg(vault, aside));
        ::unlink(Native(staged).constData());
        SyncFolder(folder);
    };
    if (!StepAllowed("place") || !Rename(staged, vault)) {
        ::unlink(Native(aside).constData());
        ::unlink(Native(staged).constData());
        SyncFolder(folder);
        return fail(QStringLiteral("the backup could not take the vault's place"));
    }
    SyncFolder(folder);

    // 4. It opens and is sound.
    if (killed("check"))
        return false;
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
    if (killed("cleanup"))
        return false;
    ::unlink(Native(aside).constData());
    SyncFolder(folder);
    return true;
}

} // namespace qm
