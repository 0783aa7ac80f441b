/*
 * Gives model tests a fixture that opens user.s3db in the temporary home and creates the current
 * schema before each test. It also has helpers that insert a destination row with its script
 * encrypted and that read back a row's POS.
 */
#pragma once
#include "QtText.h"
#include "TempHome.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/model/StoredScript.h"

#include <QVariantMap>

namespace qm::test {

// A fresh user database in the test's temporary home.
class TUserDBTest : public TTempHomeTest {
protected:
    void SetUp() override
    {
        Db.Open(Home.Root() + QStringLiteral("/user.s3db"));
        UserSchema::CreateCurrent(Db);
    }

    // Inserts a destination row; returns its ID.
    int AddRecord(const QString& name, int group, int pos, const QString& script = QString(), bool isDefault = false)
    {
        // Both script copies come from EncryptStoredScript, so CT2ENCRYPTED is written as 1;
        // UNICKID is "U-" plus the name, e.g. "U-Alpha", which the lookup tests rely on.
        const TStoredScript stored = EncryptStoredScript(script);
        Db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, ISDEFAULT, COMMANDTEXT, COMMANDTEXT2, "
                               "CT2ENCRYPTED, UNICKID) VALUES (:NAME, :GROUPID, :POS, :ISDEFAULT, :CT, :CT2, 1, :U)"),
                {{QStringLiteral("NAME"), name},
                 {QStringLiteral("GROUPID"), group},
                 {QStringLiteral("POS"), pos},
                 {QStringLiteral("ISDEFAULT"), isDefault ? 1 : 0},
                 {QStringLiteral("CT"), stored.CommandText},
                 {QStringLiteral("CT2"), stored.CommandText2},
                 {QStringLiteral("U"), QStringLiteral("U-") + name}});
        return int(Db.LastInsertRowId());
    }

    int PosOf(int id)
    {
        return Db.QueryValue(QStringLiteral("SELECT POS FROM RECORDS WHERE ID = :ID"), {{QStringLiteral("ID"), id}})
            .toInt();
    }

    TSqliteConnection Db;
};

} // namespace qm::test
