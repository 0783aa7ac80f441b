// A vault whose ten groups are full takes in another device's sync part with
// destinations of its own (the program's merge of a sync part): more
// destinations than the groups hold. The merged ones take the positions
// they came with, as an insert takes them, and the ones there move down. On
// a plain X server the user unlocks and sees group 0 so, position by
// position; the destinations moved past the last position are stored
// without one (position 0, read back with the stock sqlite3 tool while the
// program runs) and are found by the search.
#include "RealXFixture.h"
#include "core/cipher/TextCipher.h"
#include "core/db/SqliteConnection.h"
#include "core/script/ScriptParser.h"
#include "core/sync/SyncPartSchema.h"
#include "exchange/sync/SyncPartMerge.h"

#include <QProcess>

using namespace qm;
using namespace qm::test;

namespace {

constexpr int kMerged = 300;

class MergedVaultOnXTest : public RealXFixture {
protected:
    // This device's 10,000 on every position of the ten groups, then the
    // other device's part merged: 300 new destinations on positions of
    // group 0.
    void SeedVault() override
    {
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        db.Exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
            "INSERT INTO RECORDS (NAME, GROUPID, POS, UNICKID, LASTUPDATED, ISMANUAL, ISDEFAULT, COMMANDTEXT, "
            "COMMANDTEXT2, CT2ENCRYPTED) SELECT printf('Here %05d', i), i % 10, i / 10 + 1, printf('HERE%d', i), "
            "45000.5, 1, 0, '', '', 1 FROM n"));
        const QString partPath = Root + QStringLiteral("/part.s3db");
        {
            TSqliteConnection part;
            part.Open(partPath);
            TSqliteTransaction tx(part);
            UpdateSyncDB(part);
            auto st = part.Prepare(QStringLiteral(
                "INSERT INTO RECORDS (NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, DATECREATED, EXPIREDATA, "
                "ISDELETED, ISDEFAULT, POS, GROUPID, UNICKID, LASTUPDATED) VALUES (:NAME, '', :CT, :CT, 1, 45000.25, "
                "0, 0, 0, :POS, 0, :U, 45000.75)"));
            for (int j = 0; j < kMerged; ++j) {
                TScriptParser parser;
                parser.ServiceInfo()->SetUnickID(QStringLiteral("THERE%1").arg(j));
                st.Reset();
                st.BindText(QStringLiteral("NAME"), QStringLiteral("There %1").arg(j, 3, 10, QLatin1Char('0')))
                    .BindText(QStringLiteral("CT"), EncryptText(parser.GetOperationsText()))
                    .BindInt(QStringLiteral("POS"), j + 1)
                    .BindText(QStringLiteral("U"), QStringLiteral("THERE%1").arg(j));
                st.Execute();
            }
            tx.Commit();
            part.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        TSqliteConnection part;
        part.Open(partPath, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        const TSyncPartResult merged = TSyncPartMerge(db, part, Root + QStringLiteral("/outgoing")).Run();
        ASSERT_EQ(merged.Stats.records_adden, kMerged);
    }

    // One value through the stock sqlite3 tool.
    QString Sqlite3(const QString& sql) const
    {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {UserDb(), sql});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
};

} // namespace

TEST_F(MergedVaultOnXTest, AGroupViewShowsTheMergedOnTheirPlacesAndTheRestIsStoredWithoutAPlace)
{
    TShownWindow main;
    StartUnlockedOnX(&main);
    if (HasFatalFailure())
        return;
    // group 0: position 1 "There 000", 2 "There 001", ...
    QString why;
    EXPECT_TRUE(RowsDrawn(main, {QStringLiteral("There 000"), QStringLiteral("There 001"), QStringLiteral("There 002")},
                          &why))
        << why.toStdString();

    // The last 300 of this device's are stored without a place, by the merge.
    EXPECT_EQ(Sqlite3(QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE UNICKID LIKE 'HERE%' AND POS = 0")),
              QString::number(kMerged));
    EXPECT_EQ(Sqlite3(QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE UNICKID LIKE 'THERE%' AND POS = 0")),
              QStringLiteral("0"));
    EXPECT_EQ(Sqlite3(QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE GROUPID = 0 AND POS BETWEEN 1 AND 1000")),
              QStringLiteral("1000"));
    EXPECT_EQ(Sqlite3(QStringLiteral("SELECT NAME FROM RECORDS WHERE GROUPID = 0 AND POS = 1000")),
              QStringLiteral("Here 06990"));

    // The search finds a merged one.
    const auto search = main.Control(QStringLiteral("Rectangle2"));
    ASSERT_TRUE(search);
    ASSERT_TRUE(ClickUntilWindow(
        search->center(), [](const TShownWindow& w) { return IsMainWindow(w) && w.Focus == QLatin1String("SearchEdit"); },
        QStringLiteral("the search field")));
    X.Type(QStringLiteral("there 123"));
    TShownWindow found;
    ASSERT_TRUE(ScreenShowsWindow(
        [](const TShownWindow& w) {
            for (const TShownRow& row : w.Rows)
                if (row.Text.contains(QStringLiteral("there 123")))
                    return IsMainWindow(w);
            return false;
        },
        QStringLiteral("merged-search"), &found));
    EXPECT_TRUE(RowsDrawn(found, {QStringLiteral("there 123")}, &why)) << why.toStdString();
}
