#include "challenge/settings/SplashScreenSettings.h"
#include "core/LogFile.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"

namespace qm::ChallengeSettings {

bool LoadUserSplashScreenSettings(TSqliteConnection& db, TCurrentSettings& settings)
{
    auto st = db.Prepare(QStringLiteral("SELECT PANELCOUNT, SPLASHTIMER FROM OPTIONS ORDER BY ID LIMIT 1"));
    if (!st.Next())
        return false;
    const int stored = int(st.Int(0));
    settings.SplashTimer = int(st.Int(1));
    if (!IsKnownCountMode(stored))
        LogFileAdd(QStringLiteral("LoadUserSplashScreenSettings: unknown layout %1 read as 33").arg(stored));
    SetCountMode(settings, CountModeFromStored(stored));
    return true;
}

namespace {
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
    if (!IsKnownCountMode(settings.CountMode))
        return Fail(error, QStringLiteral("unknown challenge layout %1").arg(int(settings.CountMode)));
    if (!IsValidLockPeriodIndex(settings.SplashTimer))
        return Fail(error, QStringLiteral("no lock period chosen"));
    try {
        const int rows = db.Exec(QStringLiteral("UPDATE OPTIONS SET SPLASHTIMER = :SPLASHTIMER, PANELCOUNT = :PANELCOUNT"),
                                 {{QStringLiteral("SPLASHTIMER"), settings.SplashTimer},
                                  {QStringLiteral("PANELCOUNT"), int(settings.CountMode)}});
        if (rows == 0)
            return Fail(error, QStringLiteral("the settings row is missing"));
        return true;
    } catch (const TSqlError& e) {
        return Fail(error, e.Message());
    }
}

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
