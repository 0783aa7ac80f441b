/*
 * Rewrites a destination's position in both places it is kept: reads its stored script, decrypts
 * it, sets Pos in the parsed service block, encrypts the result again and writes both script
 * copies and POS in one UPDATE. Store handles one destination inside the caller's transaction;
 * StorePos, Move and CloseUp each wrap their Store calls in one transaction and commit only after
 * all succeed. SetGroup writes GROUPID alone.
 */
#include "records/main/PositionStore.h"

#include "core/cipher/TextCipher.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "core/script/ServiceInfo.h"

#include <stdexcept>

namespace qm {

void TPositionStore::Store(int id, int pos)
{
    // Both statements are prepared on first use and kept; Reset before each bind clears the
    // previous run.
    if (!FRead.IsValid())
        FRead = FDb.Prepare(
            QStringLiteral("SELECT COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS WHERE ID = :ID"));
    FRead.Reset();
    FRead.BindInt(QStringLiteral("ID"), id);
    if (!FRead.Next())
        throw std::runtime_error("destination " + std::to_string(id) + " is not in the vault");
    // The second copy is read only when the first cannot be decrypted, as
    // DecryptStoredScript takes them.
    const QString first = FRead.Text(0);
    QString script;
    try {
        script = DecryptText(first);
        FRead.Reset();
    } catch (const std::runtime_error&) {
        const QString second = FRead.Text(1);
        const int ct2Encrypted = int(FRead.Int(2));
        FRead.Reset();
        script = DecryptStoredScript(first, second, ct2Encrypted);
    }
    TScriptParser parser;
    parser.ParseOperationsText(script);
    parser.ServiceInfo()->SetPos(QString::number(pos));
    const TStoredScript stored = EncryptStoredScript(parser.GetOperationsText());
    if (!FWrite.IsValid())
        FWrite = FDb.Prepare(QStringLiteral("UPDATE RECORDS SET COMMANDTEXT = :COMMANDTEXT, COMMANDTEXT2 = "
                                            ":COMMANDTEXT2, CT2ENCRYPTED = :CT2ENCRYPTED, POS = :POS WHERE ID = :ID"));
    FWrite.Reset();
    FWrite.BindText(QStringLiteral("COMMANDTEXT"), stored.CommandText)
        .BindText(QStringLiteral("COMMANDTEXT2"), stored.CommandText2)
        .BindInt(QStringLiteral("CT2ENCRYPTED"), stored.CT2Encrypted)
        .BindInt(QStringLiteral("POS"), pos)
        .BindInt(QStringLiteral("ID"), id);
    FWrite.Execute();
    FWrite.Reset();
}

void TPositionStore::StorePos(int id, int pos)
{
    TSqliteTransaction tx(FDb);
    Store(id, pos);
    tx.Commit();
}

void TPositionStore::Move(int id, int pos, int displacedId, int displacedPos)
{
    TSqliteTransaction tx(FDb);
    // The displaced destination is stored first; a displacedId equal to id is skipped so the same
    // row is not written twice. Should either Store throw, Commit is never reached.
    if (displacedId >= 0 && displacedId != id)
        Store(displacedId, displacedPos);
    Store(id, pos);
    tx.Commit();
}

int TPositionStore::CloseUp(const std::vector<int>& ids, int startPos)
{
    TSqliteTransaction tx(FDb);
    int pos = startPos;
    for (int id : ids)
        Store(id, pos++);
    tx.Commit();
    // pos - startPos equals the number of ids: for ids {7, 9} and startPos 4, 7 gets 4, 9 gets 5
    // and 2 is returned.
    return pos - startPos;
}

void TPositionStore::SetGroup(int id, int groupId)
{
    FDb.Exec(QStringLiteral("UPDATE RECORDS SET GROUPID = :GROUPID WHERE ID = :ID"),
             {{QStringLiteral("GROUPID"), groupId}, {QStringLiteral("ID"), id}});
}

} // namespace qm
