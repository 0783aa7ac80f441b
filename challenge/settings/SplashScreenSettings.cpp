/*
 * Reads and writes the challenge layout and the idle-lock period in the OPTIONS table. A load
 * takes the first row by ID and keeps each column only when it is an integer in range. Otherwise
 * it falls back to the default, logs the stored value and notes the replacement in a
 * TSettingsRepair. LoadSettingsInForce adds the case of no row and writes repaired values back
 * once the vault can be written. The store functions validate before writing and report every
 * failure through Fail, which logs it and fills the optional error text.
 */
#include "challenge/settings/SplashScreenSettings.h"
#include "core/LogFile.h"
#include "core/VaultCheck.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"

#include <QStringList>
#include <optional>

namespace qm::ChallengeSettings {

namespace {
// A stored value as the log shows it: NULL, the size of a blob, or a
// short one-line rendering (texts in quotes).
QString Describe(const QVariant& v)
{
    // Both invalid and null variants show as NULL.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("a blob of %1 bytes").arg(v.toByteArray().size());
    // The rendering is cut to 40 characters and control characters become '?', so a stored value
    // cannot break a log line.
    QString text = v.toString().left(40);
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    // Only text values get quotes, so a text "3" and an integer 3 look different in the log.
    return v.typeId() == QMetaType::QString ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

// The integer a column holds, when it holds an integer.
bool StoredInteger(const QVariant& v, qint64& out)
{
    // Only the 64-bit integer variant type counts. Text or any other type is refused, even if it
    // looks like a number.
    if (v.typeId() != QMetaType::LongLong)
        return false;
    out = v.toLongLong();
    return true;
}

// The stored layout and period index, each when it is usable.
struct TStored {
    QVariant PanelCount, SplashTimer; // as stored
    std::optional<int> Mode, Period;
};

// The settings row as it is stored (none without a row).
std::optional<TStored> ReadStored(TSqliteConnection& db)
{
    // Only the row with the lowest ID is read.
    auto st = db.Prepare(QStringLiteral("SELECT PANELCOUNT, SPLASHTIMER FROM OPTIONS ORDER BY ID LIMIT 1"));
    // No row gives nullopt, which callers handle differently from a row with bad values.
    if (!st.Next())
        return std::nullopt;
    TStored stored;
    stored.PanelCount = st.Value(0);
    stored.SplashTimer = st.Value(1);
    qint64 value = 0;
    // The round trip through int rejects values outside int's range before the range check. For
    // example, 4294967297 would otherwise narrow to 1 and pass as a known layout.
    if (StoredInteger(stored.PanelCount, value) && value == qint64(int(value)) && IsKnownCountMode(int(value)))
        stored.Mode = int(value);
    if (StoredInteger(stored.SplashTimer, value) && value == qint64(int(value)) && IsValidLockPeriodIndex(int(value)))
        stored.Period = int(value);
    return stored;
}
} // namespace

bool LoadUserSplashScreenSettings(TSqliteConnection& db, TCurrentSettings& settings, TSettingsRepair* repair)
{
    const std::optional<TStored> stored = ReadStored(db);
    if (!stored)
        return false;
    TSettingsRepair found;
    // Each column is judged on its own: a bad layout does not discard a good period.
    if (!stored->Mode) {
        found.CountMode = true;
        LogFileAdd(QStringLiteral("LoadUserSplashScreenSettings: layout %1 unusable, read as 33").arg(Describe(stored->PanelCount)));
    }
    if (!stored->Period) {
        found.SplashTimer = true;
        LogFileAdd(QStringLiteral("LoadUserSplashScreenSettings: lock period %1 unusable, read as %2")
                       .arg(Describe(stored->SplashTimer))
                       .arg(DefaultSplashTimer));
    }
    settings.SplashTimer = stored->Period.value_or(int(DefaultSplashTimer));
    SetCountMode(settings, TIqueCountMode(stored->Mode.value_or(int(DefaultCountMode))));
    // repair is written only on success. A false return leaves it unchanged.
    if (repair)
        *repair = found;
    return true;
}

TSettingsRepair LoadSettingsInForce(TSqliteConnection& db, TCurrentSettings& settings)
{
    TSettingsRepair repair;
    // A TSqlError thrown by the load is not caught here and reaches the caller.
    if (!LoadUserSplashScreenSettings(db, settings, &repair)) {
        // Without a stored choice there is no "None" either.
        repair.MissingRow = true;
        LogFileAdd(QStringLiteral("LoadUserSplashScreenSettings: no settings row; the settings of a new vault apply"));
        SetCountMode(settings, DefaultCountMode);
        settings.SplashTimer = DefaultSplashTimer;
        return repair;
    }
    // Nothing to repair means no write and no wait on the vault.
    if (!repair.CountMode && !repair.SplashTimer)
        return repair;
    try {
        // (once the vault's check lets writes go on: the way to the
        // challenge, which reads them, does not wait for it. Only a value
        // still unusable then is replaced: a choice the user saved
        // meanwhile stays.)
        VaultCheck::WhenWritable(db, [repair, mode = int(settings.CountMode), period = settings.SplashTimer](
                                         TSqliteConnection& vault) {
            // The lambda holds copies of the repair flags and the fallback values just applied,
            // because it may run after this function has returned.
            TSqliteTransaction transaction(vault);
            const std::optional<TStored> now = ReadStored(vault);
            // If the row was deleted meanwhile, there is nothing to repair, and the transaction
            // ends without a commit.
            if (!now)
                return;
            // The captured mode is the fallback layout applied by the load above.
            if (repair.CountMode && !now->Mode)
                vault.Exec(QStringLiteral("UPDATE OPTIONS SET PANELCOUNT = :PANELCOUNT"), {{QStringLiteral("PANELCOUNT"), mode}});
            if (repair.SplashTimer && !now->Period)
                vault.Exec(QStringLiteral("UPDATE OPTIONS SET SPLASHTIMER = :SPLASHTIMER"),
                           {{QStringLiteral("SPLASHTIMER"), period}});
            transaction.Commit();
        });
    } catch (const TSqlError& e) {
        // A failed write-back is only logged. The loaded settings and the repair flags are still
        // returned.
        LogFileAdd(QStringLiteral("LoadUserSplashScreenSettings: the reset settings were not stored: ") + e.Message());
    }
    return repair;
}

QString SettingsResetNotice(const TSettingsRepair& repair)
{
    // The notice's wording names the default period, so the build stops if DefaultSplashTimer
    // moves away from index 3.
    static_assert(DefaultSplashTimer == 3, "the notice names the period of index 3");
    QStringList parts;
    // A missing row resets both values, so MissingRow alone adds both parts, joined by "; ".
    if (repair.CountMode || repair.MissingRow)
        parts << QStringLiteral("the challenge is one grid of 3 x 3 pictures with one of your faces");
    if (repair.SplashTimer || repair.MissingRow)
        parts << QStringLiteral("the vault locks itself after 2 minutes without use");
    return QStringLiteral("The face challenge settings of your vault could not be read and were reset: %1. You can "
                          "choose other settings in the faces window.")
        .arg(parts.join(QStringLiteral("; ")));
}

namespace {
// Every store failure goes through here: it is logged, copied to error when given, and false is
// returned.
bool Fail(QString* error, const QString& message)
{
    LogFileAdd(QStringLiteral("StoreUserSplashScreenSettings error: ") + message);
    if (error)
        *error = message;
    return false;
}
} // namespace

bool StoreUserSplashScreenSettings(TSqliteConnection& db, const TCurrentSettings& settings, QString* error)
{
    // Both checks come before any write, so an invalid value never reaches the row.
    if (!IsKnownCountMode(settings.CountMode))
        return Fail(error, QStringLiteral("unknown challenge layout %1").arg(int(settings.CountMode)));
    if (!IsValidLockPeriodIndex(settings.SplashTimer))
        return Fail(error, QStringLiteral("no lock period chosen"));
    try {
        // Both columns are set in one statement. With no WHERE clause, every OPTIONS row gets the
        // values.
        const int rows = db.Exec(QStringLiteral("UPDATE OPTIONS SET SPLASHTIMER = :SPLASHTIMER, PANELCOUNT = :PANELCOUNT"),
                                 {{QStringLiteral("SPLASHTIMER"), settings.SplashTimer},
                                  {QStringLiteral("PANELCOUNT"), int(settings.CountMode)}});
        // Zero affected rows is taken as a missing row and reported; no row is inserted.
        if (rows == 0)
            return Fail(error, QStringLiteral("the settings row is missing"));
        return true;
    } catch (const TSqlError& e) {
        return Fail(error, e.Message());
    }
}

// Same validation and missing-row rule as the full store, but only SPLASHTIMER is written and
// PANELCOUNT stays as it is.
bool StoreSplashTimer(TSqliteConnection& db, int periodIndex, QString* error)
{
    if (!IsValidLockPeriodIndex(periodIndex))
        return Fail(error, QStringLiteral("no lock period chosen"));
    try {
        const int rows = db.Exec(QStringLiteral("UPDATE OPTIONS SET SPLASHTIMER = :SPLASHTIMER"),
                                 {{QStringLiteral("SPLASHTIMER"), periodIndex}});
        if (rows == 0)
            return Fail(error, QStringLiteral("the settings row is missing"));
        return true;
    } catch (const TSqlError& e) {
        return Fail(error, e.Message());
    }
}

} // namespace qm::ChallengeSettings
