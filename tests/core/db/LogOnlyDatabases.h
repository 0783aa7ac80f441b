#pragma once
#include "DatabaseFixtures.h"
#include "core/AppPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <sqlite3.h>

namespace qm::test {

// The rows a test adds to the vault or the picture library and counts after
// a start: destinations named "row <n>", or library pictures tagged so.
inline QString AddRowsSql(bool vault, int rows)
{
    QStringList values;
    for (int i = 0; i < rows; ++i)
        values << (vault ? QStringLiteral("('row %1 %2')") : QStringLiteral("(x'00', 'row %1 %2', 0)"))
                              .arg(i)
                              .arg(QString(300, QLatin1Char('x')));
    return (vault ? QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ") : QStringLiteral("INSERT INTO IDENTIMAGE (IMG, ImageTag, USED) VALUES "))
        + values.join(QLatin1Char(','));
}
inline QString CountRowsSql(bool vault)
{
    return vault ? QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE NAME LIKE 'row %'")
                 : QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE WHERE ImageTag LIKE 'row %'");
}

// Adds rows to the database (closed, in WAL mode) and leaves them in its
// write-ahead log, which no checkpoint empties, as a kill or a power cut
// before the checkpoint leaves it. With whole, the database is then
// vacuumed: every one of its pages goes into the log.
inline void LeaveRowsInLog(const QString& path, const QString& sql, bool whole)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    if (whole) {
        ASSERT_EQ(sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
}

// Every file below the folder (relative paths) with its bytes.
inline QMap<QString, QByteArray> FilesBelow(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (info.isDir()) {
            const QMap<QString, QByteArray> below = FilesBelow(info.absoluteFilePath());
            for (auto it = below.cbegin(); it != below.cend(); ++it)
                files.insert(info.fileName() + QLatin1Char('/') + it.key(), it.value());
            continue;
        }
        QFile f(info.absoluteFilePath());
        files.insert(info.fileName(), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

} // namespace qm::test
