/*
 * Brings a picture library to version 2 and checks whether a database has a picture library's
 * layout. LayoutFault only reads, and asks for more columns when the recorded version is higher.
 * Run checks for IDENTIMAGE, then adds and clears USED in one transaction. It reports each SQL
 * error as a TLadderError for step 2.
 */
#include "core/db/ladder/LibraryLadder.h"

#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/ladder/LadderError.h"

#include <QStringList>

namespace qm {

TLibraryLadder::TLibraryLadder(TSqliteConnection& db) : FDb(db) {}

QString TLibraryLadder::LayoutFault(TSqliteConnection& db)
{
    if (!db.TableExists(QStringLiteral("IDENTIMAGE")))
        return QStringLiteral("it has no IDENTIMAGE table");
    // The names are upper-cased so the check ignores case: a column written ImageTag matches
    // IMAGETAG.
    QStringList columns;
    for (const QString& column : db.ColumnNames(QStringLiteral("IDENTIMAGE")))
        columns << column.toUpper();
    QStringList needed{QStringLiteral("ID"), QStringLiteral("IMG"), QStringLiteral("IMAGETAG")};
    // USED is required only when VER is above 1. A VER of 1, or a file with no VERSION table,
    // needs only ID, IMG and IMAGETAG.
    if (db.TableExists(QStringLiteral("VERSION")) && db.QueryValue(QStringLiteral("SELECT VER FROM VERSION")).toInt() > 1)
        needed << QStringLiteral("USED");
    for (const QString& column : needed)
        if (!columns.contains(column))
            return QStringLiteral("its table IDENTIMAGE has no column %1").arg(column);
    return {};
}

int TLibraryLadder::Run()
{
    try {
        // This check comes before anything is written, so a file that is not a picture library
        // gets no VERSION table.
        if (!FDb.TableExists(QStringLiteral("IDENTIMAGE")))
            throw TLadderError(CurrentVersion, QStringLiteral("the picture library has no IDENTIMAGE table"));
        FDb.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS VERSION (VER INTEGER)"));
        const QVariant ver = FDb.QueryValue(QStringLiteral("SELECT VER FROM VERSION"));
        // A library already at version 2 or above is returned as it is, without opening a
        // transaction.
        if (ver.isValid() && ver.toInt() > 1)
            return ver.toInt();

        TSqliteTransaction tx(FDb);
        if (!ver.isValid())
            FDb.Exec(QStringLiteral("INSERT INTO VERSION (VER) VALUES (1)"));
        // A library left by an interrupted older program may have the column.
        if (!FDb.ColumnNames(QStringLiteral("IDENTIMAGE")).contains(QStringLiteral("USED"), Qt::CaseInsensitive))
            FDb.Exec(QStringLiteral("ALTER TABLE IDENTIMAGE ADD USED INTEGER"));
        FDb.Exec(QStringLiteral("UPDATE IDENTIMAGE SET USED = 0"));
        FDb.Exec(QStringLiteral("UPDATE VERSION SET VER = :VER"), {{QStringLiteral("VER"), CurrentVersion}});
        tx.Commit();
        return CurrentVersion;
    } catch (const TSqlError& e) {
        throw TLadderError(CurrentVersion, e.Message());
    }
}

} // namespace qm
