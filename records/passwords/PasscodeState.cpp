/*
 * Holds the password dialog's state without a window. Prepare parses the options text into the
 * switches and the renewal period and snapshots GetState. The user's actions then flip switches,
 * choose a period or generate. Save writes the switches back through the options parser, sets the
 * expiry text and stores the recipe of the last generation. WasChanges compares GetState with the
 * snapshot taken by Prepare or by the last Save.
 */
#include "records/passwords/PasscodeState.h"
#include "core/DayNumber.h"
#include "core/script/CommaText.h"
#include "core/text/NumberText.h"
#include "records/passwords/PasswordGenerator.h"
#include "records/passwords/PasswordRandom.h"
#include "records/passwords/PasswordRecipe.h"

namespace qm {
namespace {
// Empty until SetPasscodeClock gives a function; while it is empty, PasscodeNow reads the system
// time.
TPasscodeClock gClock;
QString BoolText(bool value) { return value ? QStringLiteral("-1") : QStringLiteral("0"); }
} // namespace

// Linear search by days: 30 gives 4 (Monthly), 45 gives -1.
int RenewalPeriodIndex(int days)
{
    for (size_t i = 0; i < kRenewalPeriods.size(); ++i)
        if (kRenewalPeriods[i].Days == days)
            return int(i);
    return -1;
}

QString PasscodeDateText(double dayNumber)
{
    const QDateTime at = FromDayNumber(dayNumber);
    return at.isValid() ? at.toString(QStringLiteral("MM.dd.yy")) : QString();
}

void SetPasscodeClock(TPasscodeClock clock) { gClock = std::move(clock); }
QDateTime PasscodeNow() { return gClock ? gClock() : QDateTime::currentDateTime(); }
double PasscodeNowDays() { return ToDayNumber(PasscodeNow()); }

QString PasscodeTodayText()
{
    const QDate day = PasscodeNow().date();
    if (!day.isValid() || day.year() < 0)
        return day.isValid() ? day.toString(QStringLiteral("MM.dd.yy")) : QString();
    // "MM.dd.yy": every save of a destination dates its password
    return TwoDigitFields({day.month(), day.day(), day.year() % 100}, '.');
}

TPasscodeState::TPasscodeState() { ResetSwitches(); }

void TPasscodeState::ResetSwitches()
{
    FCyfer = true;
    FUseSymbol = true;
    FUserCase = true;
    FUpperCase = true;
    FLowerCase = true;
    FCount = 16;
}

void TPasscodeState::Prepare()
{
    ResetSwitches();
    if (FOptionsParser.Parse(FPwdOptions)) {
        const TPwdOptions& o = FOptionsParser.Options();
        // Only these switches come from the text; FUpperCase and FLowerCase stay as ResetSwitches
        // left them.
        FCyfer = o.UseNumber;
        FUseSymbol = o.UseSymbol;
        FUserCase = o.UseUserCase;
        FCount = o.CharCount;
        FLimit = o.DayLimit;
        FDC = o.DateCreated;
        // A creation day of 0 counts from now, and the sum is the expiry day: created on day 45000
        // with a limit of 30 gives 45030.
        if (FDC == 0)
            FDC = PasscodeNowDays();
        FDC += FLimit;
        UpdateFields();
    }
    FStoredState = GetState();
}

void TPasscodeState::UpdateFields()
{
    // A period that is not in the list stays unchosen, so that saving keeps
    // it instead of turning it into "Never".
    FPeriodIndex = RenewalPeriodIndex(FLimit);
    FRefreshText = FPeriodIndex >= 0 ? QString::fromLatin1(kRenewalPeriods[size_t(FPeriodIndex)].Text) : QString();
    // Never (0) shows no date. A limit of 45, which is not in the list, leaves the period text
    // empty, so RefreshText starts with the blank.
    if (FLimit > 0)
        FRefreshText += QLatin1Char(' ') + PasscodeDateText(FDC);
}

void TPasscodeState::ChoosePeriod(int index)
{
    if (index < 0 || index >= int(kRenewalPeriods.size()))
        return;
    FLimit = kRenewalPeriods[size_t(index)].Days;
    // Unlike Prepare, this counts the expiry from now, not from the stored creation day.
    FDC = PasscodeNowDays() + FLimit;
    UpdateFields();
}

bool TPasscodeState::Generate(QString* error)
{
    if (error)
        error->clear();
    // After a toggle, or when the last button is no pattern (such as 0 or 6), the rules generator
    // runs; otherwise the last pattern repeats.
    if (FIsPattern6 || !IsPatternNumber(FLastPassPatternButtonNumber)) {
        QString refusal;
        const QString password = GeneratePasswordWithRules(FCount, FUserCase, FCyfer, FUseSymbol, FUpperCase, FLowerCase,
                                                           PasswordRandom(), &refusal);
        // A refusal returns before FSuggestedText and the last button change.
        if (!refusal.isEmpty()) {
            if (error)
                *error = refusal;
            return false;
        }
        FSuggestedText = password;
        FLastPassPatternButtonNumber = 6;
        return true;
    }
    GenerateByPattern(FLastPassPatternButtonNumber);
    return true;
}

void TPasscodeState::GenerateByPattern(int pattern)
{
    // Numbers outside 1 .. 5, such as the 0 that PatternChosen may pass, change nothing.
    if (!IsPatternNumber(pattern))
        return;
    FSuggestedText = GeneratePasswordByPattern(pattern, PasswordRandom());
    FLastPassPatternButtonNumber = pattern;
}

void TPasscodeState::PatternChosen(int pattern)
{
    FIsPattern6 = false;
    GenerateByPattern(pattern);
}

void TPasscodeState::ToggleDigits()
{
    FCyfer = !FCyfer;
    FIsPattern6 = true;
}

void TPasscodeState::ToggleSymbols()
{
    FUseSymbol = !FUseSymbol;
    FIsPattern6 = true;
}

void TPasscodeState::ToggleLetterRows()
{
    FLetterRowsShown = !FLetterRowsShown;
    FIsPattern6 = true;
}

QString TPasscodeState::GetState() const
{
    return ToCommaText({FRefreshText, FPassText, FPrevPassText, FSuggestedText, BoolText(FUserCase), BoolText(FCyfer),
                        BoolText(FUseSymbol), QString::number(FLimit)});
}

void TPasscodeState::Save()
{
    TPwdOptions& o = FOptionsParser.Options();
    o.UseNumber = FCyfer;
    o.UseSymbol = FUseSymbol;
    o.UseUserCase = FUserCase;
    o.CharCount = FCount;
    // Only a listed period overwrites DAY_LIMIT, so an unlisted one parsed from the text is
    // written back unchanged.
    if (FPeriodIndex >= 0)
        o.DayLimit = kRenewalPeriods[size_t(FPeriodIndex)].Days;
    FOptionsParser.Store();
    FPwdOptions = FOptionsParser.AsText();

    FDC = PasscodeNowDays() + FLimit;
    // The expiry text follows the stored DAY_LIMIT; a value of 0 or less gives an empty text,
    // meaning no expiry.
    FExpiredData = o.DayLimit <= 0 ? QString() : FloatToStrEx(FDC, QLatin1Char('.'));
    SaveToDBLastPassPattern(FLastPassPatternButtonNumber);
    FStoredState = GetState();
}

bool TPasscodeState::SaveToDBLastPassPattern(int buttonNumber)
{
    const QString recipe = PasswordRecipe::ForButton(buttonNumber, FCount, FUserCase, FCyfer, FUseSymbol);
    if (recipe.isEmpty())
        return false;
    return FDatabase ? PasswordRecipe::Store(*FDatabase, recipe) : PasswordRecipe::Store(recipe);
}

} // namespace qm
