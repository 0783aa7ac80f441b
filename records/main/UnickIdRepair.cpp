#include "records/main/UnickIdRepair.h"
#include "core/Identity.h"
#include "core/LogFile.h"
#include "core/db/SqliteConnection.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"
#include "core/sync/ChangeStamp.h"

#include <QList>
#include <QSet>
#include <algorithm>
#include <exception>
#include <sqlite3.h>

namespace qm {

int CheckEmptyUnickID(TSqliteConnection& db, const std::function<void(int, const QString&)>& onError)
{
    struct TRow {
        int Id;
        QString CommandText, CommandText2;
        int CT2Encrypted;
        QString UnickID; // as the program reads it
        bool StoredAsText;
    };
    QList<TRow> rows;
    {
        // The rows without an identity, the rows whose identity is stored as
        // anything but text, and every row of an identity held more than
        // once (found by grouping, not by a search per row). Identities are
        // compared as the program reads them: the blob or number 'UID0' and
        // the text 'UID0' are one identity, though SQL tells them apart.
        auto st = db.Prepare(QStringLiteral(
            "SELECT ID, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, IFNULL(CAST(UNICKID AS TEXT), ''), "
            "typeof(UNICKID) = 'text' FROM RECORDS WHERE UNICKID IS NULL OR typeof(UNICKID) <> 'text' OR UNICKID = '' "
            "OR CAST(UNICKID AS TEXT) IN (SELECT CAST(UNICKID AS TEXT) FROM RECORDS WHERE CAST(UNICKID AS TEXT) <> '' "
            "GROUP BY CAST(UNICKID AS TEXT) HAVING COUNT(*) > 1) ORDER BY ID"));
        while (st.Next())
            rows.append({int(st.Int(0)), st.Text(1), st.Text(2), int(st.Int(3)), st.Text(4), st.Int(5) == 1});
    }
    // A row that cannot be repaired is logged and reported; the others go on.
    const auto failed = [&onError](int id, const std::exception& e) {
        const QString reason = QString::fromUtf8(e.what());
        LogFileAdd(QStringLiteral("TRecordsForm.CheckEmptyUnickID: destination %1: %2").arg(id).arg(reason));
        if (onError)
            onError(id, reason);
    };
    // Of the rows sharing an identity, the first stored keeps it (as text).
    QSet<QString> kept;
    int repaired = 0;
    for (const TRow& row : rows) {
        const bool duplicate = !row.UnickID.isEmpty();
        if (duplicate && !kept.contains(row.UnickID)) {
            kept.insert(row.UnickID);
            if (row.StoredAsText)
                continue;
            try {
                db.Exec(QStringLiteral("UPDATE RECORDS SET UNICKID = :UNICKID WHERE ID = :ID"),
                        {{QStringLiteral("UNICKID"), row.UnickID}, {QStringLiteral("ID"), row.Id}});
                ++repaired;
            } catch (const std::exception& e) {
                failed(row.Id, e);
            }
            continue;
        }
        try {
            TScriptParser parser;
            parser.ParseOperationsText(DecryptStoredScript(row.CommandText, row.CommandText2, row.CT2Encrypted));
            TServiceInfo* service = parser.ServiceInfo();
            QString identity = duplicate ? QString() : service->GetUnickID();
            // The script's identity only while no other destination holds it.
            if (!identity.isEmpty()
                && db.QueryValue(QStringLiteral("SELECT 1 FROM RECORDS WHERE CAST(UNICKID AS TEXT) = :UNICKID AND ID <> :ID "
                                                "LIMIT 1"),
                                 {{QStringLiteral("UNICKID"), identity}, {QStringLiteral("ID"), row.Id}})
                       .isValid())
                identity.clear();
            if (identity.isEmpty())
                identity = GenerateNewID();
            service->SetUnickID(identity);
            // script and column change together or not at all
            TSqliteTransaction tx(db);
            WriteScriptToDB(db, row.Id, parser.GetOperationsText());
            db.Exec(QStringLiteral("UPDATE RECORDS SET UNICKID = :UNICKID, LASTUPDATED = :LASTUPDATED WHERE ID = :ID"),
                    {{QStringLiteral("UNICKID"), identity},
                     {QStringLiteral("LASTUPDATED"), ChangeStamp::Now(db)},
                     {QStringLiteral("ID"), row.Id}});
            tx.Commit();
            ++repaired;
        } catch (const std::exception& e) {
            failed(row.Id, e);
        }
    }
    return repaired;
}

void TIdentityCensus::Note(const TSqliteStatement& st, int column)
{
    if (st.StorageClass(column) != SQLITE_TEXT) {
        FIrregular = true;
        return;
    }
    const QByteArrayView bytes = st.TextBytes(column);
    FIrregular = FIrregular || bytes.isEmpty();
    FPrints.push_back(qHash(bytes));
}

bool TIdentityCensus::MayNeedRepair() const
{
    if (FIrregular)
        return true;
    // A print seen twice, found in an open-addressed table of at least
    // twice as many places as prints (0 marks a free place; a print of 0
    // is remembered apart).
    int bits = 4;
    while ((std::size_t(1) << bits) < 2 * FPrints.size())
        ++bits;
    const std::size_t mask = (std::size_t(1) << bits) - 1;
    std::vector<std::size_t> table(mask + 1, 0);
    bool zeroSeen = false;
    for (const std::size_t print : FPrints) {
        if (print == 0) {
            if (zeroSeen)
                return true;
            zeroSeen = true;
            continue;
        }
        // the print's high bits after a multiplication by the golden ratio
        std::size_t place = std::size_t((quint64(print) * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
        for (;; place = (place + 1) & mask) {
            if (table[place] == 0) {
                table[place] = print;
                break;
            }
            if (table[place] == print)
                return true;
        }
    }
    return false;
}

} // namespace qm
