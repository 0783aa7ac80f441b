/*
 * Tests how TChallengeStats records challenge results in the IQUEACT table of the user database,
 * and the log lines and figures it builds from them. They also cover its familiar-faces bands, its
 * click-time text, and the TTicks stopwatches. The fixture gives each test a library of two in a
 * temporary home, a freshly created data module, an empty model log and the 4x4 count mode. Col
 * then reads single columns back from the row of one mode.
 */
#include "TempHome.h"
#include "challenge/stats/ChallengeStats.h"
#include "challenge/stats/Ticks.h"
#include "core/MainDM.h"
#include "core/model/Model.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qm;

class ChallengeStatsTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        Home.WriteLibrary(2);
        ASSERT_TRUE(DM.DataModuleCreate());
        Model::LogList().clear();
        // Under this count mode the results land in the MODE 44 row, which is the row the tests
        // check; the 33 row stays at zero.
        ChallengeSettings::SetCountMode(Settings, iqm4x4);
    }
    void TearDown() override { DM.BeforeExit(); }
    // The column name is pasted into the SQL text and only the mode is bound, so callers pass
    // literal column names only.
    qint64 Col(const char* column, int mode)
    {
        return DM.UserDB()
            .QueryValue(QStringLiteral("SELECT %1 FROM IQUEACT WHERE MODE = :M").arg(QLatin1String(column)),
                        {{QStringLiteral("M"), mode}})
            .toLongLong();
    }
    TMainDM DM;
    TCurrentSettings Settings;
};

TEST_F(ChallengeStatsTest, FirstAttemptPassIsFoldedIntoItsModeRow)
{
    // Four picks in milliseconds make one grid sum of 1200+800+1500+700 = 4200 over 4 faces. That
    // gives SUM 1050 and APF "1.05"; SESSCNT and CNT both start at 1.
    ASSERT_TRUE(TChallengeStats::StoreACT(DM.UserDB(), {1200, 800, 1500, 700}, 0, Settings, 5));
    EXPECT_EQ(Col("CNT", 44), 1);
    EXPECT_EQ(Col("SUM", 44), 1050);
    EXPECT_EQ(Col("SESSCNT", 44), 1);
    EXPECT_EQ(Col("APFSUMM", 44), 4200);
    EXPECT_EQ(Col("FPC", 44), 4);
    EXPECT_EQ(DM.UserDB().QueryValue(QStringLiteral("SELECT APF FROM IQUEACT WHERE MODE = 44")).toString(),
              QStringLiteral("1.05"));
    EXPECT_EQ(Col("CNT", 33), 0);

    const QStringList& log = Model::LogList();
    ASSERT_GE(log.size(), 6);
    EXPECT_EQ(log[0], QStringLiteral("-"));
    EXPECT_EQ(log[1], QStringLiteral("4x4"));
    EXPECT_EQ(log[2], QStringLiteral("1.20+0.80 & 1.50+0.70"));
    EXPECT_EQ(log[3], QStringLiteral("4.20 ÷ 4 = 1.05 APF"));
    // With no earlier sessions the running total starts at 0.00, so the all-time ACT equals this
    // session's 1.05.
    EXPECT_EQ(log[4], QStringLiteral("(0.00 + 1.05) = 1.05 ÷ 1 = 1.05 ACT"));
    // The score is 4 faces times 1 session, divided by 1.05, which is 3.8095, printed as 3.81 with
    // a trailing space.
    EXPECT_EQ(log[5], QStringLiteral("(4 x 1) ÷ 1.05 = 3.81 "));

    const TActFigures& f = TChallengeStats::Figures();
    EXPECT_EQ(f.Overall, QStringLiteral("1.05"));
    EXPECT_EQ(f.PerMode.at(44), QStringLiteral("1.05 sec per face\r\n4.20 sec per grid"));
    EXPECT_TRUE(f.PerMode.at(33).isEmpty());
    EXPECT_EQ(f.Score, QStringLiteral("3.81 "));
}

TEST_F(ChallengeStatsTest, EachFailedGridCostsOneAllTimeAverage)
{
    TChallengeStats::StoreACT(DM.UserDB(), {1200, 800, 1500, 700}, 0, Settings, 5); // A = 1050 afterwards
    // Two failed grids each add the all-time average from before this call (1050), so SUM grows by
    // 1000 + 2100. CNT counts calls, not grids, while FPC adds 4 more faces.
    TChallengeStats::StoreACT(DM.UserDB(), {1000, 1000, 1000, 1000}, 2, Settings, 5);
    EXPECT_EQ(Col("SUM", 44), 1050 + 1000 + 2 * 1050);
    EXPECT_EQ(Col("CNT", 44), 2);
    EXPECT_EQ(Col("FPC", 44), 8);
}

TEST_F(ChallengeStatsTest, NoPicksStoreNothingAndTheResetClearsEverything)
{
    // An empty pick list makes StoreACT return false and leaves both the table and the log
    // untouched, even with failed grids given.
    EXPECT_FALSE(TChallengeStats::StoreACT(DM.UserDB(), {}, 3, Settings, 5));
    EXPECT_EQ(Col("CNT", 44), 0);
    EXPECT_TRUE(Model::LogList().isEmpty());

    TChallengeStats::StoreACT(DM.UserDB(), {900}, 0, Settings, 5);
    TChallengeStats::DeleteAllActs(DM.UserDB());
    EXPECT_EQ(Col("CNT", 44), 0);
    EXPECT_EQ(Col("SUM", 44), 0);
    EXPECT_TRUE(Model::LogList().isEmpty());
    EXPECT_TRUE(TChallengeStats::Figures().Overall.isEmpty());
    EXPECT_TRUE(TChallengeStats::Figures().Score.isEmpty());
    TChallengeStats::StoreACT(DM.UserDB(), {900, 1100, 1000, 1000}, 1, Settings, 5);
    // After the reset the average is 0, so the one failed grid adds nothing: SUM is just the mean
    // of 900, 1100, 1000 and 1000.
    EXPECT_EQ(Col("SUM", 44), 1000); // A = 0 after the reset
}

TEST_F(ChallengeStatsTest, TheLogHoldsTimesOnly)
{
    TChallengeStats::StoreACT(DM.UserDB(), {1234, 2345}, 0, Settings, 30);
    const QRegularExpression allowed(QStringLiteral("^[-0-9.x÷=+&() A-Za-z]*$"));
    for (const QString& line : Model::LogList()) {
        EXPECT_TRUE(allowed.match(line).hasMatch()) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("cell"), Qt::CaseInsensitive));
    }
}

TEST(ChallengeStatsBandTest, FamiliarFacesBands)
{
    // Each pair is the last or first face count of a band, e.g. 12 is still band 1 and 13 starts
    // band 2.
    const std::pair<int, int> bands[] = {{0, 1},    {12, 1},   {13, 2},   {24, 2},   {25, 3},  {364, 6},
                                         {365, 7},  {1456, 8}, {2912, 9}, {2913, 10}};
    for (const auto& [faces, band] : bands)
        EXPECT_EQ(TChallengeStats::GetFFF(faces), band) << faces;
}

TEST(ChallengeStatsBandTest, ClickTextGroupsOneGridEach)
{
    // The second argument is the picks per grid. Grids are joined by a doubled ampersand, where
    // the log line above holds a single one.
    EXPECT_EQ(TChallengeStats::ClickText({1200, 800, 1500, 700}, 2), QStringLiteral("1.20+0.80 && 1.50+0.70"));
    EXPECT_EQ(TChallengeStats::ClickText({500, 600, 700}, 3), QStringLiteral("0.50+0.60+0.70"));
    EXPECT_EQ(TChallengeStats::ClickText({500, 600}, 1), QStringLiteral("0.50 && 0.60"));
}

TEST(TicksTest, StopwatchesMeasureAcrossTheWrap)
{
    quint32 now = 0xFFFFFF00u;
    // The clock is injected, so the test sets its value and makes it wrap past the largest
    // quint32.
    TTicks ticks([&] { return now; });
    ticks.Start(QStringLiteral("LibManager"));
    now += 0x200; // wraps
    ticks.Stop(QStringLiteral("LibManager"));
    // The stop reading 0x100 after a start at 0xFFFFFF00 still gives 0x200, because the unsigned
    // subtraction wraps.
    EXPECT_EQ(ticks.GetInt(0), 0x200u);
    EXPECT_EQ(ticks.GetStr(0), QStringLiteral("LibManager:512"));
    // Stopping a name that was never started records no entry, so the count stays at 1.
    ticks.Stop(QStringLiteral("unknown")); // nothing
    EXPECT_EQ(ticks.Count(), 1);
    ticks.Start(QStringLiteral("LibManager"));
    now += 40;
    // Elapsed reads a running stopwatch without stopping it.
    EXPECT_EQ(ticks.Elapsed(QStringLiteral("LibManager")), 40u);
    ticks.Clear();
    EXPECT_EQ(ticks.Count(), 0);
}
