/*
 * Tests the personal-information rules, their storage in OPTIONS, and the model that sits over
 * both. The pure rules (DataEmpty, ComposeFullName and the per-field rules) run as plain tests on
 * TPersonalInfo values. The store and model tests use the records fixture's database. Together
 * they cover a full round trip, an unset birth date, a save that rolls back, and when loading
 * locks the editors.
 */
#include "../main/RecordsFixture.h"
#include "SqlRows.h"
#include "records/personal/PersonalInfo.h"
#include "records/personal/PersonalInfoModel.h"

using namespace qm;

namespace {

// Fixture that gives the store and model tests a database with the OPTIONS table.
class PersonalInfoTest : public test::TRecordsTest {};

// DataEmpty ignores the last name and e-mail 5. E-mail 4, first name, gender, a day number of
// 30000 for the date of birth, and zip each make the record non-empty.
TEST(PersonalRulesTest, DataEmptyTable)
{
    const struct {
        const char* What;
        std::function<void(TPersonalInfo&)> Set;
        bool Empty;
    } cases[] = {
        {"nothing", [](TPersonalInfo&) {}, true},
        {"only the last name", [](TPersonalInfo& i) { i.LastName = QStringLiteral("Doe"); }, true},
        {"only e-mail 5", [](TPersonalInfo& i) { i.Emails[4] = QStringLiteral("x@y"); }, true},
        {"e-mail 4", [](TPersonalInfo& i) { i.Emails[3] = QStringLiteral("x@y"); }, false},
        {"first name", [](TPersonalInfo& i) { i.FirstName = QStringLiteral("Ann"); }, false},
        {"gender", [](TPersonalInfo& i) { i.Gender = QStringLiteral("None"); }, false},
        {"date of birth", [](TPersonalInfo& i) { i.Dob = 30000; }, false},
        {"zip", [](TPersonalInfo& i) { i.Zip = QStringLiteral("1"); }, false},
    };
    for (const auto& c : cases) {
        TPersonalInfo info;
        c.Set(info);
        EXPECT_EQ(DataEmpty(info), c.Empty) << c.What;
    }
}

// A full name typed by hand wins. Otherwise it is first, optional middle initial and last, joined
// by spaces, as in Ann B Doe. It is empty unless both first and last names are present.
TEST(PersonalRulesTest, FullNameTable)
{
    const struct {
        const char *First, *Mi, *Last, *Full, *Expected;
    } cases[] = {
        {"Ann", "", "Doe", "", "Ann Doe"},
        {"Ann", "B", "Doe", "", "Ann B Doe"},
        {"Ann", "B", "Doe", "Typed By Hand", "Typed By Hand"},
        {"Ann", "", "", "", ""},
        {"", "", "Doe", "", ""},
    };
    for (const auto& c : cases) {
        TPersonalInfo i;
        i.FirstName = QLatin1String(c.First);
        i.MiName = QLatin1String(c.Mi);
        i.LastName = QLatin1String(c.Last);
        i.FullName = QLatin1String(c.Full);
        EXPECT_EQ(ComposeFullName(i), QLatin1String(c.Expected)) << c.First << "/" << c.Mi << "/" << c.Last;
    }
}

// Middle initial keeps one uppercased letter ("bc" becomes "B"), and state keeps two ("nyc"
// becomes "NY"). E-mail lowercases only its first character, and an empty address stays empty.
// Telephone keeps digits only: "+1 (555) 010-99" becomes "155501099".
TEST(PersonalRulesTest, FieldRulesTable)
{
    EXPECT_EQ(MiddleInitialRule(QStringLiteral("b")), QStringLiteral("B"));
    EXPECT_EQ(MiddleInitialRule(QStringLiteral("bc")), QStringLiteral("B"));
    EXPECT_EQ(StateRule(QStringLiteral("ny")), QStringLiteral("NY"));
    EXPECT_EQ(StateRule(QStringLiteral("nyc")), QStringLiteral("NY"));
    EXPECT_EQ(EmailRule(QStringLiteral("Ann.Doe@Example.com")), QStringLiteral("ann.Doe@Example.com"));
    EXPECT_EQ(EmailRule(QString()), QString());
    EXPECT_EQ(TelephoneRule(QStringLiteral("+1 (555) 010-99")), QStringLiteral("155501099"));
}

// Every field is filled, including quotes, apostrophes and commas, plus all EmailCount e-mails.
// Load must then return an equal record, and the stamp passed to Save must land in LASTUPDATED.
TEST_F(PersonalInfoTest, QuotesCommasAndEveryColumnRoundTrip)
{
    TPersonalInfo info;
    info.FirstName = QStringLiteral("Ann \"Nan\"");
    info.MiName = QStringLiteral("B");
    info.LastName = QStringLiteral("O'Doe, Jr.");
    info.FullName = QStringLiteral("Ann B O'Doe, Jr.");
    info.Street = QStringLiteral("1 Main St, Apt \"4\"");
    info.City = QStringLiteral("Springfield");
    info.State = QStringLiteral("IL");
    info.Zip = QStringLiteral("62701");
    info.Mobile = QStringLiteral("5550101");
    info.Work = QStringLiteral("5550102");
    info.Home = QStringLiteral("5550103");
    info.SSN = QStringLiteral("123-45-6789");
    info.Drivers = QStringLiteral("D123");
    info.Gender = QStringLiteral("Female");
    for (int i = 0; i < TPersonalInfo::EmailCount; ++i)
        info.Emails[size_t(i)] = QStringLiteral("a%1@example.com").arg(i + 1);
    info.Dob = 30000;
    TPersonalInfoStore store(Db());
    store.Save(info, 45500.5);
    EXPECT_EQ(store.Load(), info);
    EXPECT_DOUBLE_EQ(Db().QueryValue(QStringLiteral("SELECT LASTUPDATED FROM OPTIONS")).toDouble(), 45500.5);
}

TEST_F(PersonalInfoTest, AnUnsetDateOfBirthStaysZero)
{
    TPersonalInfo info;
    info.LastName = QStringLiteral("Doe");
    TPersonalInfoStore(Db()).Save(info, 45500);
    // A record without a date saves DOB as 0, and reading it back reports no birth date.
    EXPECT_EQ(test::Rows(Db(), QStringLiteral("SELECT DOB FROM OPTIONS")), QStringList{QStringLiteral("0.0")});
    EXPECT_FALSE(TPersonalInfoStore(Db()).Load().HasDob());
}

TEST_F(PersonalInfoTest, ASaveIsAllOrNothing)
{
    TPersonalInfo info;
    info.FirstName = QStringLiteral("Before");
    TPersonalInfoStore(Db()).Save(info, 45500);
    // The trigger fires only on EMAIL6, yet the first name, written in the same save, must also
    // stay "Before". The save is one transaction.
    Db().Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF EMAIL6 ON OPTIONS BEGIN "
                             "SELECT RAISE(ABORT, 'settings are read-only here'); END"));
    info.FirstName = QStringLiteral("After");
    info.Emails[5] = QStringLiteral("late@example.com");
    int syncRuns = 0;
    // The sync callback counts its runs, so the test can prove that a failed save never reaches
    // sync.
    TPersonalInfoModel model(Db(), [&] { return ++syncRuns > 0; });
    ASSERT_TRUE(model.Load());
    model.Info() = info;
    QString error;
    // The error carries the database message and none of the edited values. The model keeps its
    // changes, and no transaction is left open.
    EXPECT_FALSE(model.Save(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("read-only here")));
    EXPECT_FALSE(error.contains(QStringLiteral("After")));
    EXPECT_TRUE(model.WasChanges());
    EXPECT_EQ(syncRuns, 0);
    EXPECT_EQ(TPersonalInfoStore(Db()).Load().FirstName, QStringLiteral("Before"));
    EXPECT_FALSE(Db().InTransaction());
}

// Each row clears the counted columns, sets one of them to 'x', and loads a new model. LASTNAME or
// EMAIL6 leaves editing enabled, while FIRSTNAME or SSN locks it. Loading never marks changes.
TEST_F(PersonalInfoTest, LoadLocksEditingOnlyWhenDataCounts)
{
    const struct {
        const char* Column;
        bool Enabled;
    } cases[] = {{"LASTNAME", true}, {"FIRSTNAME", false}, {"EMAIL6", true}, {"SSN", false}};
    for (const auto& c : cases) {
        Db().Exec(QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = '', LASTNAME = '', EMAIL6 = '', SSN = '', DOB = 0"));
        Db().Exec(QStringLiteral("UPDATE OPTIONS SET %1 = 'x'").arg(QLatin1String(c.Column)));
        TPersonalInfoModel model(Db(), [] { return true; });
        model.Load();
        EXPECT_EQ(model.EditorsEnabled(), c.Enabled) << c.Column;
        EXPECT_FALSE(model.WasChanges());
    }
}

} // namespace
