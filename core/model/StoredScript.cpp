/*
 * Turns a destination script into the three RECORDS columns and back. Encrypting fills both text
 * columns with one cipher text and flags the copy encrypted; decrypting tries COMMANDTEXT before
 * the copy, which its flag marks as cipher or clear text.
 */
#include "core/model/StoredScript.h"

#include "core/cipher/TextCipher.h"
#include "core/db/SqliteConnection.h"

#include <QList>
#include <stdexcept>
#include <utility>

namespace qm {

TStoredScript EncryptStoredScript(const QString& script)
{
    TStoredScript stored;
    stored.CommandText = EncryptText(script);
    // Both columns hold the same cipher text, so the row decrypts from either one.
    stored.CommandText2 = stored.CommandText;
    stored.CT2Encrypted = 1;
    return stored;
}

QString DecryptStoredScript(const QString& commandText, const QString& commandText2, int ct2Encrypted)
{
    return DecryptStoredScript(commandText, commandText2, ct2Encrypted, nullptr);
}

QString DecryptStoredScript(const QString& commandText, const QString& commandText2, int ct2Encrypted,
                            QString* cipherText)
{
    // The cipher text is written only after DecryptText returns, since a throwing call never
    // reaches from.
    const auto from = [cipherText](const QString& stored, QString script) {
        if (cipherText)
            *cipherText = stored;
        return script;
    };
    try {
        return from(commandText, DecryptText(commandText));
    } catch (const std::runtime_error&) {
        if (ct2Encrypted == 1) {
            // The bare throw rethrows the COMMANDTEXT failure when there is no copy to fall back
            // on.
            if (commandText2.isEmpty())
                throw;
            return from(commandText2, DecryptText(commandText2));
        }
        // Any flag other than 1 takes COMMANDTEXT2 as clear text and clears the cipher text.
        if (commandText2.isEmpty())
            throw;
        return from(QString(), commandText2);
    }
}

void WriteScriptToDB(TSqliteConnection& db, int id, const QString& script)
{
    const TStoredScript stored = EncryptStoredScript(script);
    auto st = db.Prepare(QStringLiteral("UPDATE RECORDS SET COMMANDTEXT = :COMMANDTEXT, COMMANDTEXT2 = :COMMANDTEXT2, "
                                        "CT2ENCRYPTED = :CT2ENCRYPTED WHERE ID = :ID"));
    st.BindText(QStringLiteral("COMMANDTEXT"), stored.CommandText)
        .BindText(QStringLiteral("COMMANDTEXT2"), stored.CommandText2)
        .BindInt(QStringLiteral("CT2ENCRYPTED"), stored.CT2Encrypted)
        .BindInt(QStringLiteral("ID"), id);
    st.Execute();
}

int EncryptClearScriptCopies(TSqliteConnection& db)
{
    QList<std::pair<qint64, QString>> clear;
    {
        // Every clear copy is read before the transaction opens; the reading statement's scope
        // ends first.
        auto st = db.Prepare(QStringLiteral("SELECT ID, COMMANDTEXT2 FROM RECORDS "
                                            "WHERE CT2ENCRYPTED IS NULL OR CT2ENCRYPTED <> 1"));
        while (st.Next())
            clear.append({st.Int(0), st.Text(1)});
    }
    // An empty result returns before any transaction is opened.
    if (clear.isEmpty())
        return 0;
    TSqliteTransaction tx(db);
    auto update = db.Prepare(
        QStringLiteral("UPDATE RECORDS SET COMMANDTEXT2 = :COMMANDTEXT2, CT2ENCRYPTED = 1 WHERE ID = :ID"));
    for (const auto& [id, text] : clear) {
        update.Reset();
        update.BindText(QStringLiteral("COMMANDTEXT2"), EncryptText(text)).BindInt(QStringLiteral("ID"), id);
        update.Execute();
    }
    tx.Commit();
    return int(clear.size());
}

} // namespace qm
