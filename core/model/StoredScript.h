#pragma once
#include <QString>

namespace qm {
class TSqliteConnection;

// How a destination script is kept in RECORDS: COMMANDTEXT holds it as
// encrypted text, and so does COMMANDTEXT2 with CT2ENCRYPTED = 1. Files
// written by older versions may hold a clear COMMANDTEXT2 with
// CT2ENCRYPTED = 0; readers accept it, writers never produce it.
struct TStoredScript {
    QString CommandText;
    QString CommandText2;
    int CT2Encrypted = 1;
};

// The three column values for a script (all encrypted).
TStoredScript EncryptStoredScript(const QString& script);

// The script of a row: COMMANDTEXT decrypted; when that cannot be decoded,
// COMMANDTEXT2 (decrypted when CT2ENCRYPTED = 1, as it stands when 0).
// Throws the cipher's error (a std::runtime_error) when neither gives the script.
QString DecryptStoredScript(const QString& commandText, const QString& commandText2, int ct2Encrypted);
// The same; cipherText (when given) receives the stored text the script was
// decrypted from, or is cleared when the script is the clear COMMANDTEXT2.
QString DecryptStoredScript(const QString& commandText, const QString& commandText2, int ct2Encrypted,
                            QString* cipherText);

// Writes a script into the three columns of one row. Throws TSqlError.
void WriteScriptToDB(TSqliteConnection& db, int id, const QString& script);

// Encrypts every clear COMMANDTEXT2 (CT2ENCRYPTED 0 or NULL) in place, in
// one transaction; returns the number of rows changed. Throws TSqlError.
int EncryptClearScriptCopies(TSqliteConnection& db);

} // namespace qm
