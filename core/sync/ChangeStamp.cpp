#include "core/sync/ChangeStamp.h"

#include "core/DayNumber.h"
#include "core/db/SqliteConnection.h"

#include <algorithm>
#include <cmath>

namespace qm::ChangeStamp {
namespace {
const char* const kReadExportPoint = "SELECT LASTEXPORT FROM OPTIONS";
} // namespace

double Past(double stamp)
{
    // (fifteen significant digits: the value is exactly what ROUND gives)
    constexpr double kPlaces = 1e10;
    return (std::floor(stamp * kPlaces) + 1) / kPlaces;
}

double ExportPoint(TSqliteConnection& db)
{
    TSqliteStatement& st = db.Cached(kReadExportPoint);
    const TResetOnExit done(st);
    if (!st.Next() || st.IsNull(0))
        return 0;
    return st.Double(0);
}

double Floor(TSqliteConnection& db) { return ExportPoint(db) + Step; }

double At(TSqliteConnection& db, double now) { return std::max(now, Floor(db)); }

double Now(TSqliteConnection& db) { return At(db, NowAsDayNumber()); }

} // namespace qm::ChangeStamp
