#pragma once
// Destinations for the benchmarks: a realistic script each (service block,
// web address, user name, password and the keystroke steps), written into a
// user database file in one transaction.
#include "core/db/SqliteConnection.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"

#include <functional>

namespace qm::bench {

// The web address of destination i: "%1" stands for i.
inline const QString SampleAddress = QStringLiteral("https://site%1.example.org/login");

inline QString SampleScript(int i, const QString& address = SampleAddress)
{
    TScriptParser parser;
    TServiceInfo* service = parser.ServiceInfo();
    service->SetUnickID(QStringLiteral("ID%1").arg(i));
    service->SetLoginType(QStringLiteral("email"));
    service->SetAutoLogin(true);
    auto url = parser.GetOperationTemplateByName(QStringLiteral("WEBURL"));
    url->SetValue(address.arg(i));
    parser.OperationList().push_back(std::move(url));
    parser.CreateSampleScript();
    parser.OperationList()[2]->SetValue(QStringLiteral("user%1@example.org").arg(i));
    parser.OperationList()[4]->SetValue(QStringLiteral("pass word, \"%1\"").arg(i));
    return parser.GetOperationsText();
}

// Destination i is named "Destination i", in group i % 10, at position posOf(i).
inline void InsertSampleDestinations(TSqliteConnection& db, int count, const std::function<int(int)>& posOf,
                                     const QString& address = SampleAddress)
{
    TSqliteTransaction tx(db);
    auto st = db.Prepare(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, COMMANDTEXT, COMMANDTEXT2, "
                                        "CT2ENCRYPTED, UNICKID, LASTUPDATED) VALUES (:NAME, :GROUPID, :POS, :CT, "
                                        ":CT2, 1, :U, 45000.5)"));
    for (int i = 0; i < count; ++i) {
        const TStoredScript stored = EncryptStoredScript(SampleScript(i, address));
        st.Reset();
        st.BindText(QStringLiteral("NAME"), QStringLiteral("Destination %1").arg(i))
            .BindInt(QStringLiteral("GROUPID"), i % 10)
            .BindInt(QStringLiteral("POS"), posOf(i))
            .BindText(QStringLiteral("CT"), stored.CommandText)
            .BindText(QStringLiteral("CT2"), stored.CommandText2)
            .BindText(QStringLiteral("U"), QStringLiteral("ID%1").arg(i));
        st.Execute();
    }
    tx.Commit();
}

} // namespace qm::bench
