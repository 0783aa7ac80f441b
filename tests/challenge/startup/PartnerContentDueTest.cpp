/*
 * Tests the rule for when partner content is due and the list of partner codes to update. A date
 * stored as yy.MM.dd is due once it is more than 30 days old. An empty string counts as due, and
 * an unreadable one counts as due and also sets the out flag. The list holds the known partners
 * when there are any. Otherwise it holds the user's own code, which is stored in PARTNERS with
 * KIND 0, or it is empty when there is no own code.
 */
#include "../lock/LockFakes.h"
#include "challenge/startup/PartnerContentDue.h"
#include "core/MainDM.h"

using namespace qm;

TEST(PartnerContentDueTest, DueAfterThirtyDaysForEmptyOrUnreadableDates)
{
    // A fixed day keeps the counts exact: 2024 is a leap year, so 24.02.14 lies 15 + 15 = 30 days
    // back and is not yet due.
    const QDate today(2024, 3, 15);
    struct TCase {
        const char* Stored;
        bool Due;
        bool Unreadable;
    };
    const TCase cases[] = {
        {"24.03.15", false, false}, // today
        {"24.02.14", false, false}, // 30 days ago
        {"24.02.13", true, false},  // 31 days ago
        {"23.12.01", true, false},
        {"24.3.1", false, false},   // one-digit month and day
        {"", true, false},
        {"garbage", true, true},
        {"24.13.01", true, true},   // no such month
        {"2024.03.01", true, true},
        {"24-03-01", true, true},
    };
    for (const TCase& c : cases) {
        bool unreadable = false;
        EXPECT_EQ(TPartnerContentDue::IsDue(QLatin1String(c.Stored), today, &unreadable), c.Due) << c.Stored;
        // The flag separates an unreadable date from an empty one, since both count as due.
        EXPECT_EQ(unreadable, c.Unreadable) << c.Stored;
    }
}

class PartnerCodesTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        Home.WriteLibrary(4);
        ASSERT_TRUE(DM.DataModuleCreate());
    }
    void TearDown() override { DM.BeforeExit(); }
    TMainDM DM;
    test::TFakePartnerContent Content;
};

TEST_F(PartnerCodesTest, KnownPartnersAreTakenAsTheyAre)
{
    Content.Partners = {QStringLiteral("P1"), QStringLiteral("P2")};
    Content.PartnerCode = QStringLiteral("OWN");
    EXPECT_EQ(TPartnerContentDue::PartnerCodesForUpdate(Content, DM.UserDB()), Content.Partners);
    // When partners are known, the own code is not written to the table.
    EXPECT_EQ(DM.UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM PARTNERS WHERE CODE = 'OWN'")).toInt(), 0);
}

TEST_F(PartnerCodesTest, OwnCodeIsStoredAsKindZeroExactlyAsTyped)
{
    // The quotes and SQL text check that the code is stored as a bound value: the parameter query
    // finds it unchanged, exactly once, with KIND 0.
    const QString own = QStringLiteral("A\"B'); DROP TABLE PARTNERS; --");
    Content.PartnerCode = own;
    EXPECT_EQ(TPartnerContentDue::PartnerCodesForUpdate(Content, DM.UserDB()), QStringList{own});
    EXPECT_EQ(DM.UserDB()
                  .QueryValue(QStringLiteral("SELECT COUNT(*) FROM PARTNERS WHERE CODE = :C AND KIND = 0"),
                              {{QStringLiteral("C"), own}})
                  .toInt(),
              1);
}

TEST_F(PartnerCodesTest, NoPartnersAndNoOwnCodeGiveAnEmptyList)
{
    EXPECT_TRUE(TPartnerContentDue::PartnerCodesForUpdate(Content, DM.UserDB()).isEmpty());
    EXPECT_EQ(DM.UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM PARTNERS WHERE KIND = 0")).toInt(), 0);
}
