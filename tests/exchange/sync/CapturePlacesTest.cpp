// The browser extension's captures put each new destination at place 11 of
// group 0 and move the ones there down (their moves are not sent). A second
// device that merges the parts ends with one destination on each place, on
// the places the first device holds them.
#include "SyncFixture.h"
#include "bridge/endpoint/DestinationCapture.h"
#include "bridge/match/DestinationMatches.h"
#include "core/model/GroupsManager.h"
#include "core/model/Model.h"
#include "core/sync/SyncPartWriter.h"
#include "exchange/sync/SyncPartMerge.h"

#include <QDir>
#include <QFile>

using namespace qm;
using namespace qm::test;

namespace {

class CapturePlacesTest : public SyncFixture {
protected:
    // Device A is the data module's vault, where the endpoint captures.
    TSqliteConnection& A() { return User(); }

    // Group 0 as both devices hold it before the captures: places 1 to 10
    // (two of them default destinations), 11 to 16 with a default one on 14,
    // 17 free, 18 and 19.
    void FillGroup()
    {
        const auto put = [this](const QString& id, int pos, bool isDefault) {
            PutDestination(A(), id, id, 45000.5, 44000.25, isDefault ? 1 : 0);
            A().Exec(QStringLiteral("UPDATE RECORDS SET GROUPID = 0, POS = :P WHERE UNICKID = :U"),
                     {{QStringLiteral("P"), pos}, {QStringLiteral("U"), id}});
        };
        for (int p = 1; p <= 10; ++p)
            put(QStringLiteral("TOP%1").arg(p), p, p <= 2);
        for (int p = 11; p <= 16; ++p)
            put(QStringLiteral("MID%1").arg(p), p, p == 14);
        for (int p = 18; p <= 19; ++p)
            put(QStringLiteral("LOW%1").arg(p), p, false);
        A().Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = 45000.6"));
    }

    // The extension saves a sign-in under the key.
    void Capture(const QString& key, const QString& name)
    {
        const TRequestBody body(QStringLiteral("{\"RequestType\":\"create-new-script\",\"Url\":\"https://%1.example/\","
                                               "\"desc\":\"%2\",\"unique_id\":%3}")
                                    .arg(key, name, key));
        const TRequestContext context{body, A(), DM, Index, {}, {}, {}};
        ASSERT_EQ(CreateScript(context).Status, 200);
    }

    // Group 0 of a vault: each destination's identity (its name for a
    // capture, whose identity is new) and place, by place.
    static QStringList Places(TSqliteConnection& db)
    {
        return test::Rows(db, QStringLiteral("SELECT POS, CASE WHEN UNICKID LIKE 'TOP%' OR UNICKID LIKE 'MID%' OR UNICKID "
                                       "LIKE 'LOW%' THEN UNICKID ELSE NAME END FROM RECORDS WHERE GROUPID = 0 ORDER BY "
                                       "POS, NAME"));
    }
    static QStringList Doubles(TSqliteConnection& db)
    {
        return test::Rows(db, QStringLiteral("SELECT GROUPID, POS FROM RECORDS WHERE POS > 0 GROUP BY GROUPID, POS HAVING "
                                       "COUNT(*) > 1"));
    }

    TDestinationMatchIndex Index;
};

} // namespace

TEST_F(CapturePlacesTest, TheOtherDeviceEndsWithTheSamePlacesOneDestinationEach)
{
    const struct {
        const char* name;
        bool partEach; // a part after every capture (a save in between), or one for them all
    } cases[] = {
        {"a part after every capture", true},
        {"one part for all the captures", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        A().Exec(QStringLiteral("DELETE FROM RECORDS"));
        DM.FLastCreatedForPluginList.clear();
        FillGroup();
        // Device B: a copy of A's vault as it stands before the captures.
        const QString bPath = Home.Root() + QStringLiteral("/b%1.s3db").arg(&c - cases);
        A().Exec(QStringLiteral("VACUUM INTO :P"), {{QStringLiteral("P"), bPath}});
        TSqliteConnection b;
        b.Open(bPath);
        ASSERT_EQ(Places(b), Places(A()));

        const QString parts = Home.Root() + QStringLiteral("/parts%1").arg(&c - cases);
        QStringList written;
        const auto writePart = [&] {
            const TSyncPartReport report = TSyncPartWriter(A(), parts).Write();
            if (report.Written() && !written.contains(report.FileName))
                written << report.FileName;
        };
        for (int k = 1; k <= 5; ++k) {
            Capture(QString::number(k), QStringLiteral("Captured %1").arg(k));
            if (c.partEach)
                writePart();
        }
        // the sign-in of key 2 saved again: its destination goes back to 11
        Capture(QStringLiteral("2"), QStringLiteral("Captured 2 again"));
        writePart();
        EXPECT_EQ(Doubles(A()), QStringList());

        for (const QString& file : written) {
            TSqliteConnection part;
            part.Open(file, TSqliteConnection::TOpenMode::ReadOnlyForeign);
            const TSyncPartResult result = TSyncPartMerge(b, part, Home.Root() + QStringLiteral("/out")).Run();
            EXPECT_TRUE(result.RefusedRows.isEmpty());
        }
        EXPECT_EQ(Doubles(b), QStringList());
        EXPECT_EQ(Places(b), Places(A()));
        // (the captures went to 11 on A, each moving the ones there down)
        EXPECT_EQ(Places(A()).mid(10, 7),
                  (QStringList{"11|Captured 2 again", "12|Captured 5", "13|Captured 4", "14|MID14", "15|Captured 3",
                               "16|Captured 1", "17|MID11"}));
    }
}
