#pragma once
#include "records/passwords/CustomParser.h"

namespace qm {

// How a targeted password is obtained (carried through, not used here).
enum TBwireGetPwdType : int { gtpManual = 0, gtpFromServer = 1 };

// The password options of one destination (the PWDOPTIONS parameter of its
// PASSWORD step), with their defaults.
struct TPwdOptions {
    bool UseUpper = true;                 // USE_UPPER
    bool UseNumber = true;                // USE_NUMB
    bool UseLower = true;                 // USE_LOWER
    bool UseSymbol = true;                // USE_SYMB
    bool AutoCreateNewOnExpired = false;  // USE_AUTO_NEW
    int DayLimit = 0;                     // DAY_LIMIT: renewal period in days, 0 never
    int CharCount = 6;                    // CHAR_CNT: password length
    double DateCreated = 0;               // DATE_CREATED: a day number, 0 unknown
    int BrightwireType = 0;               // BWIRE_TYPE
    QString BrightwireTargetID;           // BWIRE_TARGETID
    QString BrightwireTargetClass;        // BWIRE_TARGETCLASS
    QString BrightwireTargetPwd;          // BWIRE_TARGETPWD (may hold ";")
    TBwireGetPwdType BrightwireGetPwdMetode = gtpManual; // BWIRE_GETPWD_METOD, its ordinal
    bool UseUserCase = true;              // USE_USERCASE: letters of both cases

    bool operator==(const TPwdOptions&) const = default;
};

// Reads and writes the password-options text: fourteen items "KEY=value;"
// in the order of Store, except that the target password ends with
// "/BWIRE_TARGETPWD;" so that it may hold ";":
//   USE_UPPER=1;USE_NUMB=1;USE_LOWER=1;USE_SYMB=1;USE_USERCASE=1;
//   USE_AUTO_NEW=0;DAY_LIMIT=30;CHAR_CNT=16;DATE_CREATED=45000;BWIRE_TYPE=0;
//   BWIRE_TARGETID=;BWIRE_TARGETCLASS=;BWIRE_TARGETPWD=a;b/BWIRE_TARGETPWD;
//   BWIRE_GETPWD_METOD=0;
// Reading takes each key's first occurrence (outside the target password),
// in any order; a missing key or an empty value keeps the default. Booleans
// are true exactly for "1"; numbers use "." as decimal separator whatever
// the locale. A number that does not read (or a date outside the calendar)
// keeps the default and is logged by key name, never with the text.
// DATE_CREATED is written rounded to a whole day, a half to the even day.
class TPwdOptionsParser : public TCustomParser {
public:
    TPwdOptionsParser() { Clear(true); }

    // True when at least one key had a value.
    bool Parse(const QString& value) override;
    void Store() override;
    void Clear(bool clearInnerValue) override;

    TPwdOptions& Options() { return FOptions; }
    const TPwdOptions& Options() const { return FOptions; }

    // The whole-day rounding of Store: halves go to the even day.
    static double RoundHalfEven(double value);

private:
    TPwdOptions FOptions;
};

} // namespace qm
