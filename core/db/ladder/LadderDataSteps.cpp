/*
 * Holds the data steps of the database ladder, each of which rewrites existing rows on a given
 * connection. Every step first reads the rows it needs into memory; the SELECT statement's scope
 * ends before a single prepared UPDATE runs once per row, with Reset between runs. The script
 * steps depend on each other: CorrectDefaultScripts decrypts COMMANDTEXT, so it expects the
 * scripts to be encrypted already.
 */
#include "core/db/ladder/LadderDataSteps.h"

#include "core/DayNumber.h"
#include "core/Identity.h"
#include "core/cipher/TextCipher.h"
#include "core/db/SqliteConnection.h"
#include "core/model/RecordsManager.h"
#include "core/script/ScriptParser.h"

#include <QList>
#include <utility>

namespace qm::LadderDataSteps {

// Records whose Command is empty are skipped and keep their COMMANDTEXT as it stands; every other
// record gets EncryptText of its Command.
void EncryptScripts(TSqliteConnection& db)
{
    TRecordsManager records;
    records.LoadFromDB(false, db);
    auto update = db.Prepare(QStringLiteral("UPDATE RECORDS SET COMMANDTEXT=:COMMANDTEXT WHERE ID=:ID"));
    for (const auto& rec : records.RecordsList()) {
        if (rec->Command.isEmpty())
            continue;
        // Reset clears the previous run so that the same statement can be bound and run again for
        // the next row.
        update.Reset();
        update.BindText(QStringLiteral("COMMANDTEXT"), EncryptText(rec->Command)).BindInt(QStringLiteral("ID"), rec->Id);
        update.Execute();
    }
}

// Writes each non-empty Command into COMMANDTEXT2 unchanged; rows with an empty Command keep
// whatever COMMANDTEXT2 they had.
void CopyScripts(TSqliteConnection& db)
{
    TRecordsManager records;
    records.LoadFromDB(false, db);
    auto update = db.Prepare(QStringLiteral("UPDATE RECORDS SET COMMANDTEXT2=:COMMANDTEXT2 WHERE ID=:ID"));
    for (const auto& rec : records.RecordsList()) {
        if (rec->Command.isEmpty())
            continue;
        update.Reset();
        update.BindText(QStringLiteral("COMMANDTEXT2"), rec->Command).BindInt(QStringLiteral("ID"), rec->Id);
        update.Execute();
    }
}

void MarkScriptCopiesEncrypted(TSqliteConnection& db)
{
    // A copy that differs from the encrypted script was written in clear by
    // an older program.
    QList<std::pair<qint64, QString>> clear;
    {
        // IS NOT treats NULL as a value, so a copy beside a NULL COMMANDTEXT is still picked up. A
        // NULL or empty copy is never picked up, because NULL <> '' is not true.
        auto st = db.Prepare(QStringLiteral("SELECT ID, COMMANDTEXT2 FROM RECORDS WHERE COMMANDTEXT2 <> '' AND "
                                            "COMMANDTEXT2 IS NOT COMMANDTEXT"));
        while (st.Next())
            clear.append({st.Int(0), st.Text(1)});
    }
    auto update = db.Prepare(QStringLiteral("UPDATE RECORDS SET COMMANDTEXT2=:COMMANDTEXT2 WHERE ID=:ID"));
    for (const auto& [id, text] : clear) {
        update.Reset();
        update.BindText(QStringLiteral("COMMANDTEXT2"), EncryptText(text)).BindInt(QStringLiteral("ID"), id);
        update.Execute();
    }
    // Sets the flag on every row, including rows whose copy was empty or already equal to
    // COMMANDTEXT.
    db.Exec(QStringLiteral("UPDATE RECORDS SET CT2ENCRYPTED = 1"));
}

void EncryptCards(TSqliteConnection& db)
{
    // These names must follow the order of the SELECT's columns 1 to 9 and match the UPDATE's
    // parameters: Values[i] holds column i + 1.
    static const char* const kFields[] = {"Issued", "PROCBY", "CARDNAME", "Brand", "Name", "No", "CVV", "ExpDate", "Note"};
    struct TCard {
        qint64 Id = 0;
        QStringList Values;
    };
    QList<TCard> cards;
    {
        auto st = db.Prepare(QStringLiteral("SELECT ID, Issued, PROCBY, CARDNAME, Brand, Name, No, CVV, ExpDate, Note "
                                            "FROM CARDS"));
        while (st.Next()) {
            TCard card;
            card.Id = st.Int(0);
            for (int i = 1; i <= 9; ++i)
                card.Values << st.Text(i);
            cards << card;
        }
    }
    auto update = db.Prepare(QStringLiteral("UPDATE CARDS SET Issued=:Issued, PROCBY=:PROCBY, CARDNAME=:CARDNAME, "
                                            "Brand=:Brand, Name=:Name, No=:No, CVV=:CVV, ExpDate=:ExpDate, Note=:Note "
                                            "WHERE ID=:ID"));
    for (const TCard& card : cards) {
        update.Reset();
        for (int i = 0; i < 9; ++i) {
            QString value = card.Values.at(i);
            // Index 5 is No: its spaces are removed before encryption, so "12 34" is stored as the
            // encryption of "1234".
            if (i == 5)
                value.remove(QLatin1Char(' '));
            // Every field is encrypted, empty ones included.
            update.BindText(QLatin1String(kFields[i]), EncryptText(value));
        }
        update.BindInt(QStringLiteral("ID"), card.Id);
        update.Execute();
    }
}

// Decrypts and parses each COMMANDTEXT, and sets ISDEFAULT to 1 wherever the script's service info
// reports it as default. A row is only ever set to 1, never cleared.
void CorrectDefaultScripts(TSqliteConnection& db)
{
    QList<std::pair<qint64, QString>> rows;
    {
        auto st = db.Prepare(QStringLiteral("SELECT ID, COMMANDTEXT FROM RECORDS"));
        while (st.Next())
            rows.append({st.Int(0), st.Text(1)});
    }
    auto update = db.Prepare(QStringLiteral("UPDATE RECORDS SET ISDEFAULT = 1 WHERE ID = :ID"));
    for (const auto& [id, encrypted] : rows) {
        TScriptParser parser;
        parser.ParseOperationsText(DecryptText(encrypted));
        if (!parser.GetServiceInfo()->GetIsDefault())
            continue;
        update.Reset();
        update.BindInt(QStringLiteral("ID"), id);
        update.Execute();
    }
}

void GiveIdentities(TSqliteConnection& db, const char* table)
{
    // The table name goes into the SQL text through arg and is not bound, so the table passed in
    // must have both ID and UNICKID columns.
    const QString name = QLatin1String(table);
    QList<qint64> ids;
    {
        auto st = db.Prepare(QStringLiteral("SELECT ID FROM %1").arg(name));
        while (st.Next())
            ids << st.Int(0);
    }
    auto update = db.Prepare(QStringLiteral("UPDATE %1 SET UNICKID = :UNICKID WHERE ID = :ID").arg(name));
    for (qint64 id : ids) {
        update.Reset();
        // Each row gets a fresh GenerateNewID, which replaces any UNICKID it already had.
        update.BindText(QStringLiteral("UNICKID"), GenerateNewID()).BindInt(QStringLiteral("ID"), id);
        update.Execute();
    }
}

void StampsToUtc(TSqliteConnection& db)
{
    // Pairs of table and column; the queries use ROWID, so a table needs no ID column to be listed
    // here.
    static const char* const kStamps[][2] = {
        {"RECORDS", "LASTUPDATED"}, {"RECORDS", "DATECREATED"},  {"USERIMAGE", "DATECREATED"},
        {"CARDS", "LASTUPDATED"},   {"SPLASHIMAGES", "LASTUPDATED"}, {"OPTIONS", "LASTUPDATED"},
        {"OPTIONS", "LASTEXPORT"},  {"GROUPS", "LASTUPDATED"}};
    // A single TLocalTimes serves every column.
    TLocalTimes local;
    for (const auto& [table, column] : kStamps) {
        const QString t = QLatin1String(table), c = QLatin1String(column);
        QList<std::pair<qint64, double>> stamps;
        {
            // Only numeric, non-zero stamps are converted; text, NULL and 0 are left as they are.
            // %1 is the table and %2 the column.
            auto st = db.Prepare(QStringLiteral("SELECT ROWID, %2 FROM %1 WHERE typeof(%2) IN ('integer', 'real') "
                                                "AND %2 <> 0")
                                     .arg(t, c));
            while (st.Next())
                stamps.append({st.Int(0), st.Double(1)});
        }
        auto update = db.Prepare(QStringLiteral("UPDATE %1 SET %2 = :V WHERE ROWID = :R").arg(t, c));
        for (const auto& [row, time] : stamps) {
            update.Reset();
            update.BindDouble(QStringLiteral("V"), local.StampOf(time)).BindInt(QStringLiteral("R"), row);
            update.Execute();
        }
    }
}

} // namespace qm::LadderDataSteps
