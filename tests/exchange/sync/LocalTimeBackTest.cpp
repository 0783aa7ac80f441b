// Saves on one device while its local time goes back (a time zone far to
// the west, the end of daylight saving, a clock set back): every save has
// its part, and a second device that merges the parts gets every row as it
// was saved last.
#include "SyncFixture.h"
#include "TimeZone.h"
#include "core/DayNumber.h"
#include "core/sync/ChangeStamp.h"
#include "core/sync/SyncPartWriter.h"
#include "exchange/sync/SyncPartMerge.h"
#include "records/editor/DestinationStore.h"

#include <QDateTime>
#include <QDir>
#include <map>
#include <vector>

using namespace qm;
using namespace qm::test;

namespace {

constexpr qint64 kMinute = 60 * 1000;

// One moment of the device's clock: the time zone it runs in and the
// instant the system clock gives.
struct TMoment {
    const char* Zone;
    qint64 Instant;
};

class LocalTimeBackTest : public SyncFixture {
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        // The other device: a vault of its own that sends its parts here.
        Device.Open(Home.Root() + QStringLiteral("/device.s3db"));
        UserSchema::CreateCurrent(Device);
    }
    void TearDown() override
    {
        Device.Close();
        SyncFixture::TearDown();
    }
    // The device's local time at the moment, as its clock reads it.
    double LocalTime(const TMoment& m)
    {
        Zone.Set(m.Zone);
        return ToDayNumber(QDateTime::fromMSecsSinceEpoch(m.Instant));
    }
    double ExportPoint(TSqliteConnection& db)
    {
        return db.QueryValue(QStringLiteral("SELECT LASTEXPORT FROM OPTIONS")).toDouble();
    }

    TSqliteConnection Device;
    TTimeZone Zone; // the device's, while the test runs
};

} // namespace

TEST_F(LocalTimeBackTest, EverySaveReachesTheOtherDevice)
{
    const qint64 chatham = Utc(2024, 1, 15, 0, 0); // UTC+13:45 in January
    const qint64 autumn = Utc(2024, 10, 27, 1, 0); // 03:00 CEST becomes 02:00 CET
    const struct {
        const char* name;
        std::vector<TMoment> saves;
    } cases[] = {
        {"a restart far to the west",
         {{"Pacific/Chatham", chatham}, {"Pacific/Chatham", chatham + 10 * kMinute},
          {"Pacific/Chatham", chatham + 20 * kMinute}, {"UTC", chatham + 30 * kMinute}, {"UTC", chatham + 40 * kMinute},
          {"UTC", chatham + 50 * kMinute}, {"UTC", chatham + 60 * kMinute}}},
        {"the end of daylight saving",
         {{"Europe/Berlin", autumn - 40 * kMinute}, {"Europe/Berlin", autumn - 20 * kMinute},
          {"Europe/Berlin", autumn - 5 * kMinute}, {"Europe/Berlin", autumn + 8 * kMinute},
          {"Europe/Berlin", autumn + 25 * kMinute}, {"Europe/Berlin", autumn + 45 * kMinute}}},
        {"a clock set back",
         {{"UTC", chatham}, {"UTC", chatham + 10 * kMinute}, {"UTC", chatham + 20 * kMinute},
          {"UTC", chatham - 50 * kMinute}, {"UTC", chatham - 40 * kMinute}, {"UTC", chatham - 30 * kMinute}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device.Exec(QStringLiteral("DELETE FROM RECORDS"));
        Device.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = 0, LASTUPDATED = 0"));
        User().Exec(QStringLiteral("DELETE FROM RECORDS"));
        const QString folder = Home.Root() + QStringLiteral("/parts-") + QString::number(&c - cases);

        // The device saves three destinations in turn, as its editor does,
        // each save followed by its part.
        std::map<QString, int> ids;
        int behind = 0; // saves whose local time lay at or before the export point
        double exportPoint = 0;
        for (size_t k = 0; k < c.saves.size(); ++k) {
            SCOPED_TRACE(k);
            const QString identity = QStringLiteral("DEST%1").arg(k % 3);
            const double clock = LocalTime(c.saves[k]);
            if (clock <= ExportPoint(Device))
                ++behind;
            TDestinationRow row;
            row.Name = QStringLiteral("%1 saved %2").arg(identity).arg(k);
            row.Script = Script(identity);
            row.UnickID = identity;
            row.GroupId = 1;
            row.Pos = int(k % 3) + 1;
            const double stamp = ChangeStamp::At(Device, clock);
            if (!ids.count(identity))
                ids[identity] = InsertDestination(Device, row, stamp);
            else
                ASSERT_TRUE(UpdateDestination(Device, ids[identity], row, stamp));
            const double written = LocalTime({c.saves[k].Zone, c.saves[k].Instant + 500});
            const TSyncPartReport report = TSyncPartWriter(Device, folder, [written] { return written; }).Write();
            ASSERT_TRUE(report.Written());
            EXPECT_EQ(report.Records, 1);
            EXPECT_GT(ExportPoint(Device), exportPoint) << "the export point went back";
            exportPoint = ExportPoint(Device);
        }
        EXPECT_GT(behind, 0) << "the local time never went back";

        // The other device merges the parts in the order of their names.
        const QStringList parts = QDir(folder).entryList({QStringLiteral("*.s3db")}, QDir::Files, QDir::Name);
        EXPECT_EQ(parts.size(), int(c.saves.size()));
        for (const QString& name : parts) {
            TSqliteConnection part;
            part.Open(folder + QLatin1Char('/') + name, TSqliteConnection::TOpenMode::ReadOnlyForeign);
            const TSyncPartResult result = TSyncPartMerge(User(), part, OutgoingFolder(), [] { return kNoon; }).Run();
            EXPECT_TRUE(result.RefusedRows.isEmpty()) << result.RefusedRows.join(QLatin1Char('\n')).toStdString();
        }
        const QString sql = QStringLiteral("SELECT UNICKID, NAME FROM RECORDS ORDER BY UNICKID");
        EXPECT_EQ(Rows(sql), test::Rows(Device, sql));
        EXPECT_EQ(Rows(sql).size(), 3);
    }
}
