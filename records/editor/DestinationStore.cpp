/*
 * Reads and writes the editor's destinations in the RECORDS table of a SQLite connection. Each
 * write encrypts the clear script with EncryptStoredScript, and FindDestinationByIdentity decrypts
 * it again with DecryptStoredScript. Rows are looked up by the UNICKID identity. Names are checked
 * with a LIKE query that ignores ASCII case; CheckDestinationName trims the typed name and, when
 * it is taken, counts up a trailing number until a free name is found.
 */
#include "records/editor/DestinationStore.h"

#include "core/db/SqliteConnection.h"
#include "core/model/PathRecord.h"
#include "core/model/StoredScript.h"

namespace qm {

// A new row always starts not deleted, with an expiry of 0 and both timestamps equal to now. The
// ID is read from the same connection right after the insert.
int InsertDestination(TSqliteConnection& db, const TDestinationRow& row, double now)
{
    const TStoredScript stored = EncryptStoredScript(row.Script);
    auto st = db.Prepare(QStringLiteral(
        "INSERT INTO RECORDS (NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, DATECREATED, EXPIREDATA, "
        "ISDELETED, GROUPID, POS, UNICKID, ISMANUAL, ISDEFAULT, LASTUPDATED) VALUES (:NAME, :COMMENT, :COMMANDTEXT, "
        ":COMMANDTEXT2, :CT2ENCRYPTED, :DATECREATED, :EXPIREDATA, :ISDELETED, :GROUPID, :POS, :UNICKID, :ISMANUAL, "
        ":ISDEFAULT, :LASTUPDATED)"));
    st.BindText(QStringLiteral("NAME"), row.Name)
        .BindText(QStringLiteral("COMMENT"), row.Comment)
        .BindText(QStringLiteral("COMMANDTEXT"), stored.CommandText)
        .BindText(QStringLiteral("COMMANDTEXT2"), stored.CommandText2)
        .BindInt(QStringLiteral("CT2ENCRYPTED"), stored.CT2Encrypted)
        .BindDouble(QStringLiteral("DATECREATED"), now)
        .BindDouble(QStringLiteral("EXPIREDATA"), 0)
        .BindInt(QStringLiteral("ISDELETED"), 0)
        .BindInt(QStringLiteral("GROUPID"), row.GroupId)
        .BindInt(QStringLiteral("POS"), row.Pos)
        .BindText(QStringLiteral("UNICKID"), row.UnickID)
        .BindInt(QStringLiteral("ISMANUAL"), row.IsManual ? 1 : 0)
        .BindInt(QStringLiteral("ISDEFAULT"), row.IsDefault ? 1 : 0)
        .BindDouble(QStringLiteral("LASTUPDATED"), now);
    st.Execute();
    return int(db.LastInsertRowId());
}

bool UpdateDestination(TSqliteConnection& db, int id, const TDestinationRow& row, double now)
{
    const TStoredScript stored = EncryptStoredScript(row.Script);
    // every save runs it: compiled once per connection
    static const char* const kUpdate =
        "UPDATE RECORDS SET NAME=:NAME, COMMENT=:COMMENT, COMMANDTEXT=:COMMANDTEXT, COMMANDTEXT2=:COMMANDTEXT2, "
        "GROUPID=:GROUPID, POS=:POS, ISDEFAULT=:ISDEFAULT, LASTUPDATED=:LASTUPDATED, CT2ENCRYPTED=:CT2ENCRYPTED "
        "WHERE ID=:ID";
    TSqliteStatement& st = db.Cached(kUpdate);
    st.BindText(QStringLiteral("NAME"), row.Name)
        .BindText(QStringLiteral("COMMENT"), row.Comment)
        .BindText(QStringLiteral("COMMANDTEXT"), stored.CommandText)
        .BindText(QStringLiteral("COMMANDTEXT2"), stored.CommandText2)
        .BindInt(QStringLiteral("GROUPID"), row.GroupId)
        .BindInt(QStringLiteral("POS"), row.Pos)
        .BindInt(QStringLiteral("ISDEFAULT"), row.IsDefault ? 1 : 0)
        .BindDouble(QStringLiteral("LASTUPDATED"), now)
        .BindInt(QStringLiteral("CT2ENCRYPTED"), stored.CT2Encrypted)
        .BindInt(QStringLiteral("ID"), id);
    // Execute returns the number of changed rows, so 0 means the ID no longer exists.
    const int changed = st.Execute();
    // Reset leaves the cached statement ready to be bound and run again by the next save.
    st.Reset();
    return changed > 0;
}

void DeleteDestination(TSqliteConnection& db, int id)
{
    db.Exec(QStringLiteral("DELETE FROM RECORDS WHERE ID = :ID"), {{QStringLiteral("ID"), id}});
}

bool IsIdentityHeld(TSqliteConnection& db, const QString& unickID, int ownId)
{
    // An empty identity counts as not held, without running a query. A row is found when
    // QueryValue returns a valid value.
    return !unickID.isEmpty()
        && db.QueryValue(QStringLiteral("SELECT 1 FROM RECORDS WHERE UNICKID = :UNICKID AND ID <> :ID LIMIT 1"),
                         {{QStringLiteral("UNICKID"), unickID}, {QStringLiteral("ID"), ownId}})
               .isValid();
}

bool FindDestinationByIdentity(TSqliteConnection& db, const QString& unickID, TPathRecord& out)
{
    if (unickID.isEmpty())
        return false;
    // ORDER BY ID picks the oldest row when the identity is stored more than once.
    auto st = db.Prepare(QStringLiteral("SELECT ID, NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, POS, GROUPID, "
                                        "ISDEFAULT, ISMANUAL, UNICKID FROM RECORDS WHERE UNICKID = :UNICKID "
                                        "ORDER BY ID LIMIT 1"));
    st.BindText(QStringLiteral("UNICKID"), unickID);
    if (!st.Next())
        return false;
    // The row is built in a local first, so a failed decrypt leaves out unchanged.
    TPathRecord found;
    found.Id = int(st.Int(0));
    found.Name = st.Text(1);
    found.Comment = st.Text(2);
    found.Command = DecryptStoredScript(st.Text(3), st.Text(4), int(st.Int(5)));
    found.Pos = int(st.Int(6));
    found.GroupID = int(st.Int(7));
    found.IsDefault = st.Int(8) == 1;
    found.IsManual = st.Int(9) == 1;
    found.UnickID = st.Text(10);
    out = found;
    return true;
}

// Only codes 0 to 32 are trimmed, not other Unicode spaces. For example, " \tMail\n" becomes
// "Mail", while a non-breaking space (code 160) at either end is kept.
QString TrimName(const QString& name)
{
    qsizetype from = 0;
    qsizetype to = name.size();
    while (from < to && name.at(from).unicode() <= 32)
        ++from;
    while (to > from && name.at(to - 1).unicode() <= 32)
        --to;
    return name.mid(from, to - from);
}

bool IsDestinationNameTaken(TSqliteConnection& db, const QString& name, int ownId)
{
    // The name is escaped so that % and _ match only themselves. SQLite's LIKE ignores letter case
    // for ASCII letters only.
    return db
        .QueryValue(QStringLiteral("SELECT 1 FROM RECORDS WHERE NAME LIKE :NAME ESCAPE '\\' AND ID <> :ID LIMIT 1"),
                    {{QStringLiteral("NAME"), EscapeLike(name)}, {QStringLiteral("ID"), ownId}})
        .isValid();
}

// Only one trailing digit is read. "Mail2" tries Mail3, Mail4 and so on; "Bank" tries Bank1;
// "Mail9" gives Mail10; and "Mail12" becomes base "Mail1" counting from 3, so Mail13. Comparing
// with startName uses the trimmed name.
TNameCheck CheckDestinationName(TSqliteConnection& db, const QString& typed, const QString& startName, int ownId)
{
    TNameCheck check;
    const QString name = TrimName(typed);
    if (name.isEmpty()) {
        check.Verdict = nvEmpty;
        return check;
    }
    if (name == startName || !IsDestinationNameTaken(db, name, ownId))
        return check;
    QString base = name;
    int n = 1;
    const QChar last = name.back();
    if (last >= QLatin1Char('0') && last <= QLatin1Char('9')) {
        base.chop(1);
        n = last.digitValue() + 1;
    }
    while (IsDestinationNameTaken(db, base + QString::number(n), ownId))
        ++n;
    check.Verdict = nvTaken;
    check.Suggestion = base + QString::number(n);
    return check;
}

} // namespace qm
