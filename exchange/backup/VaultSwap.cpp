#include "exchange/backup/VaultSwap.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/VaultCheck.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/db/VaultRecovery.h"
#include "core/db/ladder/LadderError.h"
#include "core/db/ladder/UserLadder.h"
#include "core/db/ladder/VaultLayout.h"
#include "core/files/DiskSpace.h"
#include "core/model/SlotWriter.h"
#include "platform/DurableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The folder's entries on the disk (SyncFolder); step names the point for
// the test hook ("sync-stage", ...).
bool SyncFolder(const QString& folder, const char* step)
{
    if (*step && !StepAllowed(step))
        return false;
    return qm::SyncFolder(folder);
}

// What a failed copy of source into folder tells the user: a full disk as
// such, any other failure with the system's words.
TLocalFault CopyFault(int error, const QString& source, const QString& folder, const QString& what)
{
    if (DiskSpace::IsFullErrno(error) || DiskSpace::LacksRoom(folder, QFileInfo(source).size()))
        return {DiskSpace::FullMessage(folder, QFileInfo(source).size()), true};
    return {QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error))), false};
}

// Row numbers are held as 32-bit whole numbers by the program; a file whose
// rows or counters come near their end would make new rows fail or land on
// the wrong ones.
constexpr qint64 kMaxRowNumber = qint64(1) << 30;

QString RowNumbersFault(TSqliteConnection& db)
{
    if (db.TableExists(QStringLiteral("sqlite_sequence"))) {
        auto st = db.Prepare(QStringLiteral("SELECT name, seq FROM sqlite_sequence WHERE seq > :MAX"));
        st.BindInt(QStringLiteral("MAX"), kMaxRowNumber);
        if (st.Next())
            return QStringLiteral("the row counter of %1 stands at %2").arg(st.Text(0)).arg(st.Int(1));
    }
    for (const QString& table : UserSchema::TableNames()) {
        if (!db.TableExists(table))
            continue;
        const qint64 last = db.QueryValue(QStringLiteral("SELECT MAX(rowid) FROM %1").arg(table)).toLongLong();
        if (last > kMaxRowNumber)
            return QStringLiteral("the table %1 holds row number %2").arg(table).arg(last);
    }
    return {};
}

const QStringList& Sidecars() { return VaultRecovery::Sidecars(); }

QString& KillPoint()
{
    static QString point;
    return point;
}

// The staged copy put into write-ahead-log mode, the vault's own, and on the
// disk: the vault in place then opens without writing anything. (A backup
// is stored with a rollback journal; switching the placed vault would write
// its first page through a journal beside the vault, and a stop inside that
// write would leave a hot journal that no read-only look gets past.) Empty,
// or what failed; local is set when that lies with this computer.
QString ToWriteAheadLog(const QString& file, TLocalFault* local)
{
    try {
        TSqliteConnection db;
        db.Open(file, TSqliteConnection::TOpenMode::ReadWrite); // (the opening switches the mode)
        const QString mode = db.QueryValue(QStringLiteral("PRAGMA journal_mode")).toString();
        if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return QStringLiteral("its journal mode stays %1").arg(mode);
    } catch (const TSqlError& e) {
        *local = e.LocalFault();
        return e.Message();
    }
    // Closed, the connection has folded its (empty) log in and removed it.
    for (const char* side : {"-journal", "-wal"})
        if (Exists(file + QLatin1String(side)))
            return QStringLiteral("%1 was left beside it").arg(QFileInfo(file + QLatin1String(side)).fileName());
    const int fd = ::open(Native(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    unsigned char versions[2] = {0, 0};
    const bool read = ::pread(fd, versions, 2, 18) == 2;
    const int synced = ::fdatasync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (synced != 0) {
        *local = {QString::fromLocal8Bit(std::strerror(synced)), DiskSpace::IsFullErrno(synced)};
        return local->Message;
    }
    if (!read || versions[0] != 2 || versions[1] != 2)
        return QStringLiteral("its header does not name the write-ahead log");
    return {};
}

} // namespace

void SetVaultSwapFault(TVaultSwapFault fault) { Fault() = std::move(fault); }
void SetVaultSwapKillPoint(const QString& point) { KillPoint() = point; }

QString CheckRestoredDatabase(TSqliteConnection& foreign, TLocalFault* fault)
{
    try {
        const QString schema = VaultLayout::Check(foreign);
        if (!schema.isEmpty())
            return schema;
        const QString integrity = VaultLayout::IntegrityCheck(foreign);
        if (const std::optional<TSqlError> unread = TSqlError::FromCheck(integrity))
            throw *unread;
        if (integrity != QLatin1String("ok"))
            return QStringLiteral("the integrity check says: ") + integrity;
        const QString rows = RowNumbersFault(foreign);
        if (!rows.isEmpty())
            return rows;
        const QString kinds = VaultLayout::ValueKinds(foreign);
        if (!kinds.isEmpty())
            return kinds;
    } catch (const TSqlError& e) {
        if (fault)
            *fault = e.LocalFault();
        return e.Message();
    }
    return {};
}

QString CheckRestoredDatabaseUpgrades(const QString& file, const QString& scratchFolder, TLocalFault* fault)
{
    const QString scratch = scratchFolder + QStringLiteral("/upgrade-check.s3db");
    for (const QString& side : Sidecars())
        ::unlink(Native(scratch + side).constData());
    if (const int error = CopyDurably(file, scratch)) {
        const TLocalFault local = CopyFault(error, file, scratchFolder, QStringLiteral("The backup could not be copied for its check"));
        if (fault)
            *fault = local;
        return QStringLiteral("it could not be copied for the check: ") + local.Message;
    }
    QString reason;
    try {
        TSqliteConnection db;
        db.Open(scratch, TSqliteConnection::TOpenMode::ReadWrite);
        TUserLadder(db).Run();
        // Brought up by the ladder, it is a vault of the current version.
        reason = VaultLayout::Check(db);
        if (!reason.isEmpty())
            reason = QStringLiteral("after the upgrade, ") + reason;
    } catch (const TLadderError& e) {
        if (fault)
            *fault = e.Local();
        reason = QStringLiteral("it cannot be brought to the current version: %1").arg(e.Message());
    } catch (const TSqlError& e) {
        if (fault)
            *fault = e.LocalFault();
        reason = QStringLiteral("it cannot be brought to the current version: %1").arg(e.Message());
    } catch (const std::exception& e) {
        reason = QStringLiteral("it cannot be brought to the current version: %1").arg(QString::fromUtf8(e.what()));
    }
    for (const QString& side : Sidecars())
        ::unlink(Native(scratch + side).constData());
    return reason;
}

bool SwapVault(const QString& newFile, QString* error, TLocalFault* fault, const QString& backup)
{
    // No connection of this program may stay open on the vault while its
    // files change under it.
    VaultCheck::Wait();
    TSlotWriter::StopAll();
    const QString vault = AppPaths::UserDatabasePath();
    const QString folder = QFileInfo(vault).absolutePath();
    const QString staged = VaultRecovery::StagedPath(vault);
    const QString aside = VaultRecovery::AsidePath(vault);
    // Once the note is written, it goes with a failure that has left the
    // vault as it was; one that could not put the old vault back leaves it
    // for the next start, which then says what it found.
    bool noted = false;
    auto fail = [&](const QString& reason, const TLocalFault& local = {}, bool vaultAsItWas = true) {
        LogFileAdd(QStringLiteral("ImportDatabase: the database was not replaced: ") + reason);
        if (noted && vaultAsItWas && !VaultRecovery::RemoveRestoreNote(vault))
            LogFileAdd(QStringLiteral("ImportDatabase: the restore's note %1 could not be removed")
                           .arg(VaultRecovery::RestoreNotePath(vault)));
        if (error)
            *error = reason;
        if (fault)
            *fault = local;
        return false;
    };
    const QString unsynced = QStringLiteral("the folder %1 could not be written to the disk").arg(folder);
    // For tests: the program dies here; nothing after this point runs.
    auto killed = [&](const char* point) {
        if (KillPoint() != QLatin1String(point))
            return false;
        if (error)
            *error = QStringLiteral("stopped at ") + QLatin1String(point);
        return true;
    };

    // A vault file that is empty or missing while its log holds data is not
    // replaced: the log is all there is of the vault until a start has
    // rebuilt the file from it, and a new file beside it would be read with
    // it.
    if (TSqliteConnection::IsLogWithoutDatabase(vault))
        return fail(QStringLiteral("the file of your vault %1 is empty or missing, while its log %2 beside it holds "
                                   "data that has not been read; quit Quillmere and start it again (the start rebuilds "
                                   "the vault from its log), then restore the backup if you still want it")
                        .arg(QDir::toNativeSeparators(vault), QDir::toNativeSeparators(vault + QStringLiteral("-wal"))));

    // The note of the restore, on the disk before anything changes: a start
    // after a stop at any later point tells the user which vault they have.
    if (killed("note"))
        return false;
    int noting = 0;
    const QString notWritten = StepAllowed("note") ? VaultRecovery::WriteRestoreNote(vault, backup.isEmpty() ? newFile : backup, &noting)
                                                   : QStringLiteral("refused");
    if (!notWritten.isEmpty())
        return fail(QStringLiteral("the note of the restore could not be written beside the vault: ") + notWritten,
                    noting && DiskSpace::IsFullErrno(noting)
                        ? TLocalFault{DiskSpace::FullMessage(folder, 0), true}
                        : TLocalFault{});
    noted = true;

    // 0. The vault's write-ahead log folded into the file, so that the file
    // alone is the whole vault; the emptied journal files go.
    if (!Exists(vault)) {
        // Journal files of no file hold nothing (the log is empty here).
        for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            ::unlink(Native(vault + side).constData());
    } else {
        QString reason;
        TLocalFault local;
        try {
            TSqliteConnection db;
            db.Open(vault, TSqliteConnection::TOpenMode::ReadWrite);
            auto st = db.Prepare(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            if (st.Next() && st.Int(0) != 0)
                reason = QStringLiteral("the vault is still in use");
        } catch (const TSqlError& e) {
            reason = e.Message();
            local = e.LocalFault();
        }
        if (!reason.isEmpty())
            return fail(QStringLiteral("the vault could not be prepared: ") + reason, local);
        if (QFileInfo(vault + QStringLiteral("-wal")).size() > 0)
            return fail(QStringLiteral("the vault's journal could not be folded in"));
        for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            ::unlink(Native(vault + side).constData());
    }

    // 1. The new file beside the vault, in the vault's journal mode, on the
    // disk.
    const QStringList stagedFiles = Sidecars() + QStringList{QStringLiteral("-journal")};
    auto removeStaged = [&] {
        for (const QString& side : stagedFiles)
            ::unlink(Native(staged + side).constData());
    };
    for (const QString& side : stagedFiles)
        if (Exists(staged + side) && ::unlink(Native(staged + side).constData()) != 0)
            return fail(QStringLiteral("%1 is in the way").arg(staged + side));
    if (killed("stage"))
        return false;
    const int staging = StepAllowed("stage") ? CopyDurably(newFile, staged) : EIO;
    if (staging != 0) {
        ::unlink(Native(staged).constData());
        return fail(QStringLiteral("the backup could not be copied beside the vault"),
                    CopyFault(staging, newFile, folder, QStringLiteral("The backup could not be copied beside the vault")));
    }
    {
        TLocalFault local;
        const QString unconverted = StepAllowed("stage-mode") ? ToWriteAheadLog(staged, &local) : QStringLiteral("refused");
        if (!unconverted.isEmpty()) {
            removeStaged();
            return fail(QStringLiteral("the backup's copy beside the vault could not be given the vault's journal "
                                       "mode: ")
                            + unconverted,
                        local);
        }
    }
    if (!SyncFolder(folder, "sync-stage")) {
        removeStaged();
        return fail(unsynced);
    }

    // 2. The old vault kept under a second name (a hard link: the same file,
    // no copy) until the new one has proved itself. The vault's own name
    // keeps pointing at it meanwhile.
    if (killed("aside"))
        return false;
    for (const QString& side : VaultRecovery::Sidecars())
        ::unlink(Native(aside + side).constData());
    const bool hadVault = Exists(vault);
    int keeping = StepAllowed("aside") ? 0 : EIO;
    if (!keeping && hadVault && ::link(Native(vault).constData(), Native(aside).constData()) != 0)
        keeping = CopyDurably(vault, aside);
    const bool keptSynced = !keeping && SyncFolder(folder, "sync-aside");
    if (!keptSynced) {
        ::unlink(Native(aside).constData());
        removeStaged();
        SyncFolder(folder, "");
        return keeping ? fail(QStringLiteral("the vault could not be kept aside"),
                              CopyFault(keeping, vault, folder, QStringLiteral("The database could not be kept aside")))
                       : fail(unsynced);
    }

    // 3. The new file takes the vault's name in one step: at every moment
    // the name holds either the old vault or the new one.
    if (killed("place"))
        return false;
    auto putBack = [&] {
        // The new vault's journal files (opening it made them) go; the old
        // vault takes its name back in one step.
        for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            ::unlink(Native(vault + side).constData());
        bool back = true;
        if (hadVault && !Rename(aside, vault)) {
            back = false;
            LogFileAdd(QStringLiteral("ImportDatabase: %1 could not be put back; it is kept as %2").arg(vault, aside));
        }
        removeStaged();
        if (!SyncFolder(folder, ""))
            LogFileAdd(QStringLiteral("ImportDatabase: the old vault is back, but %1").arg(unsynced));
        return back;
    };
    if (!StepAllowed("place") || !Rename(staged, vault)) {
        ::unlink(Native(aside).constData());
        removeStaged();
        SyncFolder(folder, "");
        return fail(QStringLiteral("the backup could not take the vault's place"));
    }
    // Until the folder is on the disk, a power cut could bring either name
    // back: the old vault returns rather than a swap that may not last.
    if (!SyncFolder(folder, "sync-place")) {
        const bool back = putBack();
        return fail(unsynced, {}, back);
    }

    // 4. It opens and is sound (in its journal mode already: the opening
    // writes nothing into it).
    if (killed("check"))
        return false;
    QString check;
    TLocalFault local;
    try {
        TSqliteConnection db;
        db.Open(vault, TSqliteConnection::TOpenMode::ReadWrite);
        check = db.QuickCheck();
        if (const std::optional<TSqlError> unread = TSqlError::FromCheck(check))
            throw *unread;
        if (check == QLatin1String("ok") && !db.TableExists(QStringLiteral("VERSION")))
            check = QStringLiteral("no VERSION table");
    } catch (const TSqlError& e) {
        check = e.Message();
        local = e.LocalFault();
    }
    if (check != QLatin1String("ok") || !StepAllowed("check")) {
        const bool back = putBack();
        return fail(QStringLiteral("the new vault does not open: %1").arg(check), local, back);
    }

    // 5. Only now the old vault goes. The swap stands: the new vault is in
    // place on the disk, and an old one that came back after a power cut is
    // removed by the next start. The note stays until the user has been
    // told (the caller removes it).
    if (killed("cleanup"))
        return false;
    ::unlink(Native(aside).constData());
    if (!SyncFolder(folder, "sync-cleanup"))
        LogFileAdd(QStringLiteral("ImportDatabase: the old vault was removed, but %1").arg(unsynced));
    return true;
}

} // namespace qm
