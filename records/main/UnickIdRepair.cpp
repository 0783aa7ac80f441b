#include "records/main/UnickIdRepair.h"
#include "core/DayNumber.h"
#include "core/Identity.h"
#include "core/LogFile.h"
#include "core/db/SqliteConnection.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"

#include <QList>
#include <exception>

namespace qm {

int CheckEmptyUnickID(TSqliteConnection& db, const std::function<void(int, const QString&)>& onError)
{
    struct TRow {
        int Id;
        QString CommandText, CommandText2;
        int CT2Encrypted;
    };
    QList<TRow> rows;
    {
        auto st = db.Prepare(QStringLiteral("SELECT ID, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS "
                                            "WHERE UNICKID IS NULL OR UNICKID = ''"));
        while (st.Next())
            rows.append({int(st.Int(0)), st.Text(1), st.Text(2), int(st.Int(3))});
    }
    int repaired = 0;
    for (const TRow& row : rows) {
        try {
            TScriptParser parser;
            parser.ParseOperationsText(DecryptStoredScript(row.CommandText, row.CommandText2, row.CT2Encrypted));
            TServiceInfo* service = parser.ServiceInfo();
            QString identity = service->GetUnickID();
            if (identity.isEmpty())
                identity = GenerateNewID();
            service->SetUnickID(identity);
            // script and column change together or not at all
            TSqliteTransaction tx(db);
            WriteScriptToDB(db, row.Id, parser.GetOperationsText());
            db.Exec(QStringLiteral("UPDATE RECORDS SET UNICKID = :UNICKID, LASTUPDATED = :LASTUPDATED WHERE ID = :ID"),
                    {{QStringLiteral("UNICKID"), identity},
                     {QStringLiteral("LASTUPDATED"), NowAsDayNumber()},
                     {QStringLiteral("ID"), row.Id}});
            tx.Commit();
            ++repaired;
        } catch (const std::exception& e) {
            const QString reason = QString::fromUtf8(e.what());
            LogFileAdd(QStringLiteral("TRecordsForm.CheckEmptyUnickID: destination %1: %2").arg(row.Id).arg(reason));
            if (onError)
                onError(row.Id, reason);
        }
    }
    return repaired;
}

} // namespace qm
