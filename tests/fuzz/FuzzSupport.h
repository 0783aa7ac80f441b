// What the fuzz targets of files from outside share: a private home for the
// program's folders and settings, silent message boxes, temporary files, and
// the two ways an input becomes a database (the bytes themselves, or SQL run
// on a database of the program's own layout).
#pragma once
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/ErrorReporter.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/ui/ScreenRoutines.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>

namespace qm::fuzz {

// The home of the run (made once, left for the process's end).
inline const QString& Home()
{
    static QString home;
    if (home.isEmpty()) {
        static QTemporaryDir dir;
        home = dir.path();
        QDir().mkpath(home + QStringLiteral("/Documents"));
        QDir().mkpath(home + QStringLiteral("/tmp"));
        qputenv("TMPDIR", (home + QStringLiteral("/tmp")).toUtf8());
        AppPaths::SetDocumentsDirOverride(home + QStringLiteral("/Documents"));
        AppSettings::SetFilePathOverride(home + QStringLiteral("/quillmere.conf"));
        SetErrorMessageSink([](const QString&) {});
        SetPlainMessageSink([](const QString&) {});
    }
    return home;
}

inline QString WriteFile(const QString& name, const QByteArray& bytes)
{
    const QString path = Home() + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

inline void RemoveDatabase(const QString& path)
{
    for (const char* side : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(side));
}

// A database file made once by prepare, for copying (cheaper than making
// it anew for every input).
inline QString Template(const QString& name, const std::function<void(TSqliteConnection&)>& prepare)
{
    const QString path = Home() + QLatin1Char('/') + name;
    if (!QFile::exists(path)) {
        TSqliteConnection db;
        db.Open(path);
        prepare(db);
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    return path;
}

// A vault of the current layout with one destination of that name: what the
// vault targets keep beside their input, and what the seeds' tool makes
// for them.
inline void VaultWithOne(TSqliteConnection& db, const QString& name)
{
    UserSchema::CreateCurrent(db);
    db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES (:N)"), {{QStringLiteral("N"), name}});
}

// A database at path: the input itself when it is one ("SQLite format 3"),
// else a copy of the template with the input run on it as SQL (each
// statement that fails is passed over). Always a single file afterwards.
inline void MakeDatabase(const QString& path, const uint8_t* data, size_t size, const QString& templatePath)
{
    RemoveDatabase(path);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.startsWith(QByteArray("SQLite format 3\0", 16))) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return;
    }
    QFile::copy(templatePath, path);
    // Nothing that reads or writes other files: ATTACH would write beside
    // the fuzzer.
    const QString sql = QString::fromUtf8(bytes);
    if (sql.trimmed().isEmpty() || sql.contains(QLatin1String("ATTACH"), Qt::CaseInsensitive)
        || sql.contains(QLatin1String("VACUUM"), Qt::CaseInsensitive))
        return;
    try {
        TSqliteConnection db;
        db.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
        db.Exec(QStringLiteral("PRAGMA synchronous=OFF"));
        db.ExecScript(sql.left(4096), true);
        db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    } catch (const std::exception&) {
    }
}

} // namespace qm::fuzz
