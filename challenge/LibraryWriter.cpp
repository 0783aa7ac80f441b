#include "challenge/LibraryWriter.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "challenge/library/ImageObject.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/files/KeptFiles.h"
#include "platform/DurableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }
QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }
QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool Exists(const QString& path)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0;
}

qint64 SizeOf(const QString& path)
{
    struct stat st {};
    return ::stat(Native(path).constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

// The file's bytes on the disk; 0 or the system error.
int SyncFile(const QString& path)
{
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno ? errno : EIO;
    const int error = ::fsync(fd) == 0 ? 0 : (errno ? errno : EIO);
    ::close(fd);
    return error;
}

// The new library, whole, in tmp.
QString WriteNew(const QString& tmp, const TLibraryWriterOptions& options)
{
    try {
        TSqliteConnection db;
        db.Open(tmp);
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        LibrarySchema::CreateCurrent(db);
        const TDecoyGenerator generator(options.Seed);
        TSqliteTransaction tx(db);
        auto ins = db.Prepare(QStringLiteral("INSERT INTO IDENTIMAGE (IMG, ImageTag, USED) VALUES (:IMG, :TAG, 0)"));
        for (int i = 0; i < options.Count; ++i) {
            const TDecoyPortrait decoy = generator.Generate(i);
            ins.Reset();
            ins.BindBlob(QStringLiteral("IMG"), PictureToPng(decoy.Image));
            ins.BindText(QStringLiteral("TAG"), decoy.Tag);
            ins.Execute();
        }
        tx.Commit();
    } catch (const TSqlError& e) {
        return e.Message();
    }
    QFile::setPermissions(tmp, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (const int error = SyncFile(tmp))
        return SystemError(error);
    return {};
}

// The library that is there made one file: its log folded in by SQLite,
// its journal files gone. An empty text, or why it cannot be.
QString FoldLog(const QString& path)
{
    try {
        TSqliteConnection db;
        db.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
        auto st = db.Prepare(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        if (st.Next() && st.Int(0) != 0)
            return QStringLiteral("it is in use by another program");
    } catch (const TSqlError& e) {
        return e.Message();
    }
    if (SizeOf(path + QStringLiteral("-wal")) > 0)
        return QStringLiteral("its log could not be folded into it");
    for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        ::unlink(Native(path + side).constData());
    return {};
}

} // namespace

bool WriteDefaultLibrary(const QString& path, const TLibraryWriterOptions& options, QString* error, QString* kept)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (kept)
        kept->clear();
    if (options.Count < 1)
        return fail(QStringLiteral("the library needs at least one picture"));
    if (TSqliteConnection::IsLogWithoutDatabase(path))
        return fail(QStringLiteral("the picture library %1 is empty or missing, but its log %2 beside it holds data; "
                                   "Quillmere rebuilds the library from its log at its next start. Nothing was "
                                   "written; to write a new library instead, first move these files out of the "
                                   "folder %3")
                        .arg(Shown(path), Shown(path + QStringLiteral("-wal")), Shown(QFileInfo(path).absolutePath())));

    const QString tmp = path + QStringLiteral(".tmp");
    ::unlink(Native(tmp).constData());
    if (const QString written = WriteNew(tmp, options); !written.isEmpty()) {
        ::unlink(Native(tmp).constData());
        return fail(written);
    }

    // The library that is there: one file, kept aside, before the new one
    // takes its name in one step. A stop at any point leaves the old file in
    // its place (and maybe a second name of it in the kept folder) or the
    // new one, never a file beside a log that is not its own.
    if (Exists(path) || Exists(path + QStringLiteral("-wal")) || Exists(path + QStringLiteral("-shm"))) {
        if (SizeOf(path) > 0) {
            if (const QString folded = FoldLog(path); !folded.isEmpty()) {
                ::unlink(Native(tmp).constData());
                return fail(QStringLiteral("the picture library %1 is not replaced: %2. Nothing was written")
                                .arg(Shown(path), folded));
            }
        } else {
            // Journal files beside no file, or an empty file: the log is
            // empty here (see above); they hold nothing.
            for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
                ::unlink(Native(path + side).constData());
        }
        QString folder;
        if (SizeOf(path) > 0) {
            if (const QString notKept = KeptFiles::KeepAside({path}, &folder); !notKept.isEmpty()) {
                ::unlink(Native(tmp).constData());
                return fail(QStringLiteral("the picture library %1 is not replaced: %2. Nothing was written")
                                .arg(Shown(path), notKept));
            }
        }
        if (kept)
            *kept = folder;
    }
    if (std::rename(Native(tmp).constData(), Native(path).constData()) != 0) {
        const QString reason = SystemError(errno);
        ::unlink(Native(tmp).constData());
        return fail(QStringLiteral("cannot move %1 to %2: %3").arg(Shown(tmp), Shown(path), reason));
    }
    if (!SyncFolder(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("the folder %1 could not be written to the disk").arg(Shown(QFileInfo(path).absolutePath())));
    return true;
}

} // namespace qm
