/*
 * Maps the personal columns of the OPTIONS row to a TPersonalInfo and back, and supplies the field
 * rules and snapshot helpers used by the editor. One table pairs each text column name with the
 * member it fills, and that table drives both the read in Find and the bound UPDATE in Save, so
 * adding a text column takes one entry there. The e-mail columns are numbered names built by
 * EmailColumn. Save binds every value, runs the update inside a transaction and commits only after
 * the update reached a row.
 */
#include "records/personal/PersonalInfo.h"
#include "core/DayNumber.h"
#include "core/db/SqliteConnection.h"
#include "core/script/CommaText.h"
#include "core/sync/ChangeStamp.h"
#include "records/cards/CardFields.h"

#include <QStringList>
#include <stdexcept>

namespace qm {

namespace {

// A member pointer lets a single loop read or bind every text column through `info.*c.Field`.
struct TColumn {
    const char* Name;
    QString TPersonalInfo::*Field;
};

// The text columns in the order they are saved.
const TColumn kTextColumns[] = {
    {"FIRSTNAME", &TPersonalInfo::FirstName}, {"MINAME", &TPersonalInfo::MiName},
    {"LASTNAME", &TPersonalInfo::LastName},   {"FULLNAME", &TPersonalInfo::FullName},
    {"CITY", &TPersonalInfo::City},           {"STREET", &TPersonalInfo::Street},
    {"STATE", &TPersonalInfo::State},         {"MOBILE", &TPersonalInfo::Mobile},
    {"WORK", &TPersonalInfo::Work},           {"HOME", &TPersonalInfo::Home},
    {"SSN", &TPersonalInfo::SSN},             {"ZIP", &TPersonalInfo::Zip},
    {"DRIVERS", &TPersonalInfo::Drivers},     {"GENDER", &TPersonalInfo::Gender},
};

// Turns a zero-based index into a one-based column name: 0 gives "EMAIL1" and 5 gives "EMAIL6".
QString EmailColumn(int i) { return QStringLiteral("EMAIL%1").arg(i + 1); }

} // namespace

TPersonalInfoStore::TPersonalInfoStore(TSqliteConnection& db)
    : FDb(db)
{
}

TPersonalInfo TPersonalInfoStore::Load() const { return Find().value_or(TPersonalInfo()); }

std::optional<TPersonalInfo> TPersonalInfoStore::Find() const
{
    TPersonalInfo info;
    // When the table holds more than one row, the one with the lowest ID is read.
    auto st = FDb.Prepare(QStringLiteral("SELECT * FROM OPTIONS ORDER BY ID LIMIT 1"));
    if (!st.Next())
        return std::nullopt;
    for (const TColumn& c : kTextColumns)
        info.*c.Field = st.Text(QLatin1String(c.Name));
    for (int i = 0; i < TPersonalInfo::EmailCount; ++i)
        info.Emails[size_t(i)] = st.Text(EmailColumn(i));
    // A NULL DOB becomes 0, the "unset" value, without asking the statement for a double.
    info.Dob = st.IsNull(QStringLiteral("DOB")) ? 0 : st.Double(QStringLiteral("DOB"));
    return info;
}

void TPersonalInfoStore::Save(const TPersonalInfo& info, double now)
{
    // Each entry reads "NAME = :NAME", so each parameter name equals its column name and the binds
    // below can use the same names.
    QStringList sets;
    for (const TColumn& c : kTextColumns)
        sets << QStringLiteral("%1 = :%1").arg(QLatin1String(c.Name));
    for (int i = 0; i < TPersonalInfo::EmailCount; ++i)
        sets << QStringLiteral("%1 = :%1").arg(EmailColumn(i));
    sets << QStringLiteral("DOB = :DOB") << QStringLiteral("LASTUPDATED = :LASTUPDATED");

    // Any throw between here and Commit, including the runtime_error below, skips the commit.
    TSqliteTransaction transaction(FDb);
    auto st = FDb.Prepare(QStringLiteral("UPDATE OPTIONS SET ") + sets.join(QStringLiteral(", ")));
    for (const TColumn& c : kTextColumns)
        st.BindText(QLatin1String(c.Name), info.*c.Field);
    for (int i = 0; i < TPersonalInfo::EmailCount; ++i)
        st.BindText(EmailColumn(i), info.Emails[size_t(i)]);
    st.BindDouble(QStringLiteral("DOB"), info.Dob);
    // never at or before the export point, or the change would not be sent
    st.BindDouble(QStringLiteral("LASTUPDATED"), ChangeStamp::At(FDb, now));
    // The UPDATE has no WHERE clause, so it reaches every OPTIONS row. An affected count of 0
    // therefore means the table is empty.
    if (st.Execute() == 0)
        throw std::runtime_error("the vault holds no settings row for the personal information");
    transaction.Commit();
}

QString MiddleInitialRule(const QString& text) { return text.left(1).toUpper(); }

QString StateRule(const QString& text) { return text.left(2).toUpper(); }

QString EmailRule(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toLower() + text.mid(1);
}

QString TelephoneRule(const QString& text) { return FilterCharacters(text, QLatin1String(kDigitCharacters)); }

QString ComposeFullName(const TPersonalInfo& info)
{
    // A full name already present is returned as it is, and so is one whose first or last name is
    // missing. With "Ann", "B" and "Lee" and an empty full name, the result is "Ann B Lee".
    if (info.FirstName.isEmpty() || info.LastName.isEmpty() || !info.FullName.isEmpty())
        return info.FullName;
    if (info.MiName.isEmpty())
        return info.FirstName + QLatin1Char(' ') + info.LastName;
    return info.FirstName + QLatin1Char(' ') + info.MiName + QLatin1Char(' ') + info.LastName;
}

bool DataEmpty(const TPersonalInfo& info)
{
    for (const QString* s : {&info.FirstName, &info.MiName, &info.FullName, &info.Street, &info.City, &info.State,
                             &info.Zip, &info.Mobile, &info.Work, &info.Home, &info.SSN, &info.Drivers, &info.Gender})
        if (!s->isEmpty())
            return false;
    // Only e-mails 1 to 4 are checked; 5 and 6 are the rows the editor hides.
    for (int i = 0; i < 4; ++i)
        if (!info.Emails[size_t(i)].isEmpty())
            return false;
    return !info.HasDob();
}

QString PersonalInfoState(const TPersonalInfo& info)
{
    QStringList items{info.FirstName, info.MiName, info.LastName, info.FullName, info.City,
                      info.Street,    info.State,  info.Mobile,   info.Work,     info.Home,
                      info.SSN,       info.Zip,    info.Drivers,  info.Gender};
    for (const QString& e : info.Emails)
        items << e;
    // Only the calendar day of the day number enters the snapshot, e.g. "1980-05-17", and an unset
    // date adds an empty item so the item count stays fixed.
    items << (info.HasDob() ? FromDayNumber(info.Dob).date().toString(Qt::ISODate) : QString());
    return ToCommaText(items);
}

QStringList GenderChoices()
{
    return {QStringLiteral("None"), QStringLiteral("Male"), QStringLiteral("Female"), QStringLiteral("LGBT")};
}

} // namespace qm
