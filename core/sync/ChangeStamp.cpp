#include "core/sync/ChangeStamp.h"

#include "core/DayNumber.h"
#include "core/LogFile.h"
#include "core/db/SqliteConnection.h"
#include "core/sync/SyncLimits.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <sqlite3.h>

namespace qm::ChangeStamp {
namespace {
const char* const kReadExportPoint = "SELECT LASTEXPORT FROM OPTIONS";
// The latest stamp above the mark of each kind of row a part takes, asked
// in one statement (NULL where none lies above it), in the order of
// TStampedKind. The same conditions as a part's selections, through the vault's
// change indexes (a look of a few pages, not of every row).
const char* const kLatestOfEach =
    "SELECT (SELECT MAX(LASTUPDATED) FROM RECORDS WHERE LASTUPDATED > :MARK), "
    "(SELECT MAX(DATECREATED) FROM USERIMAGE WHERE IMGTYPE = 0 AND DATECREATED > :MARK), "
    "(SELECT MAX(LASTUPDATED) FROM CARDS WHERE LASTUPDATED > :MARK), "
    "(SELECT MAX(LASTUPDATED) FROM SPLASHIMAGES WHERE TYPE_USER = 1 AND LASTUPDATED > :MARK), "
    "(SELECT MAX(LASTUPDATED) FROM OPTIONS WHERE LASTUPDATED > :MARK)";

// The stamped columns of the rows a part takes, as its selections read
// them; a stamp "beyond" is a number past :BEYOND (a text stamp is no
// moment, and stays as it is).
struct TStampedColumn {
    const char* Table;
    const char* Column;
    const char* Rows; // the rows of the table a part takes
};
const TStampedColumn kStampedColumns[] = {
    {"RECORDS", "LASTUPDATED", "1"},           {"USERIMAGE", "DATECREATED", "IMGTYPE = 0"},
    {"CARDS", "LASTUPDATED", "1"},             {"SPLASHIMAGES", "LASTUPDATED", "TYPE_USER = 1"},
    {"OPTIONS", "LASTUPDATED", "1"},           {"OPTIONS", "LASTEXPORT", "1"},
};
QString Beyond(const TStampedColumn& c)
{
    return QStringLiteral("%1 AND %2 > :BEYOND AND typeof(%2) IN ('integer', 'real')")
        .arg(QLatin1String(c.Rows), QLatin1String(c.Column));
}
bool IsExportPoint(const TStampedColumn& c) { return qstrcmp(c.Column, "LASTEXPORT") == 0; }

// The export points reserved by the parts being written, by the vault's
// file (SQLite's full name of it: every connection to the file gives the
// same).
struct TReservations {
    std::mutex Lock;
    QHash<QString, double> ByFile;
};

TReservations& Reservations()
{
    static TReservations reservations;
    return reservations;
}

QString FileOf(TSqliteConnection& db)
{
    const char* name = db.Handle() ? sqlite3_db_filename(db.Handle(), "main") : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

// Runs change on the reservations, under their lock, with the name of the
// connection's file; nothing for a database in memory.
template <class TChange>
void OnReservations(TSqliteConnection& db, TChange change)
{
    const QString file = FileOf(db);
    if (file.isEmpty())
        return;
    TReservations& r = Reservations();
    const std::lock_guard<std::mutex> hold(r.Lock);
    change(r.ByFile, file);
}

std::optional<double> Reserved(TSqliteConnection& db)
{
    std::optional<double> reserved;
    OnReservations(db, [&](const QHash<QString, double>& byFile, const QString& file) {
        const auto it = byFile.constFind(file);
        if (it != byFile.cend())
            reserved = it.value();
    });
    return reserved;
}

} // namespace

double Horizon(double now) { return std::min(now + MostAhead, SyncLimits::MaxDate - 1); }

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

const char* LatestOfEachStatement() { return kLatestOfEach; }

TLatestOfEach LatestOfEachAfter(TSqliteConnection& db, double mark)
{
    TSqliteStatement& st = db.Cached(kLatestOfEach);
    const TResetOnExit done(st);
    st.Bind(1, mark);
    TLatestOfEach latest;
    if (st.Next())
        for (int c = 0; c < int(latest.size()); ++c)
            if (!st.IsNull(c))
                latest[c] = st.Double(c);
    return latest;
}

std::optional<double> Latest(const TLatestOfEach& each)
{
    std::optional<double> latest;
    for (const std::optional<double>& one : each)
        if (one)
            latest = std::max(latest.value_or(*one), *one);
    return latest;
}

namespace {
double Mark(TSqliteConnection& db)
{
    const double exportPoint = ExportPoint(db);
    return std::max(exportPoint, Reserved(db).value_or(exportPoint));
}
} // namespace

double AfterExportPoint(TSqliteConnection& db) { return Mark(db) + Step; }

double Floor(TSqliteConnection& db)
{
    const double mark = Mark(db);
    return std::max(mark, Latest(LatestOfEachAfter(db, mark)).value_or(mark)) + Step;
}

bool BringBackFromAhead(TSqliteConnection& db, double now)
{
    const double clock = std::max(now, NowAsStamp());
    const double horizon = Horizon(clock);
    const QVariantMap beyond{{QStringLiteral("BEYOND"), horizon}};
    QStringList any;
    for (const TStampedColumn& c : kStampedColumns)
        any << QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE %2)").arg(QLatin1String(c.Table), Beyond(c));
    const bool reservedBeyond = Reserved(db).value_or(0) > horizon;
    if (!reservedBeyond && !db.QueryValue(QStringLiteral("SELECT ") + any.join(QStringLiteral(" OR ")), beyond).toBool())
        return false;
    std::optional<TSqliteTransaction> own;
    if (!db.InTransaction())
        own.emplace(db);
    int rows = 0;
    for (const TStampedColumn& c : kStampedColumns) {
        // the export point goes to just before the moment the rows now
        // carry, so that the next part takes them
        QVariantMap values = beyond;
        values.insert(QStringLiteral("TO"), IsExportPoint(c) ? clock - Step : clock);
        rows += db.Exec(QStringLiteral("UPDATE %1 SET %2 = :TO WHERE %3")
                            .arg(QLatin1String(c.Table), QLatin1String(c.Column), Beyond(c)),
                        values);
    }
    if (own)
        own->Commit();
    // a part being written reserved a point as far ahead: it is no longer
    // the vault's (its writer settles below it)
    OnReservations(db, [&](QHash<QString, double>& byFile, const QString& file) {
        const auto it = byFile.find(file);
        if (it != byFile.end() && it.value() > horizon)
            byFile.erase(it);
    });
    LogFileAdd(QStringLiteral("ChangeStamp.BringBackFromAhead: %1 stamps of changes or of the export point lay more than "
                              "a century ahead of this computer's clock; brought back to now, so that the other "
                              "devices take the changes")
                   .arg(rows));
    return true;
}

double FloorAt(TSqliteConnection& db, double now)
{
    const double floor = Floor(db);
    // (the usual case: a floor within a century of the clock given)
    if (floor <= Horizon(now))
        return floor;
    return BringBackFromAhead(db, now) ? Floor(db) : floor;
}

double At(TSqliteConnection& db, double now) { return std::max(now, FloorAt(db, now)); }

double Now(TSqliteConnection& db) { return At(db, NowAsStamp()); }

void Reserve(TSqliteConnection& db, double exportPoint)
{
    OnReservations(db, [&](QHash<QString, double>& byFile, const QString& file) {
        const auto it = byFile.find(file);
        if (it == byFile.end())
            byFile.insert(file, exportPoint);
        else
            it.value() = std::max(it.value(), exportPoint);
    });
}

void Settle(TSqliteConnection& db, double exportPoint)
{
    OnReservations(db, [&](QHash<QString, double>& byFile, const QString& file) {
        const auto it = byFile.find(file);
        if (it != byFile.end() && it.value() <= exportPoint)
            byFile.erase(it);
    });
}

} // namespace qm::ChangeStamp
