// Changes stamped and sent while the local time goes back: a change's stamp
// never lies at or below the export point, and the export point never goes
// back, so every change saved reaches a part.
#include "SqlRows.h"
#include "TempHome.h"
#include "core/DayNumber.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/sync/ChangeStamp.h"
#include "core/sync/SyncPartWriter.h"
#include "SyncDayNumbers.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

using namespace qm;

namespace {

using test::kNoon;
using test::kOneHour;
using test::kOneSecond;

class ChangeStampTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        User.Open(Home.Root() + QStringLiteral("/user.s3db"));
        UserSchema::CreateCurrent(User);
        User.Exec(QStringLiteral("DELETE FROM RECORDS"));
        User.Exec(QStringLiteral("DELETE FROM SPLASHIMAGES"));
        User.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = :V, LASTUPDATED = 0"), {{QStringLiteral("V"), kNoon}});
        Folder = Home.Documents() + QStringLiteral("/Quillmere/QMSyncParts");
    }
    double ExportPoint() { return User.QueryValue(QStringLiteral("SELECT LASTEXPORT FROM OPTIONS")).toDouble(); }
    // A destination saved at the clock's moment, as the editor stamps it.
    double Save(int id, const QString& name, double clock)
    {
        const double stamp = ChangeStamp::At(User, clock);
        User.Exec(QStringLiteral("INSERT OR REPLACE INTO RECORDS (ID, NAME, GROUPID, POS, UNICKID, LASTUPDATED) VALUES "
                                 "(:ID, :NAME, 1, :ID, :U, :LU)"),
                  {{QStringLiteral("ID"), id},
                   {QStringLiteral("NAME"), name},
                   {QStringLiteral("U"), QStringLiteral("REC%1").arg(id)},
                   {QStringLiteral("LU"), stamp}});
        return stamp;
    }
    TSyncPartReport Write(double clock) { return TSyncPartWriter(User, Folder, [clock] { return clock; }).Write(); }
    // The destinations of a part: their names, and the stamp of the last.
    QStringList PartNames(const QString& path, double* stamp = nullptr)
    {
        TSqliteConnection part;
        part.Open(path, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        if (stamp)
            *stamp = part.QueryValue(QStringLiteral("SELECT LASTUPDATEDUTC FROM RECORDS ORDER BY ID DESC")).toDouble();
        return test::Rows(part, QStringLiteral("SELECT NAME FROM RECORDS"));
    }

    TSqliteConnection User;
    QString Folder;
};

} // namespace

TEST_F(ChangeStampTest, AChangeIsStampedByTheClockButNeverAtOrBeforeTheExportPoint)
{
    EXPECT_DOUBLE_EQ(ChangeStamp::ExportPoint(User), kNoon);
    EXPECT_DOUBLE_EQ(ChangeStamp::At(User, kNoon + kOneSecond), kNoon + kOneSecond);
    for (const double behind : {kNoon, kNoon - kOneSecond, kNoon - 13.75 * kOneHour, 0.0}) {
        SCOPED_TRACE(behind);
        EXPECT_DOUBLE_EQ(ChangeStamp::At(User, behind), kNoon + ChangeStamp::Step);
        // a part keeps stamps to ten decimal places of a day: the step is
        // far beyond what that takes off
        EXPECT_GT(std::round((kNoon + ChangeStamp::Step) * 1e10) / 1e10, kNoon);
    }
    // Past a stamp lies the next value that the selection's rounding keeps
    // (a part's selection compares with ROUND(LASTEXPORT, 10)).
    for (const double stamp : {kNoon, kNoon + ChangeStamp::Step, 46372.123456789012, 46372.99999999995, 0.5, -1.25}) {
        SCOPED_TRACE(stamp);
        const double past = ChangeStamp::Past(stamp);
        EXPECT_GT(past, stamp);
        EXPECT_LT(past - stamp, 2e-10);
        EXPECT_EQ(test::Rows(User, QStringLiteral("SELECT ROUND(:P, 10) = :P, :S < ROUND(:P, 10)")
                                       .replace(QLatin1String(":P"), QString::number(past, 'g', 17))
                                       .replace(QLatin1String(":S"), QString::number(stamp, 'g', 17))),
                  QStringList{"1|1"});
    }
    // without an export point, or without the row that holds it
    User.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = NULL"));
    EXPECT_DOUBLE_EQ(ChangeStamp::At(User, kNoon), kNoon);
    User.Exec(QStringLiteral("DELETE FROM OPTIONS"));
    EXPECT_DOUBLE_EQ(ChangeStamp::At(User, -5), ChangeStamp::Step);
}

// The clock goes back by 13 h 45 min (a time zone far to the west; the same
// as a clock set back or the end of daylight saving) between saves: every
// save still has its part, named after the clock, and the export point
// never goes back.
TEST_F(ChangeStampTest, AfterTheLocalTimeWentBackEverySaveStillHasItsPart)
{
    const double east = kNoon + kOneSecond;
    Save(1, QStringLiteral("Before"), east);
    const TSyncPartReport first = Write(east + kOneSecond);
    ASSERT_TRUE(first.Written());
    const double sent = ExportPoint();
    EXPECT_DOUBLE_EQ(sent, east + kOneSecond);

    // The clock alone would stamp every save of the next 13 h 45 min at or
    // before the export point, and no part would carry it.
    const double west = east - 13.75 * kOneHour;
    ASSERT_LT(west + kOneHour, sent);
    QStringList names;
    double previous = sent;
    for (int save = 0; save < 4; ++save) {
        SCOPED_TRACE(save);
        const double clock = west + save * 15 * 60 * kOneSecond;
        const QString name = QStringLiteral("After %1").arg(save);
        const double stamp = Save(1 + save % 2, name, clock);
        EXPECT_GT(stamp, previous);
        const TSyncPartReport report = Write(clock + kOneSecond);
        ASSERT_TRUE(report.Written());
        EXPECT_EQ(report.Records, 1);
        EXPECT_EQ(QFileInfo(report.FileName).fileName(), TSyncPartWriter::FileNameFor(clock + kOneSecond));
        double partStamp = 0;
        EXPECT_EQ(PartNames(report.FileName, &partStamp), QStringList{name});
        EXPECT_NEAR(partStamp, stamp, 1e-10); // (a part keeps ten decimal places)
        // the export point stands past the stamp sent, not at the clock
        EXPECT_DOUBLE_EQ(ExportPoint(), ChangeStamp::Past(stamp));
        previous = stamp;
        names << QFileInfo(report.FileName).fileName();
    }
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 4) << "every save its own part";
    // Nothing is left unsent, and once the clock is past the export point
    // again it stamps as before.
    EXPECT_FALSE(Write(west + kOneHour).Written());
    EXPECT_DOUBLE_EQ(Save(1, QStringLiteral("Later"), previous + kOneHour), previous + kOneHour);
}

// The export point moves past every stamp a part sends: a row saved before
// the clock went back, whose part was never written, still lies below the
// stamps of every later change.
TEST_F(ChangeStampTest, TheExportPointMovesPastEveryStampSentInAnyTable)
{
    const double later = kNoon + kOneHour;
    const struct {
        const char* table;
        const char* insert;
    } tables[] = {
        {"RECORDS", "INSERT INTO RECORDS (ID, NAME, UNICKID, LASTUPDATED) VALUES (7, 'R', 'R7', :LU)"},
        {"CARDS", "INSERT INTO CARDS (Name, UNICKID, LASTUPDATED) VALUES ('C', 'C1', :LU)"},
        {"USERIMAGE", "INSERT INTO USERIMAGE (IMG, IMGTYPE, DATECREATED, UNICKID) VALUES (X'01', 0, :LU, 'F1')"},
        {"SPLASHIMAGES", "INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, LASTUPDATED, UNICKID) VALUES (X'01', 1, :LU, 'S1')"},
        {"OPTIONS", "UPDATE OPTIONS SET LASTUPDATED = :LU"},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        User.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = :V, LASTUPDATED = 0"), {{QStringLiteral("V"), kNoon}});
        User.Exec(QLatin1String(t.insert), {{QStringLiteral("LU"), later}});
        // the clock was put back by two hours since
        ASSERT_TRUE(Write(kNoon - kOneHour).Written());
        EXPECT_DOUBLE_EQ(ExportPoint(), ChangeStamp::Past(later));
        EXPECT_GT(ChangeStamp::At(User, kNoon - kOneHour), later);
        for (const char* table : {"RECORDS", "CARDS", "USERIMAGE", "SPLASHIMAGES"})
            User.Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }
}

// A merge moves the export point on with the part of local changes it
// writes first: beyond the latest stamp sent and every stamp the merge
// takes in, and always beyond where it stood (a merge's note tells by the
// export point whether it committed).
TEST_F(ChangeStampTest, AMergesExportPointLiesBeyondTheOldOneAndEveryStampSentOrTakenIn)
{
    EXPECT_DOUBLE_EQ(TSyncPartWriter::MergeExportPoint(User, kNoon + kOneHour), kNoon + kOneHour);
    EXPECT_DOUBLE_EQ(TSyncPartWriter::MergeExportPoint(User, kNoon - kOneHour), kNoon + ChangeStamp::Step);
    // a part from a device whose clock runs a year ahead
    EXPECT_DOUBLE_EQ(TSyncPartWriter::MergeExportPoint(User, kNoon + kOneHour, kNoon + 365),
                     ChangeStamp::Past(kNoon + 365));
    EXPECT_DOUBLE_EQ(TSyncPartWriter::MergeExportPoint(User, kNoon + kOneHour, kNoon - 1), kNoon + kOneHour);
    Save(3, QStringLiteral("Unsent"), kNoon + 2 * kOneHour);
    EXPECT_DOUBLE_EQ(TSyncPartWriter::MergeExportPoint(User, kNoon - kOneHour), ChangeStamp::Past(kNoon + 2 * kOneHour));
    EXPECT_DOUBLE_EQ(TSyncPartWriter::MergeExportPoint(User, kNoon + 3 * kOneHour), kNoon + 3 * kOneHour);
}

// A vault an earlier version's merge left with stamps in the year 9999 and
// its export point past them: the next save brings every stamp beyond a
// century of the clock back to the clock's moment and the export point to
// just before it, so that the rows leave with the next part, stamped as
// the other devices take them. A text stamp and the stamps within the
// century stay as they are.
TEST_F(ChangeStampTest, StampsLeftCenturiesAheadComeBackWithTheNextSave)
{
    const double endOf9999 = 2958465.99999999;
    const double middleOf9999 = 2958282.5;
    User.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = :E, LASTUPDATED = :M"),
              {{QStringLiteral("E"), ChangeStamp::Past(endOf9999)}, {QStringLiteral("M"), middleOf9999}});
    for (const auto& [id, stamp] : {std::pair<int, QVariant>{7, endOf9999}, {8, QStringLiteral("soon")}, {9, kNoon}})
        User.Exec(QStringLiteral("INSERT INTO RECORDS (ID, NAME, UNICKID, LASTUPDATED) VALUES (:ID, :N, :U, :LU)"),
                  {{QStringLiteral("ID"), id},
                   {QStringLiteral("N"), QStringLiteral("Row %1").arg(id)},
                   {QStringLiteral("U"), QStringLiteral("R%1").arg(id)},
                   {QStringLiteral("LU"), stamp}});
    User.Exec(QStringLiteral("INSERT INTO CARDS (Name, UNICKID, LASTUPDATED) VALUES ('C', 'C1', :LU)"),
              {{QStringLiteral("LU"), middleOf9999}});

    const double before = NowAsStamp();
    const double stamp = Save(1, QStringLiteral("After"), kNoon);
    const double after = NowAsStamp();
    EXPECT_GT(stamp, before);
    EXPECT_LE(stamp, after + ChangeStamp::Step);
    const auto stampOf = [this](const char* sql) { return User.QueryValue(QLatin1String(sql)); };
    for (const char* sql : {"SELECT LASTUPDATED FROM RECORDS WHERE ID = 7", "SELECT LASTUPDATED FROM CARDS",
                            "SELECT LASTUPDATED FROM OPTIONS"}) {
        SCOPED_TRACE(sql);
        EXPECT_GE(stampOf(sql).toDouble(), before);
        EXPECT_LT(stampOf(sql).toDouble(), stamp);
    }
    EXPECT_EQ(stampOf("SELECT typeof(LASTUPDATED) || LASTUPDATED FROM RECORDS WHERE ID = 8").toString(),
              QStringLiteral("textsoon"));
    EXPECT_DOUBLE_EQ(stampOf("SELECT LASTUPDATED FROM RECORDS WHERE ID = 9").toDouble(), kNoon);
    EXPECT_GT(ExportPoint(), kNoon);
    EXPECT_LT(ExportPoint(), stampOf("SELECT LASTUPDATED FROM RECORDS WHERE ID = 7").toDouble());

    const TSyncPartReport report = Write(after + kOneSecond);
    ASSERT_TRUE(report.Written());
    EXPECT_EQ(report.Cards, 1);
    const QStringList sent = PartNames(report.FileName);
    EXPECT_TRUE(sent.contains(QStringLiteral("After")) && sent.contains(QStringLiteral("Row 7"))) << sent.join(',').toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("Row 9")));
    EXPECT_LT(ExportPoint(), ChangeStamp::Horizon(after));
    EXPECT_FALSE(ChangeStamp::BringBackFromAhead(User, kNoon));
}
