#include "records/main/PositionStore.h"

#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "core/script/ServiceInfo.h"

#include <stdexcept>

namespace qm {

void TPositionStore::Store(int id, int pos)
{
    QString script;
    {
        auto read = FDb.Prepare(
            QStringLiteral("SELECT COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS WHERE ID = :ID"));
        read.BindInt(QStringLiteral("ID"), id);
        if (!read.Next())
            throw std::runtime_error("destination " + std::to_string(id) + " is not in the vault");
        script = DecryptStoredScript(read.Text(0), read.Text(1), int(read.Int(2)));
    }
    TScriptParser parser;
    parser.ParseOperationsText(script);
    parser.ServiceInfo()->SetPos(QString::number(pos));
    const TStoredScript stored = EncryptStoredScript(parser.GetOperationsText());
    auto write = FDb.Prepare(QStringLiteral("UPDATE RECORDS SET COMMANDTEXT = :COMMANDTEXT, COMMANDTEXT2 = "
                                            ":COMMANDTEXT2, CT2ENCRYPTED = :CT2ENCRYPTED, POS = :POS WHERE ID = :ID"));
    write.BindText(QStringLiteral("COMMANDTEXT"), stored.CommandText)
        .BindText(QStringLiteral("COMMANDTEXT2"), stored.CommandText2)
        .BindInt(QStringLiteral("CT2ENCRYPTED"), stored.CT2Encrypted)
        .BindInt(QStringLiteral("POS"), pos)
        .BindInt(QStringLiteral("ID"), id);
    write.Execute();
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
    return pos - startPos;
}

void TPositionStore::SetGroup(int id, int groupId)
{
    FDb.Exec(QStringLiteral("UPDATE RECORDS SET GROUPID = :GROUPID WHERE ID = :ID"),
             {{QStringLiteral("GROUPID"), groupId}, {QStringLiteral("ID"), id}});
}

} // namespace qm
