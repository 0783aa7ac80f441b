#pragma once
// A vault as a sync merge leaves it: destinations of this device, each on a
// position of its own, and a sync part of another device with four times as
// many new ones on the same positions, merged by the program's own merge
// (TSyncPartMerge). With 10,000 of this device's own the groups' 10,000
// positions are all taken and the merged destinations find no place.
#include "core/cipher/TextCipher.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/sync/SyncPartSchema.h"
#include "exchange/sync/SyncPartMerge.h"
#include "SampleDestinations.h"

#include <QFile>
#include <cstdio>

namespace qm::bench {

// Writes the vault of `total` destinations (a fifth of this device, the rest
// merged) into vaultPath, through a part at partPath; outgoing is the
// folder an outgoing part would go to (none is written: nothing local waits
// for export). extra: writes what else the vault needs (faces...).
// Destination i of this device is "Destination i" in group i % 10 at
// position i / 10 + 1; merged destination j is "Destination <local + j>" in
// group j % 10 at position j / 10 % 1000 + 1.
inline bool MakeMergedVault(const QString& vaultPath, const QString& partPath, const QString& outgoing, int total,
                            const std::function<void(TSqliteConnection&)>& extra = {})
{
    const int local = total / 5;
    const int merged = total - local;
    TSqliteConnection user;
    user.Open(vaultPath);
    UserSchema::CreateCurrent(user);
    user.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = 46000"));
    InsertSampleDestinations(user, local, [](int i) { return i / 10 + 1; });
    if (extra)
        extra(user);
    {
        QFile::remove(partPath);
        TSqliteConnection part;
        part.Open(partPath);
        TSqliteTransaction tx(part);
        UpdateSyncDB(part);
        auto st = part.Prepare(QStringLiteral(
            "INSERT INTO RECORDS (NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, DATECREATED, EXPIREDATA, "
            "ISDELETED, GROUPID, POS, UNICKID, LASTUPDATED, ISDEFAULT) VALUES (:NAME, '', :CT, :CT, 1, 45000.5, 0, 0, "
            ":GROUPID, :POS, :U, 45000.75, 0)"));
        for (int j = 0; j < merged; ++j) {
            const int i = local + j; // its script names its identity, "ID<i>"
            st.Reset();
            st.BindText(QStringLiteral("NAME"), QStringLiteral("Destination %1").arg(i))
                .BindText(QStringLiteral("CT"), EncryptText(SampleScript(i)))
                .BindInt(QStringLiteral("GROUPID"), j % 10)
                .BindInt(QStringLiteral("POS"), j / 10 % 1000 + 1)
                .BindText(QStringLiteral("U"), QStringLiteral("ID%1").arg(i));
            st.Execute();
        }
        tx.Commit();
        part.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    TSqliteConnection part;
    part.Open(partPath, TSqliteConnection::TOpenMode::ReadOnlyForeign);
    const TSyncPartResult result = TSyncPartMerge(user, part, outgoing, [] { return 46001.0; }).Run();
    part.Close();
    QFile::remove(partPath);
    user.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (result.Stats.records_adden != merged) {
        std::fprintf(stderr, "the merge took %d of %d destinations\n", result.Stats.records_adden, merged);
        return false;
    }
    return true;
}

} // namespace qm::bench
