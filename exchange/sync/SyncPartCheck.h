#pragma once
#include "core/sync/SyncLimits.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <stdexcept>

namespace qm {
class TLocalTimes;
class TSqliteConnection;
class TSqliteStatement;

// Another copy of the vault (a sync part, or a whole database from a
// backup) is outside input: before anything of it is written, every value
// the merge takes is checked. What makes the file no copy of the vault (a
// missing column, a trigger, a view) or more than a merge takes at once
// (too many pictures) refuses the whole file with a reason the user can
// read; a value the vault cannot take refuses only its row
// (TSyncRowRefusal), whatever is wrong with it (a word where a number
// belongs, binary data where a text belongs, a picture that does not
// decode, a time stamp that is missing or out of range): one bad row never
// costs the others.
class TSyncRefusal : public std::runtime_error {
public:
    explicit TSyncRefusal(const QString& reason) : std::runtime_error(reason.toStdString()), FReason(reason) {}
    QString Reason() const { return FReason; }

private:
    QString FReason;
};

// One row of another copy holds a value the vault cannot take (a group that
// does not exist, a position or time stamp out of range, a value of another
// kind than its column's, a text or picture over its limit, a picture that
// does not decode, a script that is not encrypted text of ours): that row is
// refused, logged with its table and number, and the rest of the copy is
// merged.
class TSyncRowRefusal : public TSyncRefusal {
public:
    using TSyncRefusal::TSyncRefusal;
};

// Refuses a file that holds triggers, views or virtual tables (a copy of
// the vault never does).
void CheckSyncObjects(TSqliteConnection& other);

// Refuses a part whose pictures (BLOB column IMG of the tables named, where
// present) declare more pixels together than SyncLimits::MaxPartPixels.
// Only the pictures' headers are read.
void CheckPartPixels(TSqliteConnection& other, const QStringList& tables);

// Refuses when the table lacks one of the columns (names without regard to
// case).
void RequireColumns(TSqliteConnection& other, const QString& table, const QStringList& columns);

// The UTC copy of a stamp column of a part (SyncPartSchema.h) as a query
// reads it for TCheckedRow::Stamp: the copy, or NULL for a table that has
// none (a part of an older version); with the column name to check and to
// name in reasons.
struct TUtcCopy {
    QString Sql;
    QStringList Names;
};
TUtcCopy UtcCopyColumns(TSqliteConnection& other, const QString& table, const QString& column);

// The check of one picture: PNG bytes, or the reason it was refused.
struct TCheckedPicture {
    QImage Image;
    QByteArray Png;
    QString Refusal;
    bool Ok() const { return Refusal.isEmpty(); }
};
TCheckedPicture CheckPicture(const QByteArray& stored);

// Reads the values of one row of another copy with their checks. Columns are
// addressed by their index in the statement; the names only go into reasons.
class TCheckedRow {
public:
    TCheckedRow(const TSqliteStatement& st, const QString& table, const QStringList& columnNames, int row)
        : FSt(st), FTable(table), FNames(columnNames), FRow(row)
    {
    }

    // Every read refuses the row (TSyncRowRefusal) where the value is not
    // one the vault takes.

    // NULL reads as an empty text; numbers as their text; a BLOB, or a
    // text longer than maxBytes, refuses.
    QString Text(int column, qint64 maxBytes = SyncLimits::MaxTextBytes) const;
    // The checks of Text without reading the value.
    void CheckText(int column, qint64 maxBytes = SyncLimits::MaxTextBytes) const;
    // NULL and an empty text read as 0; a whole number or a real with no
    // fraction is taken; anything else refuses.
    qint64 Integer(int column) const;
    // Integer, within lo..hi; a value outside refuses.
    int IntegerIn(int column, qint64 lo, qint64 hi) const;
    // A number: nullopt for NULL and an empty text; a text that is not a
    // number, a BLOB or an infinite number refuses.
    std::optional<double> Number(int column) const;
    // A time stamp: Number, and a value that is no date (SyncLimits::MinDate
    // .. MaxDate) refuses.
    std::optional<double> Date(int column) const;
    // A stamp, in UTC (DayNumber.h): the UTC copy at column utc where it is
    // set, taken exactly as it is (so both devices hold the same stamp),
    // else the stamp at column plain: taken as it is when local is none,
    // else read through column plain + 1 (its ROUND(x, 10)) as a local time
    // of this computer's time zone, the one older versions stamped in
    // (rounded again). utc -1: no copy. nullopt when neither is set; a
    // value that is no date refuses.
    std::optional<double> Stamp(int plain, int utc, TLocalTimes* local) const;
    // The stamp of a change (Stamp), which orders it against the changes of
    // the other devices and moves the stamp floor past it (ChangeStamp.h): a
    // row without one, or with one before ChangeStamp::Earliest or after
    // ChangeStamp::Horizon(now), is refused.
    double ChangeTime(int plain, int utc, TLocalTimes* local, double now) const;
    // A stored picture, decoded, with its PNG bytes (the stored bytes
    // themselves when they are PNG). Refuses NULL, a value that is not a
    // BLOB, a BLOB above the size limit, and a picture that does not decode
    // or is larger than the limits.
    TCheckedPicture Picture(int column) const;

    [[noreturn]] void RefuseRow(int column, const QString& what) const;

private:
    const TSqliteStatement& FSt;
    QString FTable;
    QStringList FNames;
    int FRow;
};


// Reads every row of a query over one table of another copy: the table must
// have the named columns (names: the query's columns in order, the names
// only serve the checks and the reasons); each row is handed over with its
// checks. A row whose reading throws TSyncRowRefusal is passed over and its
// reason appended to refusedRows (when given) and logged.
void ForEachCheckedRow(TSqliteConnection& other, const QString& table, const QStringList& names, const QString& sql,
                       const std::function<void(const TCheckedRow& row, const TSqliteStatement& st)>& read,
                       const QVariantMap& params = {}, QStringList* refusedRows = nullptr);

// Notes a refused row: logged, and appended to the list when given.
void NoteRefusedRow(const TSyncRowRefusal& refusal, QStringList* refusedRows);

// What the user is told of the rows of another copy that were left out
// (file: the part's or the backup's name): a line for each reason, the
// first ten of them (the daily log has them all). Empty when none was.
QString LeftOutRowsMessage(const QString& file, const QStringList& refusedRows);

} // namespace qm
