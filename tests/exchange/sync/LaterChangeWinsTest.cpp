// Two devices, each with a vault of its own, save one destination and send
// each other their parts: whatever their clocks say and whatever time zones
// they run in, both end with the change that was made later in real time.
#include "SyncFixture.h"
#include "TimeZone.h"
#include "core/DayNumber.h"
#include "core/sync/ChangeStamp.h"
#include "core/sync/SyncLimits.h"
#include "core/sync/SyncPartWriter.h"
#include "exchange/sync/SyncPartMerge.h"
#include "records/editor/DestinationStore.h"

#include <QDateTime>
#include <cmath>
#include <vector>

using namespace qm;
using namespace qm::test;

namespace {

constexpr qint64 kSecondMs = 1000;
constexpr qint64 kMinuteMs = 60 * kSecondMs;
constexpr qint64 kDayMs = 24 * 60 * kMinuteMs;

// One device: its vault, the folder of the parts it writes and the time
// zone it runs in.
struct TDevice {
    TSqliteConnection& Db;
    QString Parts;
};

class LaterChangeWinsTest : public SyncFixture {
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        // Device A: a vault of its own. Device B: the data module's.
        OtherDb.Open(Home.Root() + QStringLiteral("/a.s3db"));
        UserSchema::CreateCurrent(OtherDb);
        OtherDb.Exec(QStringLiteral("DELETE FROM RECORDS"));
    }
    void TearDown() override
    {
        OtherDb.Close();
        SyncFixture::TearDown();
    }
    // Starts both devices afresh: nothing saved, the export point far back.
    void Reset(const QString& name)
    {
        for (TSqliteConnection* db : {&OtherDb, &User()}) {
            db->Exec(QStringLiteral("DELETE FROM RECORDS"));
            db->Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = 40000, LASTUPDATED = 0"));
        }
        A.Parts = Home.Root() + QStringLiteral("/parts-a-") + name;
        B.Parts = Home.Root() + QStringLiteral("/parts-b-") + name;
    }

    // The device saves Echo (or the destination of that identity) at the
    // moment its clock shows, as the editor stores it, and writes its part
    // (as the save does). The part's path.
    QString Save(TDevice& d, const char* zone, qint64 clock, const QString& name,
                 const QString& identity = QStringLiteral("ECHO"))
    {
        Zone.Set(zone);
        TDestinationRow row;
        row.Name = name;
        row.Script = Script(identity);
        row.UnickID = identity;
        row.GroupId = 1;
        row.Pos = 1;
        const double stamp = ChangeStamp::At(d.Db, StampOfInstant(clock));
        const QVariant id = d.Db.QueryValue(QStringLiteral("SELECT ID FROM RECORDS WHERE UNICKID = :U"),
                                            {{QStringLiteral("U"), identity}});
        if (id.isValid())
            EXPECT_TRUE(UpdateDestination(d.Db, id.toInt(), row, stamp));
        else
            InsertDestination(d.Db, row, stamp);
        const TSyncPartReport report =
            TSyncPartWriter(d.Db, d.Parts, [clock] { return StampOfInstant(clock + 500); }).Write();
        EXPECT_EQ(report.Records, 1);
        return report.FileName;
    }
    // The device merges the part at the moment its clock shows: every row
    // of it is taken.
    TSyncPartResult Merge(TDevice& d, const char* zone, qint64 clock, const QString& part)
    {
        const TSyncPartResult result = MergeAny(d, zone, clock, part);
        EXPECT_TRUE(result.RefusedRows.isEmpty()) << result.RefusedRows.join(QLatin1Char('\n')).toStdString();
        return result;
    }
    TSyncPartResult MergeAny(TDevice& d, const char* zone, qint64 clock, const QString& part)
    {
        Zone.Set(zone);
        TSqliteConnection other;
        other.Open(part, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        return TSyncPartMerge(d.Db, other, d.Parts, [clock] { return StampOfInstant(clock); }).Run();
    }
    // What the device holds of Echo (or another identity): its name and its
    // stamp, exactly.
    static QString Held(TDevice& d, const QString& identity = QStringLiteral("ECHO"))
    {
        QStringList held;
        auto st = d.Db.Prepare(QStringLiteral("SELECT NAME, LASTUPDATED FROM RECORDS WHERE UNICKID = :U"));
        st.BindText(QStringLiteral("U"), identity);
        while (st.Next())
            held << st.Text(0) + QLatin1Char('|') + QString::number(st.Double(1), 'g', 17);
        return held.join(QLatin1Char(','));
    }

    TSqliteConnection OtherDb;
    TDevice A{OtherDb, {}};
    TDevice B{User(), {}};
    TTimeZone Zone;
};

} // namespace

// A's clock runs ahead (a year, or minutes) or behind. B merges A's part,
// then saves Echo again; A merges B's part and takes that later change.
TEST_F(LaterChangeWinsTest, ASaveAfterAMergeWinsOverThePartItMergedWhateverTheOtherClock)
{
    const qint64 now = Utc(2024, 5, 14, 9, 0);
    const struct {
        const char* name;
        qint64 ahead; // how far A's clock is ahead of the real time
    } cases[] = {
        {"a year ahead", 365 * kDayMs},
        {"five minutes ahead", 5 * kMinuteMs},
        {"an hour behind", -60 * kMinuteMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(QString::number(&c - cases));
        const QString fromA = Save(A, "Pacific/Chatham", now + c.ahead, QStringLiteral("Echo from A"));
        EXPECT_EQ(Merge(B, "UTC", now + kMinuteMs, fromA).Stats.records_adden, 1);
        EXPECT_EQ(Held(B), Held(A));
        // B, before a restart, saves Echo again, two minutes later in real time
        const QString fromB = Save(B, "UTC", now + 2 * kMinuteMs, QStringLiteral("Echo from B"));
        const TSyncPartResult taken = Merge(A, "Pacific/Chatham", now + 3 * kMinuteMs + c.ahead, fromB);
        EXPECT_EQ(taken.Stats.records_updated, 1) << "A did not take B's later change";
        EXPECT_TRUE(Held(A).startsWith(QStringLiteral("Echo from B|"))) << Held(A).toStdString();
        EXPECT_EQ(Held(A), Held(B));
    }
}

// No merge between the saves: A saves Echo in one time zone, B half a
// minute earlier or later in real time in another (A may have changed its
// zone between two saves). After each has merged the other's parts, both
// hold the later change. A's part carries each stamp in UTC beside the
// local time an older version reads.
TEST_F(LaterChangeWinsTest, TheLaterChangeInRealTimeWinsAcrossTimeZones)
{
    const qint64 t = Utc(2024, 1, 15, 0, 15); // summer in Chatham (UTC+13:45)
    struct TSave {
        const char* zone;
        qint64 at;
    };
    const struct {
        const char* name;
        std::vector<TSave> a;
        TSave b;
        const char* kept;
    } cases[] = {
        {"A east, B in UTC later", {{"Pacific/Chatham", t}}, {"UTC", t + 30 * kSecondMs}, "B"},
        {"A west, B east later", {{"Pacific/Pago_Pago", t}}, {"Pacific/Chatham", t + 30 * kSecondMs}, "B"},
        {"A east then west, B in UTC later",
         {{"Pacific/Chatham", t}, {"Pacific/Pago_Pago", t + 10 * kSecondMs}},
         {"UTC", t + 30 * kSecondMs},
         "B"},
        {"B in UTC, A east later", {{"Pacific/Chatham", t + 30 * kSecondMs}}, {"UTC", t}, "A"},
        {"B east, A west later", {{"Pacific/Pago_Pago", t + 30 * kSecondMs}}, {"Pacific/Chatham", t}, "A"},
        {"B west, A east then west later",
         {{"Pacific/Chatham", t + 20 * kSecondMs}, {"Pacific/Pago_Pago", t + 30 * kSecondMs}},
         {"Pacific/Pago_Pago", t},
         "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(QString::number(&c - cases));
        QStringList partsOfA;
        for (std::size_t k = 0; k < c.a.size(); ++k) {
            partsOfA << Save(A, c.a[k].zone, c.a[k].at, QStringLiteral("Echo from A %1").arg(k));
            // the part keeps the stamp in UTC, and as the writer's local time
            TSqliteConnection part;
            part.Open(partsOfA.last(), TSqliteConnection::TOpenMode::ReadOnlyForeign);
            const double stamp = StampOfInstant(c.a[k].at);
            EXPECT_NEAR(part.QueryValue(QStringLiteral("SELECT LASTUPDATEDUTC FROM RECORDS")).toDouble(), stamp, 1e-9);
            EXPECT_NEAR(part.QueryValue(QStringLiteral("SELECT LASTUPDATED FROM RECORDS")).toDouble(),
                        ToDayNumber(QDateTime::fromMSecsSinceEpoch(c.a[k].at)), 1e-9);
        }
        const QString fromB = Save(B, c.b.zone, c.b.at, QStringLiteral("Echo from B"));
        const qint64 later = t + kMinuteMs;
        for (const QString& part : partsOfA)
            Merge(B, c.b.zone, later, part);
        Merge(A, c.a.back().zone, later, fromB);
        const QString kept = QLatin1String(c.kept) == QLatin1String("A")
                                 ? QStringLiteral("Echo from A %1|").arg(c.a.size() - 1)
                                 : QStringLiteral("Echo from B|");
        EXPECT_TRUE(Held(A).startsWith(kept)) << Held(A).toStdString();
        EXPECT_EQ(Held(A), Held(B));
    }
}

// A part of an older version holds local times only: they are read as the
// local time of this computer's zone (the one the devices of one user most
// often share), so its order against the changes here is kept.
TEST_F(LaterChangeWinsTest, AnOlderVersionsPartIsReadAsLocalTime)
{
    test::TTimeZone zone("Pacific/Chatham");
    const qint64 t = Utc(2024, 1, 15, 0, 15);
    const double local = ToDayNumber(QDateTime::fromMSecsSinceEpoch(t)); // 14:00 in Chatham
    const struct {
        const char* name;
        qint64 here; // when Echo was saved here
        const char* kept;
    } cases[] = {
        {"saved here half a minute earlier", t - 30 * kSecondMs, "Echo there"},
        {"saved here half a minute later", t + 30 * kSecondMs, "Echo here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(QString::number(&c - cases));
        PutDestination(User(), QStringLiteral("ECHO"), QStringLiteral("Echo here"), StampOfInstant(c.here));
        const QString path = NewPart(QStringLiteral("2401150015%1.s3db").arg(&c - cases, 2, 10, QLatin1Char('0')));
        {
            TSqliteConnection part;
            part.Open(path, TSqliteConnection::TOpenMode::ReadWrite);
            // as an older version wrote it: no UTC copy
            part.Exec(QStringLiteral("DROP TABLE RECORDS"));
            part.Exec(QStringLiteral("CREATE TABLE RECORDS (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,  NAME TEXT "
                                     "NOT NULL, PARENTID INTEGER, COMMENT TEXT, COMMANDTEXT TEXT, DATECREATED NUMERIC, "
                                     "EXPIREDATA NUMERIC, ISDELETED INTEGER,  ISDEFAULT INTEGER, POS INTEGER, GROUPID "
                                     "INTEGER, UNICKID TEXT, LASTUPDATED NUMERIC, DATEOPENED NUMERIC, ISMANUAL INTEGER,  "
                                     "COMMANDTEXT2 TEXT, CT2ENCRYPTED INTEGER);"));
            part.Exec(QStringLiteral("UPDATE VERSION SET VER = 6"));
            PutDestination(part, QStringLiteral("ECHO"), QStringLiteral("Echo there"), local, local);
            part.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        TSqliteConnection part;
        part.Open(path, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        TSyncPartMerge(User(), part, OutgoingFolder(), [t] { return StampOfInstant(t + kMinuteMs); }).Run();
        EXPECT_EQ(Rows(QStringLiteral("SELECT NAME FROM RECORDS WHERE UNICKID = 'ECHO'")),
                  QStringList{QLatin1String(c.kept)});
        if (QLatin1String(c.kept) == QLatin1String("Echo there")) {
            EXPECT_NEAR(Value(QStringLiteral("SELECT LASTUPDATED FROM RECORDS WHERE UNICKID = 'ECHO'")).toDouble(),
                        StampOfInstant(t), 1e-9);
        }
    }
}

// A's part holds a sound destination and Echo, whose stamp was spoiled by
// hand. B merges it: a stamp that is missing, not a number, before any
// clock's time or so far ahead that the stamps after it could not follow
// is refused with its row alone and named; the sound row is merged, and
// the odd one changes nothing. Then each device saves Echo, B a minute
// after A, and each merges the other's part: neither refuses the other's
// save, B's later change wins on both, and both hold the same stamps.
TEST_F(LaterChangeWinsTest, AnOddStampIsRefusedAloneAndTheLaterSaveStillWinsOnBoth)
{
    const qint64 now = Utc(2024, 5, 14, 9, 0);
    const QString odd = QStringLiteral("RECORDS row 2, column ");
    const QString named = QStringLiteral(" (the destination \"Echo odd\")");
    const struct {
        const char* name;
        QVariant stamp; // of Echo in the part, local and UTC alike
        QString reason; // empty: merged
    } cases[] = {
        {"no stamp", QVariant(), odd + QStringLiteral("LASTUPDATED: no time stamp") + named},
        {"a word", QStringLiteral("soon"), odd + QStringLiteral("LASTUPDATEDUTC: a text where a number belongs") + named},
        {"NaN (which SQLite keeps as NULL)", std::nan(""), odd + QStringLiteral("LASTUPDATED: no time stamp") + named},
        {"negative", -5.0,
         odd + QStringLiteral("LASTUPDATEDUTC: 1899-12-25 00:00:00 UTC lies before 1970, before any clock's time") + named},
        {"in 1900", 2.5,
         odd + QStringLiteral("LASTUPDATEDUTC: 1900-01-01 12:00:00 UTC lies before 1970, before any clock's time") + named},
        {"the middle of the year 9999", 2958282.5,
         odd + QStringLiteral("LASTUPDATEDUTC: 9999-07-01 12:00:00 UTC lies more than a century ahead of this computer's "
                              "clock")
             + named},
        {"the end of the year 9999", 2958465.99999999,
         odd + QStringLiteral("LASTUPDATEDUTC: 9999-12-31 23:59:59 UTC lies more than a century ahead of this computer's "
                              "clock")
             + named},
        {"a year ahead", StampOfInstant(now + 365 * kDayMs), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(QString::number(&c - cases));
        Save(B, "UTC", now - kDayMs, QStringLiteral("Echo on B"));
        const QString before = Held(B);
        const QString fromA = Save(A, "UTC", now, QStringLiteral("Sound"), QStringLiteral("SOUND"));
        {
            TSqliteConnection part;
            part.Open(fromA, TSqliteConnection::TOpenMode::ReadWrite);
            PutDestination(part, QStringLiteral("ECHO"), QStringLiteral("Echo odd"), c.stamp);
            part.Exec(QStringLiteral("UPDATE RECORDS SET LASTUPDATEDUTC = LASTUPDATED WHERE UNICKID = 'ECHO'"));
            part.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }

        const TSyncPartResult merged = MergeAny(B, "UTC", now + kMinuteMs, fromA);
        EXPECT_EQ(merged.RefusedRows, c.reason.isEmpty() ? QStringList() : QStringList{c.reason});
        EXPECT_EQ(Held(B, QStringLiteral("SOUND")), Held(A, QStringLiteral("SOUND")));
        if (c.reason.isEmpty())
            EXPECT_TRUE(Held(B).startsWith(QStringLiteral("Echo odd|"))) << Held(B).toStdString();
        else
            EXPECT_EQ(Held(B), before);

        const QString fromA2 = Save(A, "UTC", now + 3 * kMinuteMs, QStringLiteral("Echo from A"));
        const QString fromB = Save(B, "UTC", now + 4 * kMinuteMs, QStringLiteral("Echo from B"));
        EXPECT_LT(B.Db.QueryValue(QStringLiteral("SELECT LASTUPDATED FROM RECORDS WHERE UNICKID = 'ECHO'")).toDouble(),
                  SyncLimits::MaxDate - 1);
        Merge(A, "UTC", now + 5 * kMinuteMs, fromB);
        Merge(B, "UTC", now + 5 * kMinuteMs, fromA2);
        EXPECT_TRUE(Held(A).startsWith(QStringLiteral("Echo from B|"))) << Held(A).toStdString();
        EXPECT_EQ(Held(A), Held(B));
        EXPECT_EQ(Held(A, QStringLiteral("SOUND")), Held(B, QStringLiteral("SOUND")));
    }
}

// B's vault as a merge of an earlier version left it: Echo taken in with a
// stamp at the end of the year 9999, and the export point past it, so that
// every later save of B was stamped beyond what A takes in. B's next save
// brings those stamps back to its clock: A merges it, and B merges A's
// earlier change without losing its own.
TEST_F(LaterChangeWinsTest, AVaultLeftAtTheEndOfTheYear9999SendsItsNextSaveAgain)
{
    Reset(QStringLiteral("far"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Save(B, "UTC", now - kDayMs, QStringLiteral("Echo taken in"));
    const double endOf9999 = 2958465.99999999;
    B.Db.Exec(QStringLiteral("UPDATE RECORDS SET LASTUPDATED = :S WHERE UNICKID = 'ECHO'"),
              {{QStringLiteral("S"), endOf9999}});
    B.Db.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = :S"), {{QStringLiteral("S"), ChangeStamp::Past(endOf9999)}});

    const QString fromA = Save(A, "UTC", now - kMinuteMs, QStringLiteral("Echo from A"));
    const QString fromB = Save(B, "UTC", now, QStringLiteral("Echo from B"));
    const double onB = B.Db.QueryValue(QStringLiteral("SELECT LASTUPDATED FROM RECORDS WHERE UNICKID = 'ECHO'")).toDouble();
    EXPECT_GE(onB, StampOfInstant(now));
    EXPECT_LT(onB, ChangeStamp::Horizon(NowAsStamp()));
    EXPECT_LT(ChangeStamp::ExportPoint(B.Db), ChangeStamp::Horizon(NowAsStamp()));

    Merge(A, "UTC", now + kMinuteMs, fromB);
    Merge(B, "UTC", now + kMinuteMs, fromA);
    EXPECT_TRUE(Held(A).startsWith(QStringLiteral("Echo from B|"))) << Held(A).toStdString();
    EXPECT_EQ(Held(A), Held(B));
}
