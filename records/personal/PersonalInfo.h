#pragma once
#include <QString>
#include <array>
#include <optional>

namespace qm {

class TSqliteConnection;

// The one set of personal information the vault keeps for filling in forms:
// the personal columns of the single OPTIONS row.
struct TPersonalInfo {
    static constexpr int EmailCount = 6;

    QString FirstName; // FIRSTNAME
    QString MiName;    // MINAME: the middle initial
    QString LastName;  // LASTNAME
    QString FullName;  // FULLNAME
    QString Street;    // STREET
    QString City;      // CITY
    QString State;     // STATE
    QString Zip;       // ZIP
    QString Mobile;    // MOBILE
    QString Work;      // WORK
    QString Home;      // HOME
    QString SSN;       // SSN
    QString Drivers;   // DRIVERS: driver's licence
    QString Gender;    // GENDER
    std::array<QString, EmailCount> Emails; // EMAIL1 .. EMAIL6
    double Dob = 0;    // DOB: date of birth as a day number; 0 is unset

    bool HasDob() const { return Dob != 0; }
    bool operator==(const TPersonalInfo&) const = default;
};

// Reads and writes the personal information of a user database.
//
// Save writes every personal column and LASTUPDATED (now, or just after the
// export point when now is not after it: ChangeStamp.h) in one transaction:
// all of it is stored or, when the database refuses, none of it (the
// error goes to the caller). Every value is a bound parameter, so any
// text, quotes and commas included, is stored as typed. The values never
// reach the log. The connection belongs to the calling thread.
class TPersonalInfoStore {
public:
    explicit TPersonalInfoStore(TSqliteConnection& db);

    // The stored values; all empty (Dob 0) when there is no OPTIONS row.
    // A NULL reads as empty. Throws TSqlError.
    TPersonalInfo Load() const;
    // The same, but nothing when there is no OPTIONS row.
    std::optional<TPersonalInfo> Find() const;
    // Throws TSqlError (or std::runtime_error when there is no OPTIONS row
    // to hold the values); nothing is written then.
    void Save(const TPersonalInfo& info, double now);

private:
    TSqliteConnection& FDb;
};

// ---- the field rules of the personal-information editor ----------------------

// The middle initial: at most one character, in upper case.
QString MiddleInitialRule(const QString& text);
// The state: at most two characters, all in upper case.
QString StateRule(const QString& text);
// An e-mail address: its first character in lower case, the rest unchanged.
QString EmailRule(const QString& text);
// A telephone number: digits only.
QString TelephoneRule(const QString& text);
// The full name composed from the names: only when first and last name are
// both given and the full name is empty, "First MI Last" (or "First Last"
// without a middle initial); otherwise the full name unchanged.
QString ComposeFullName(const TPersonalInfo& info);
// True when nothing that counts is stored: first name, middle initial, full
// name, street, city, state, zip, the three telephones, SSN, driver's
// licence, gender and e-mails 1 to 4 all empty and no date of birth. The
// last name and e-mails 5 and 6 do not count.
bool DataEmpty(const TPersonalInfo& info);
// The change snapshot: comma text of first name, middle initial, last name,
// full name, city, street, state, mobile, work, home, SSN, zip, driver's
// licence, gender, e-mails 1 to 6 and the date of birth (ISO date, empty
// when unset).
QString PersonalInfoState(const TPersonalInfo& info);
// The choices of the gender field.
QStringList GenderChoices();

} // namespace qm
