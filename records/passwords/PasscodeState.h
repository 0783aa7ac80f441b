#pragma once
#include "records/passwords/PwdOptionsParser.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <functional>

namespace qm {

class TSqliteConnection;

// The renewal periods of the password dialog: list index, days (stored as
// DAY_LIMIT) and the text shown.
struct TRenewalPeriod {
    int Days;
    const char* Text;
};
inline constexpr std::array<TRenewalPeriod, 7> kRenewalPeriods{{
    {0, "Never"}, {1, "Daily"}, {7, "Weekly"}, {14, "Bi-Weekly"}, {30, "Monthly"}, {90, "Quarterly"}, {365, "Annually"},
}};
// The index of a period of that many days; -1 when none has it.
int RenewalPeriodIndex(int days);

// The lengths the dialog offers.
inline constexpr std::array<int, 6> kPasswordLengths{7, 8, 12, 15, 16, 24};

// A day number as the dialog shows dates: "mm.dd.yy".
QString PasscodeDateText(double dayNumber);

// The wall clock of the password dialog; an empty function restores the
// system clock. For tests.
using TPasscodeClock = std::function<QDateTime()>;
void SetPasscodeClock(TPasscodeClock clock);
QDateTime PasscodeNow();
double PasscodeNowDays(); // PasscodeNow() as a day number
QString PasscodeTodayText(); // PasscodeNow()'s day as PasscodeDateText shows it

// Everything the password dialog does, without a window: the generator
// switches, the renewal period and expiry date, the change test and the
// save. TPasscodeForm shows it; the destination editor may use it directly.
//
// Use: SetPwdOptions / SetExpiredData / SetLastPassPatternButtonNumber and
// the field texts, Prepare(), then the user's actions, then (when
// WasChanges() and the user agrees) Save(); afterwards take PwdOptions(),
// ExpiredData() and SuggestedText().
//
// Dates are day numbers (days since 30 December 1899, the fraction the time
// of day) read from PasscodeNow().
class TPasscodeState {
public:
    TPasscodeState(); // the creation defaults: every switch on, length 16

    // What the caller hands in (and takes back after Save).
    void SetPwdOptions(const QString& value) { FPwdOptions = value; }
    QString PwdOptions() const { return FPwdOptions; }
    // The expiry date as a number text with ".", empty: never expires.
    void SetExpiredData(const QString& value) { FExpiredData = value; }
    QString ExpiredData() const { return FExpiredData; }
    // 0 none, 1 .. 5 the pattern of the stored recipe, 6 the rules generator.
    void SetLastPassPatternButtonNumber(int value) { FLastPassPatternButtonNumber = value; }
    int LastPassPatternButtonNumber() const { return FLastPassPatternButtonNumber; }

    // The texts of the dialog's fields that the change test reads.
    void SetPassText(const QString& value) { FPassText = value; }
    void SetPrevPassText(const QString& value) { FPrevPassText = value; }
    void SetSuggestedText(const QString& value) { FSuggestedText = value; } // typed by the user
    QString PassText() const { return FPassText; }
    QString PrevPassText() const { return FPrevPassText; }
    QString SuggestedText() const { return FSuggestedText; } // the new password
    QString RefreshText() const { return FRefreshText; }     // period text, blank, expiry date

    // Loads the switches and the period from the options text (a text in
    // which no key is found leaves the defaults and no period chosen) and
    // takes the state the change test compares with.
    void Prepare();

    // Switches and values.
    void SetCount(int value) { FCount = value; }
    void SetCyfer(bool value) { FCyfer = value; }
    void SetUseSymbol(bool value) { FUseSymbol = value; }
    void SetUserCase(bool value) { FUserCase = value; }
    void SetUpperCase(bool value) { FUpperCase = value; }
    void SetLowerCase(bool value) { FLowerCase = value; }
    void SetLimit(int value) { FLimit = value; }
    void SetDC(double value) { FDC = value; }
    int Count() const { return FCount; }
    bool Cyfer() const { return FCyfer; }
    bool UseSymbol() const { return FUseSymbol; }
    bool UserCase() const { return FUserCase; }
    bool UpperCase() const { return FUpperCase; }
    bool LowerCase() const { return FLowerCase; }
    int Limit() const { return FLimit; }
    double DC() const { return FDC; }
    bool IsPattern6() const { return FIsPattern6; }
    void SetIsPattern6(bool value) { FIsPattern6 = value; }
    // The chosen index of kRenewalPeriods; -1 while none is chosen.
    int PeriodIndex() const { return FPeriodIndex; }
    const TPwdOptionsParser& OptionsParser() const { return FOptionsParser; }

    // Shows the period and the expiry date in RefreshText; selects the
    // period's index (none for a period not in the list).
    void UpdateFields();
    // The user chose a period: the expiry date is that many days from now.
    void ChoosePeriod(int index);

    // The generate button: by rules when IsPattern6() or no pattern was used
    // last (the last button becomes 6), otherwise by the last pattern.
    // Returns false, with the reason in *error, when the rules generator
    // refuses the switches or the length; nothing changes then.
    bool Generate(QString* error = nullptr);
    // A password by pattern 1 .. 5, which becomes the last button.
    void GenerateByPattern(int pattern);
    // The pattern window was confirmed with this pattern (0: none chosen).
    void PatternChosen(int pattern);

    // The settings rows. Numbers, symbols, the length and the letters arrow
    // make the next generation use the rules generator.
    void ToggleDigits();
    void ToggleSymbols();
    void OpenLengthList() { FIsPattern6 = true; }
    void ChooseLength(int length) { FCount = length; }
    void ToggleLetterRows();
    bool LetterRowsShown() const { return FLetterRowsShown; }
    void ToggleMixedCase() { FUserCase = !FUserCase; }
    void ToggleUpperCase() { FUpperCase = !FUpperCase; }
    void ToggleLowerCase() { FLowerCase = !FLowerCase; }

    // The change test: the comma text of the period text, the current,
    // previous and suggested passwords, the mixed-letters, digits and
    // symbols switches ("-1" / "0") and the period in days.
    QString GetState() const;
    bool WasChanges() const { return GetState() != FStoredState; }

    // Stores the switches, the length and the chosen period into the options
    // text (other keys stay as parsed), sets the expiry date (empty for no
    // renewal) and writes the recipe of the last generation. The recipe goes
    // to the database given with SetDatabase, else the data module's.
    void Save();
    void SetDatabase(TSqliteConnection* db) { FDatabase = db; }
    // Writes the recipe for a button 1 .. 6 with the current switches;
    // false for another button or when the statement fails.
    bool SaveToDBLastPassPattern(int buttonNumber);

private:
    void ResetSwitches();

    QString FPwdOptions;
    QString FExpiredData;
    bool FUseSymbol = true;
    bool FCyfer = true;
    int FCount = 16;
    bool FUserCase = true;
    TPwdOptionsParser FOptionsParser;
    int FLimit = 0;
    double FDC = 0;
    int FLastPassPatternButtonNumber = 0;
    QString FStoredState;
    bool FUpperCase = true;
    bool FLowerCase = true;
    bool FIsPattern6 = false;

    int FPeriodIndex = -1;
    bool FLetterRowsShown = false;
    QString FRefreshText;
    QString FPassText;
    QString FPrevPassText;
    QString FSuggestedText;
    TSqliteConnection* FDatabase = nullptr;
};

} // namespace qm
