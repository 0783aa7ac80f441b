// Reads arbitrary input as the write-ahead log beside an empty vault, as the
// start finds it: the bytes as the log itself (first byte 0, modulo 3), the
// bytes with the log's salts and checksums made to hold (1: the frames' page
// numbers and database sizes reach the reader whatever they are), or a
// database (the input run as SQL on a vault of the current layout, or the
// bytes as a file) written into a log that holds all of it (2). The start's
// look at the files rebuilds the vault from the log or refuses. Whatever
// comes, nothing crashes or takes more memory than the fuzzer allows, a
// refusal leaves every file as it was, and a rebuilt vault is sound, of the
// program's layout, no longer than its log, with the files as they were
// kept in a folder beside it.
#include "FuzzSupport.h"
#include "core/StartFiles.h"
#include "core/db/LogRebuild.h"
#include "core/db/UserSchema.h"
#include "core/db/ladder/VaultLayout.h"
#include "core/files/KeptFiles.h"
#include "tests/support/CraftedLogs.h"

#include <QFileInfo>
#include <cstdlib>

namespace {
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qm;
    const QString home = fuzz::Home();
    static const QString vaultTemplate = fuzz::Template(QStringLiteral("vault-template.s3db"), [](TSqliteConnection& db) {
        fuzz::VaultWithOne(db, QStringLiteral("in the log"));
    });
    const int mode = size > 0 ? data[0] % 3 : 0;
    const uint8_t* rest = data + (size > 0);
    const size_t restSize = size - (size > 0);
    QByteArray log;
    if (mode == 2) {
        const QString database = home + QStringLiteral("/logged.s3db");
        fuzz::MakeDatabase(database, rest, restSize, vaultTemplate);
        log = test::LogOfDatabase(Bytes(database));
    } else {
        const QByteArray bytes(reinterpret_cast<const char*>(rest), qsizetype(restSize));
        log = mode == 1 ? test::MendLog(bytes) : bytes;
    }
    if (log.isEmpty())
        return 0; // (no log: nothing of a vault, a new one is made)

    const QString folder = AppPaths::DatabaseDir();
    const QString vault = AppPaths::UserDatabasePath();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QFile(vault).open(QIODevice::WriteOnly);
    {
        QFile f(vault + QStringLiteral("-wal"));
        f.open(QIODevice::WriteOnly);
        f.write(log);
    }

    const StartFiles::TVerdict verdict = StartFiles::CheckVault(false);
    const QStringList kept = QDir(folder).entryList({KeptFiles::Prefix() + QLatin1Char('*')}, QDir::Dirs);
    if (verdict.Refused) {
        // Every file as it was, nothing beside them.
        if (QFileInfo(vault).size() != 0 || Bytes(vault + QStringLiteral("-wal")) != log || !kept.isEmpty()
            || QFile::exists(LogRebuild::RebuiltPath(vault)) || QFile::exists(LogRebuild::NotePath(vault)))
            std::abort();
        return 0;
    }
    // Rebuilt: a vault of the program's layout, no longer than its log, the
    // log kept and gone from beside it.
    if (verdict.Notice.isEmpty() || QFileInfo(vault).size() > log.size() || QFile::exists(vault + QStringLiteral("-wal"))
        || kept.size() != 1 || Bytes(folder + QLatin1Char('/') + kept[0] + QStringLiteral("/user.s3db-wal")) != log)
        std::abort();
    StartFiles::NoticeShown(verdict);
    if (QFile::exists(LogRebuild::NotePath(vault)))
        std::abort();
    TSqliteConnection db;
    db.Open(vault, TSqliteConnection::TOpenMode::ReadOnlyForeign); // throws (and the fuzzer reports) when it is not sound
    if (!VaultLayout::Check(db).isEmpty())
        std::abort();
    return 0;
}
