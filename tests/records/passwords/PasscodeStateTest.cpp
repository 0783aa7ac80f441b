/*
 * Drives the password dialog's state object TPasscodeState through its cycle: SetPwdOptions or
 * SetPassText, then Prepare, then toggles, Generate and Save. It then checks what the object
 * reads, shows and writes back. The fixture supplies a fixed clock Now and StoredRecipe. Today()
 * turns that clock into the day number that DATE_CREATED and the expiry use, so every date below
 * follows from it. Prepare loads the option string, and Save writes PwdOptions, ExpiredData and a
 * recipe; shown dates are month.day.two-digit-year.
 */
#include "PasswordsFixture.h"
#include "QtText.h"
#include "core/DayNumber.h"
#include "core/text/NumberText.h"
#include "records/passwords/PasswordGenerator.h"
#include "records/passwords/PasswordRecipe.h"

using namespace qm;
using qm::test::CountIn;

namespace {

class PasscodeStateTest : public test::PasswordsFixture {
protected:
    // The fraction 9.5 / 24 is 9:30. The dialog shows this day as 07.15.25, since Monthly, 30 days
    // on, shows 08.14.25.
    double Today() const { return ToDayNumber(Now); } // 45853 + 9.5 / 24
};

} // namespace

TEST_F(PasscodeStateTest, EmptyOptionsGiveTheDefaultsAndASaveStoresAllFourteenItems)
{
    // Guards the fixed clock, since every expected date in this file is counted from it.
    ASSERT_DOUBLE_EQ(Today(), 45853 + 9.5 / 24);
    TPasscodeState state;
    // An empty option string gives every class on and 16 characters. A non-empty string without
    // CHAR_CNT gives 6 instead, as the last load case shows.
    state.Prepare();
    EXPECT_TRUE(state.Cyfer() && state.UseSymbol() && state.UserCase() && state.UpperCase() && state.LowerCase());
    EXPECT_EQ(state.Count(), 16);
    EXPECT_EQ(state.PeriodIndex(), -1);
    EXPECT_EQ(state.RefreshText(), QString());
    EXPECT_FALSE(state.WasChanges());

    ASSERT_TRUE(state.Generate());
    EXPECT_EQ(state.LastPassPatternButtonNumber(), 6); // no pattern before: rules
    EXPECT_EQ(state.SuggestedText().size(), 16);
    // The generated text differs from the baseline Prepare took, so it counts as a change.
    EXPECT_TRUE(state.WasChanges());
    state.Save();
    // Save writes every key in this fixed order, with BWIRE_TARGETPWD closed by its end marker,
    // even when nothing was stored.
    EXPECT_EQ(state.PwdOptions(),
              QStringLiteral("USE_UPPER=1;USE_NUMB=1;USE_LOWER=1;USE_SYMB=1;USE_USERCASE=1;USE_AUTO_NEW=0;"
                             "DAY_LIMIT=0;CHAR_CNT=16;DATE_CREATED=0;BWIRE_TYPE=0;BWIRE_TARGETID=;"
                             "BWIRE_TARGETCLASS=;BWIRE_TARGETPWD=/BWIRE_TARGETPWD;BWIRE_GETPWD_METOD=0;"));
    // With no period chosen, the expiry is left empty.
    EXPECT_EQ(state.ExpiredData(), QString());
    EXPECT_EQ(StoredRecipe(), QStringLiteral("657"));
}

TEST_F(PasscodeStateTest, MonthlyShowsTheDateThirtyDaysAheadAndSavesTheExpiryAsANumber)
{
    TPasscodeState state;
    state.Prepare();
    // Index 4 of the period list is Monthly, 30 days.
    state.ChoosePeriod(4);
    EXPECT_EQ(state.Limit(), 30);
    EXPECT_EQ(state.RefreshText(), QStringLiteral("Monthly 08.14.25"));
    EXPECT_TRUE(state.WasChanges());
    state.Save();
    EXPECT_TRUE(state.PwdOptions().contains(QStringLiteral(";DAY_LIMIT=30;")));
    EXPECT_EQ(state.ExpiredData(), FloatToStrEx(Today() + 30, QLatin1Char('.')));
    // Worked: 45853 + 30 + 9.5 / 24 is 45883.395833..., written with a dot and ten decimals.
    EXPECT_EQ(state.ExpiredData(), QStringLiteral("45883.3958333333"));
    // Reading the text back lands within 1e-9 of the day number, so the written digits lose no
    // more than that.
    EXPECT_NEAR(StrToFloatEx(state.ExpiredData(), QLatin1Char('.')), Today() + 30, 1e-9);
    // no password was generated: no recipe
    EXPECT_EQ(StoredRecipe(), QString());
}

TEST_F(PasscodeStateTest, PeriodTextsOfTheList)
{
    // Seven periods in list order, each shown date being today plus that period's days. For
    // example, Weekly is 07.15.25 plus 7, giving 07.22.25.
    const char* const expected[] = {"Never", "Daily 07.16.25", "Weekly 07.22.25", "Bi-Weekly 07.29.25",
                                    "Monthly 08.14.25", "Quarterly 10.13.25", "Annually 07.15.26"};
    TPasscodeState state;
    for (int i = 0; i < 7; ++i) {
        state.ChoosePeriod(i);
        EXPECT_EQ(state.PeriodIndex(), i);
        EXPECT_EQ(state.Limit(), kRenewalPeriods[size_t(i)].Days);
        EXPECT_EQ(state.RefreshText(), QLatin1String(expected[i]));
    }
    state.ChoosePeriod(7); // not in the list: nothing changes
    // The index stays at the last valid choice.
    EXPECT_EQ(state.PeriodIndex(), 6);
}

TEST_F(PasscodeStateTest, TodayTextIsTheClocksDayAsTheDialogShowsDates)
{
    const struct {
        QDateTime At;
        const char* Text;
    } cases[] = {
        {QDateTime(QDate(2025, 7, 15), QTime(9, 30)), "07.15.25"},
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0)), "01.01.00"},
        {QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)), "12.31.99"},
        {QDateTime(QDate(2024, 2, 29), QTime(12, 0)), "02.29.24"},
        {QDateTime(QDate(1905, 10, 9), QTime(6, 0)), "10.09.05"},
    };
    // The year keeps only its last two digits, so 1905 shows as 05. Even 23:59:59 stays on its own
    // day.
    for (const auto& c : cases) {
        Now = c.At;
        EXPECT_EQ(PasscodeTodayText(), QLatin1String(c.Text)) << qPrintable(c.At.toString(Qt::ISODate));
        // Today's text and the date formatter applied to the clock's day number agree in every
        // case.
        EXPECT_EQ(PasscodeTodayText(), PasscodeDateText(PasscodeNowDays())) << qPrintable(c.At.toString(Qt::ISODate));
    }
}

TEST_F(PasscodeStateTest, PrepareLoadsTheStoredOptions)
{
    // Worked: DATE_CREATED=45850 is three days before today, so a 7-day limit shows 07.19.25 and
    // 45 days shows 08.26.25. Without DATE_CREATED the date counts from today, so 90 days gives
    // 10.13.25. Keys left out default to on.
    const struct {
        const char* options;
        bool digits, symbols, mixed;
        int count, limit, index;
        const char* refresh;
    } cases[] = {
        {"USE_NUMB=1;USE_SYMB=0;USE_USERCASE=0;DAY_LIMIT=7;CHAR_CNT=12;DATE_CREATED=45850;", true, false, false, 12, 7,
         2, "Weekly 07.19.25"},
        {"USE_NUMB=0;DAY_LIMIT=0;CHAR_CNT=24;DATE_CREATED=45850;", false, true, true, 24, 0, 0, "Never"},
        // no creation date: counted from now
        {"DAY_LIMIT=90;CHAR_CNT=8;", true, true, true, 8, 90, 5, "Quarterly 10.13.25"},
        // a period not in the list: a blank and the date, nothing chosen
        {"DAY_LIMIT=45;CHAR_CNT=16;DATE_CREATED=45850;", true, true, true, 16, 45, -1, " 08.26.25"},
        // upper- and lower-case pools are not loaded
        {"USE_UPPER=0;USE_LOWER=0;", true, true, true, 6, 0, 0, "Never"},
    };
    for (const auto& c : cases) {
        TPasscodeState state;
        state.SetPwdOptions(QLatin1String(c.options));
        state.Prepare();
        EXPECT_EQ(state.Cyfer(), c.digits) << c.options;
        EXPECT_EQ(state.UseSymbol(), c.symbols) << c.options;
        EXPECT_EQ(state.UserCase(), c.mixed) << c.options;
        // The upper- and lower-case pools are on after Prepare whatever the options say.
        EXPECT_TRUE(state.UpperCase() && state.LowerCase()) << c.options;
        EXPECT_EQ(state.Count(), c.count) << c.options;
        EXPECT_EQ(state.Limit(), c.limit) << c.options;
        EXPECT_EQ(state.PeriodIndex(), c.index) << c.options;
        EXPECT_EQ(state.RefreshText(), QLatin1String(c.refresh)) << c.options;
        // Prepare sets the baseline the change test compares against, so loading alone is no
        // change.
        EXPECT_FALSE(state.WasChanges()) << c.options;
    }
}

TEST_F(PasscodeStateTest, APeriodNotInTheListSurvivesASave)
{
    TPasscodeState state;
    state.SetPwdOptions(QStringLiteral("DAY_LIMIT=45;CHAR_CNT=16;DATE_CREATED=45850;"));
    state.Prepare();
    ASSERT_TRUE(state.Generate());
    state.Save();
    EXPECT_TRUE(state.PwdOptions().contains(QStringLiteral(";DAY_LIMIT=45;"))) << S(state.PwdOptions());
    // After a save the expiry counts from today, 45853 + 45, not from the stored creation date
    // 45850.
    EXPECT_EQ(state.ExpiredData(), FloatToStrEx(Today() + 45, QLatin1Char('.')));
}

TEST_F(PasscodeStateTest, SavingKeepsTheOtherKeysAndRoundsTheCreationDate)
{
    TPasscodeState state;
    // The BWIRE_TARGETPWD value holds a semicolon, so it runs up to the /BWIRE_TARGETPWD marker
    // rather than the next ';'.
    state.SetPwdOptions(QStringLiteral("USE_UPPER=0;USE_AUTO_NEW=1;DATE_CREATED=45850.5;BWIRE_TYPE=3;"
                                       "BWIRE_TARGETID=id;BWIRE_TARGETCLASS=cls;BWIRE_TARGETPWD=p;w;/BWIRE_TARGETPWD;"
                                       "BWIRE_GETPWD_METOD=1;"));
    state.Prepare();
    state.ToggleSymbols();
    state.Save();
    // USE_UPPER=0 is written back as stored although Prepare turned the pool on. DATE_CREATED
    // 45850.5 comes out as 45850, CHAR_CNT, absent before, is saved as 6, and the BWIRE keys keep
    // their stored values.
    EXPECT_EQ(state.PwdOptions(),
              QStringLiteral("USE_UPPER=0;USE_NUMB=1;USE_LOWER=1;USE_SYMB=0;USE_USERCASE=1;USE_AUTO_NEW=1;"
                             "DAY_LIMIT=0;CHAR_CNT=6;DATE_CREATED=45850;BWIRE_TYPE=3;BWIRE_TARGETID=id;"
                             "BWIRE_TARGETCLASS=cls;BWIRE_TARGETPWD=p;w;/BWIRE_TARGETPWD;BWIRE_GETPWD_METOD=1;"));

    // symbols off survives a reopening
    TPasscodeState reopened;
    reopened.SetPwdOptions(state.PwdOptions());
    reopened.Prepare();
    EXPECT_FALSE(reopened.UseSymbol());
}

TEST_F(PasscodeStateTest, TheChangeTestReadsOnlyItsEightValues)
{
    const struct {
        const char* what;
        std::function<void(TPasscodeState&)> act;
        bool changed;
    } cases[] = {
        {"nothing", [](TPasscodeState&) {}, false},
        {"length", [](TPasscodeState& s) { s.ChooseLength(24); }, false},
        {"upper-case pool", [](TPasscodeState& s) { s.ToggleUpperCase(); }, false},
        {"lower-case pool", [](TPasscodeState& s) { s.ToggleLowerCase(); }, false},
        {"letter rows", [](TPasscodeState& s) { s.ToggleLetterRows(); }, false},
        {"digits", [](TPasscodeState& s) { s.ToggleDigits(); }, true},
        {"symbols", [](TPasscodeState& s) { s.ToggleSymbols(); }, true},
        {"mixed letters", [](TPasscodeState& s) { s.ToggleMixedCase(); }, true},
        {"typed password", [](TPasscodeState& s) { s.SetSuggestedText(QStringLiteral("typed")); }, true},
        {"period", [](TPasscodeState& s) { s.ChoosePeriod(1); }, true},
        {"digits twice", [](TPasscodeState& s) { s.ToggleDigits(); s.ToggleDigits(); }, false},
    };
    // Each case starts from a fresh state whose baseline is taken by Prepare.
    for (const auto& c : cases) {
        TPasscodeState state;
        state.SetPassText(QStringLiteral("current"));
        state.Prepare();
        c.act(state);
        // Toggling digits twice is no change, so the test compares values against the baseline
        // rather than counting edits. Length, both letter pools and letter rows are never
        // compared.
        EXPECT_EQ(state.WasChanges(), c.changed) << c.what;
    }
    TPasscodeState state;
    state.SetPassText(QStringLiteral("cur,rent"));
    state.SetSuggestedText(QStringLiteral("new"));
    state.ChoosePeriod(4);
    // GetState joins eight fields with commas. Here the two quoted fields keep their inner space
    // and comma, the third is empty, and the last is the 30-day limit.
    EXPECT_EQ(state.GetState(), QStringLiteral("\"Monthly 08.14.25\",\"cur,rent\",,new,-1,-1,-1,30"));
}

TEST_F(PasscodeStateTest, RecipesWrittenAfterPatternAndRulesSaves)
{
    {
        TPasscodeState state;
        state.Prepare();
        // Choosing pattern 3 fills an 8-character password and sets the recipe that Save stores.
        state.PatternChosen(3);
        EXPECT_EQ(state.SuggestedText().size(), 8);
        state.Save();
        EXPECT_EQ(StoredRecipe(), QStringLiteral("3"));
    }
    {
        TPasscodeState state;
        state.Prepare();
        // With mixed letters off, digits and symbols are the classes the rules must each place at
        // least once.
        state.ToggleMixedCase();
        state.OpenLengthList();
        // The length comes from the list, 12 replacing the default 16.
        state.ChooseLength(12);
        ASSERT_TRUE(state.Generate());
        EXPECT_EQ(state.SuggestedText().size(), 12);
        EXPECT_GE(CountIn(state.SuggestedText(), kDigitPool), 1) << S(state.SuggestedText());
        EXPECT_GE(CountIn(state.SuggestedText(), kSymbolPool), 1) << S(state.SuggestedText());
        state.Save();
        EXPECT_EQ(StoredRecipe(), QStringLiteral("633"));
    }
}

TEST_F(PasscodeStateTest, AfterAPatternSwitchingDigitsOffMakesTheNextGenerationUseRules)
{
    TPasscodeState state;
    state.SetLastPassPatternButtonNumber(2);
    state.Prepare();
    ASSERT_TRUE(state.Generate()); // the last pattern again
    EXPECT_EQ(state.LastPassPatternButtonNumber(), 2);
    // Pattern 2 makes 12 characters, 3 of them digits.
    EXPECT_EQ(state.SuggestedText().size(), 12);
    EXPECT_EQ(CountIn(state.SuggestedText(), kDigitPool), 3);

    state.ToggleDigits();
    // Turning digits off after a pattern switches to rules generation, flagged by IsPattern6.
    EXPECT_TRUE(state.IsPattern6());
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(state.Generate());
        EXPECT_EQ(state.LastPassPatternButtonNumber(), 6);
        // Rules use the state's Count, 16, not the pattern's length.
        EXPECT_EQ(state.SuggestedText().size(), 16);
        EXPECT_EQ(CountIn(state.SuggestedText(), kDigitPool), 0) << S(state.SuggestedText());
    }
    // choosing a pattern in the pattern window goes back to patterns
    state.PatternChosen(5);
    EXPECT_FALSE(state.IsPattern6());
    EXPECT_EQ(state.LastPassPatternButtonNumber(), 5);
    state.Generate();
    EXPECT_EQ(CountIn(state.SuggestedText(), kDigitPool), 3); // pattern E: 3 digits
    // confirming the pattern window without a choice only clears the flag
    state.ToggleSymbols();
    state.PatternChosen(0);
    EXPECT_FALSE(state.IsPattern6());
    EXPECT_EQ(state.LastPassPatternButtonNumber(), 5);
}

TEST_F(PasscodeStateTest, StoredLengthsTheRulesCannotMakeGiveAMessageAndNoPassword)
{
    const struct {
        const char* options;
        bool generated;
    } cases[] = {
        {"CHAR_CNT=2;", false},       {"CHAR_CNT=2000000000;", false}, {"CHAR_CNT=0;", false},
        {"CHAR_CNT=-7;", false},      {"CHAR_CNT=3;", true},           {"CHAR_CNT=256;", true},
        {"CHAR_CNT=257;", false},
    };
    // Three classes are on by default, so 3 is the shortest length made. 256 is made, while 257,
    // zero, negatives and two thousand million are refused.
    for (const auto& c : cases) {
        TPasscodeState state;
        state.SetPwdOptions(QLatin1String(c.options));
        state.SetSuggestedText(QStringLiteral("kept"));
        state.Prepare();
        QString error;
        EXPECT_EQ(state.Generate(&error), c.generated) << c.options;
        EXPECT_EQ(error.isEmpty(), c.generated) << c.options;
        if (!c.generated) {
            // A refusal leaves the suggested text and the last pattern number, 0, untouched.
            EXPECT_EQ(state.SuggestedText(), QStringLiteral("kept")) << c.options;
            EXPECT_EQ(state.LastPassPatternButtonNumber(), 0) << c.options;
        } else {
            EXPECT_EQ(state.SuggestedText().size(), state.Count()) << c.options;
        }
    }
    // no class switched on: a message, no password
    TPasscodeState state;
    state.Prepare();
    state.ToggleDigits();
    state.ToggleSymbols();
    state.ToggleMixedCase();
    QString error;
    // Generate returns false and fills the message instead of producing an empty password.
    EXPECT_FALSE(state.Generate(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(PasscodeStateTest, BadNumbersInTheOptionsDoNotStopPrepare)
{
    TPasscodeState state;
    state.SetPwdOptions(QStringLiteral("USE_SYMB=0;DAY_LIMIT=x;CHAR_CNT=twelve;DATE_CREATED=yesterday;BWIRE_TYPE=?;"
                                       "BWIRE_GETPWD_METOD=server;"));
    // Unreadable numbers fall back to defaults without stopping Prepare, while the readable
    // USE_SYMB=0 still applies.
    state.Prepare();
    EXPECT_FALSE(state.UseSymbol());
    EXPECT_EQ(state.Count(), 6); // the default of CHAR_CNT
    // An unreadable DAY_LIMIT counts as 0, which shows Never.
    EXPECT_EQ(state.Limit(), 0);
    EXPECT_EQ(state.RefreshText(), QStringLiteral("Never"));
}
