/*
 * Checks another copy of the vault before any of it is merged. File-wide checks (CheckSyncObjects,
 * CheckPartPixels, RequireColumns) throw TSyncRefusal and refuse the whole file, while TCheckedRow
 * reads one row's values by statement index and throws TSyncRowRefusal for a value the vault
 * cannot take. ForEachCheckedRow ties the two together: it requires the columns, steps the query,
 * numbers its rows from 1 and catches each row refusal, so that NoteRefusedRow logs and collects
 * it and the next row is read. LeftOutRowsMessage turns the collected reasons into the user's
 * text, and CheckPicture yields a decoded picture with its PNG bytes.
 */
#include "exchange/sync/SyncPartCheck.h"

#include "core/db/SqliteConnection.h"
#include "core/db/SqliteStatement.h"
#include "core/images/ImageDecode.h"

#include "core/DayNumber.h"
#include "core/LogFile.h"
#include "core/sync/ChangeStamp.h"

#include <QBuffer>
#include <QImageReader>
#include <cmath>
#include <sqlite3.h>

namespace qm {
namespace {

// A stamp as the user reads it in a reason: its UTC date and time.
QString StampText(double stamp)
{
    QDate date;
    QTime time;
    // When the stamp gives no wall-clock date, the reason shows the raw day number with 15
    // significant digits instead.
    if (!DayNumberWallClock(stamp, date, time))
        return QString::number(stamp, 'g', 15);
    return QStringLiteral("%1 %2 UTC").arg(date.toString(Qt::ISODate), time.toString(QStringLiteral("HH:mm:ss")));
}

} // namespace

void CheckSyncObjects(TSqliteConnection& other)
{
    // sqlite_master lists a virtual table with type 'table', so it is picked out by its CREATE
    // VIRTUAL statement; the ordering makes the object named in the reason the same on every run.
    auto st = other.Prepare(QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view') "
                                           "OR (type = 'table' AND sql LIKE 'CREATE VIRTUAL%') ORDER BY type, name"));
    // Only the first object found is named: one is enough to refuse the file.
    if (st.Next()) {
        // Gives a virtual table its own word in the reason, since its stored type is just 'table'.
        const QString type = st.Text(0) == QLatin1String("table") ? QStringLiteral("virtual table") : st.Text(0);
        throw TSyncRefusal(QStringLiteral("it holds a %1 (%2), which a copy of the vault never has").arg(type, st.Text(1)));
    }
}

void CheckPartPixels(TSqliteConnection& other, const QStringList& tables)
{
    // A 64-bit total across all the tables, since the summed width times height of many pictures
    // can pass the int range.
    qint64 pixels = 0;
    for (const QString& table : tables) {
        // A table that is absent or has no IMG column adds nothing; it is not refused here.
        if (!other.TableExists(table) || !other.ColumnNames(table).contains(QStringLiteral("IMG"), Qt::CaseInsensitive))
            continue;
        auto st = other.Prepare(QStringLiteral("SELECT IMG FROM %1 WHERE typeof(IMG) = 'blob'").arg(table));
        while (st.Next()) {
            QByteArray blob = st.Blob(0);
            QBuffer buffer(&blob);
            buffer.open(QIODevice::ReadOnly);
            // Only the header is read for the size; a picture whose header gives no valid size
            // adds nothing to the total here.
            const QSize size = QImageReader(&buffer).size();
            if (size.isValid())
                pixels += qint64(size.width()) * size.height();
            // Tested after each picture, so reading stops at the first one that takes the sum past
            // the limit; a 4000 x 3000 picture, for example, adds 12 million.
            if (pixels > SyncLimits::MaxPartPixels)
                throw TSyncRefusal(QStringLiteral("its pictures hold more than %1 million pixels together")
                                       .arg(SyncLimits::MaxPartPixels / 1000000));
        }
    }
}

void RequireColumns(TSqliteConnection& other, const QString& table, const QStringList& columns)
{
    const QStringList present = other.ColumnNames(table);
    for (const QString& c : columns)
        if (!present.contains(c, Qt::CaseInsensitive))
            throw TSyncRefusal(QStringLiteral("the table %1 has no column %2").arg(table, c));
}

TUtcCopy UtcCopyColumns(TSqliteConnection& other, const QString& table, const QString& column)
{
    // For DATECREATED the UTC copy looked for is DATECREATEDUTC.
    const QString copy = column + QStringLiteral("UTC");
    if (!other.ColumnNames(table).contains(copy, Qt::CaseInsensitive))
        return {QStringLiteral("NULL"), {column}};
    return {copy, {copy}};
}

void ForEachCheckedRow(TSqliteConnection& other, const QString& table, const QStringList& names, const QString& sql,
                       const std::function<void(const TCheckedRow&, const TSqliteStatement&)>& read,
                       const QVariantMap& params, QStringList* refusedRows)
{
    // A column may be selected twice (plain and rounded, as DATECREATED is), so duplicates go only
    // from the list that is required; names keeps every entry so its indexes match the statement.
    QStringList required = names;
    required.removeDuplicates();
    RequireColumns(other, table, required);
    auto st = other.Prepare(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        st.Bind(it.key(), it.value());
    // Counts every row the query returns, refused ones included, so a reason's number is the row's
    // place in the query's order.
    int row = 0;
    while (st.Next()) {
        try {
            read(TCheckedRow(st, table, names, ++row), st);
        } catch (const TSyncRowRefusal& refusal) {
            NoteRefusedRow(refusal, refusedRows);
        }
    }
}

void NoteRefusedRow(const TSyncRowRefusal& refusal, QStringList* refusedRows)
{
    // The log gets every refusal, even when no list is given.
    LogFileAdd(QStringLiteral("Sync: row refused: ") + refusal.Reason());
    if (refusedRows)
        refusedRows->append(refusal.Reason());
}

QString LeftOutRowsMessage(const QString& file, const QStringList& refusedRows)
{
    constexpr int kShown = 10;
    if (refusedRows.isEmpty())
        return {};
    // With 13 reasons, for example, this reads "without 13 of its rows", lists ten reasons and
    // adds "(and 3 more, named in the daily log)".
    QString text = refusedRows.size() == 1
                       ? QStringLiteral("%1 was merged without one of its rows, which this vault does not take:").arg(file)
                       : QStringLiteral("%1 was merged without %2 of its rows, which this vault does not take:")
                             .arg(file)
                             .arg(refusedRows.size());
    for (const QString& reason : refusedRows.mid(0, kShown))
        text += QStringLiteral("\n- ") + reason;
    if (refusedRows.size() > kShown)
        text += QStringLiteral("\n(and %1 more, named in the daily log)").arg(refusedRows.size() - kShown);
    return text;
}

void TCheckedRow::RefuseRow(int column, const QString& what) const
{
    // The reason names the table, the row's number and the column's name, as "CARDS row 4, column
    // POS: ...".
    throw TSyncRowRefusal(
        QStringLiteral("%1 row %2, column %3: %4").arg(FTable).arg(FRow).arg(FNames.value(column), what));
}

int TCheckedRow::IntegerIn(int column, qint64 lo, qint64 hi) const
{
    // Range-checked on the 64-bit value before it is narrowed, so lo and hi must lie within the
    // int range for the returned value to be exact.
    const qint64 v = Integer(column);
    if (v < lo || v > hi)
        RefuseRow(column, QStringLiteral("%1 lies outside %2..%3").arg(v).arg(lo).arg(hi));
    return int(v);
}

std::optional<double> TCheckedRow::Date(int column) const
{
    const std::optional<double> v = Number(column);
    // The range is half-open (MaxDate itself is no date); nullopt, from NULL or an empty text,
    // passes unchecked.
    if (v && !(*v >= SyncLimits::MinDate && *v < SyncLimits::MaxDate))
        RefuseRow(column, QStringLiteral("%1 is not a date").arg(*v));
    return v;
}

std::optional<double> TCheckedRow::Stamp(int plain, int utc, TLocalTimes* local) const
{
    // A set UTC copy wins, and one out of range refuses the row instead of falling back to the
    // plain column; only a missing copy leads on to the plain stamp.
    if (utc >= 0 && Date(utc))
        return FSt.Double(utc);
    if (!Date(plain))
        return std::nullopt;
    if (!local)
        return FSt.Double(plain);
    // Each query selects ROUND(column, 10) right after the plain column, so the conversion starts
    // from the rounded value; the range was checked on the plain one.
    const double stamp = FSt.Double(plain + 1);
    const double utcStamp = RoundedStamp(local->StampOf(stamp));
    // (a local time at the ends of the years a date may have can lie
    // beyond them in UTC)
    if (!(utcStamp >= SyncLimits::MinDate && utcStamp < SyncLimits::MaxDate))
        RefuseRow(plain, QStringLiteral("%1 is not a date in UTC").arg(stamp, 0, 'g', 15));
    return utcStamp;
}

double TCheckedRow::ChangeTime(int plain, int utc, TLocalTimes* local, double now) const
{
    const std::optional<double> stamp = Stamp(plain, utc, local);
    if (!stamp)
        RefuseRow(plain, QStringLiteral("no time stamp"));
    // (named by the column it was read from)
    const int column = utc >= 0 && Number(utc) ? utc : plain;
    if (*stamp < ChangeStamp::Earliest)
        RefuseRow(column, QStringLiteral("%1 lies before 1970, before any clock's time").arg(StampText(*stamp)));
    if (*stamp > ChangeStamp::Horizon(now))
        RefuseRow(column,
                  QStringLiteral("%1 lies more than a century ahead of this computer's clock").arg(StampText(*stamp)));
    return *stamp;
}

void TCheckedRow::CheckText(int column, qint64 maxBytes) const
{
    const int type = FSt.StorageClass(column);
    // Only BLOB is refused: NULL, whole and real numbers pass as text.
    if (type == SQLITE_BLOB)
        RefuseRow(column, QStringLiteral("binary data where a text belongs"));
    // The limit counts the stored bytes, not characters.
    if (type == SQLITE_TEXT && FSt.ByteSize(column) > maxBytes)
        RefuseRow(column,
                  QStringLiteral("a text of %1 bytes is longer than the %2 allowed").arg(FSt.ByteSize(column)).arg(maxBytes));
}

QString TCheckedRow::Text(int column, qint64 maxBytes) const
{
    CheckText(column, maxBytes);
    return FSt.IsNull(column) ? QString(QLatin1String("")) : FSt.Text(column);
}

qint64 TCheckedRow::Integer(int column) const
{
    switch (FSt.StorageClass(column)) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER: return FSt.Int(column);
    case SQLITE_FLOAT: {
        // The range is checked on the double itself: converting a value
        // beyond the 64-bit range (or an infinity) is undefined.
        const double v = FSt.Double(column);
        // 2^63 is exact as a double; the qint64 range is -2^63 up to but not including 2^63, hence
        // the strict upper bound.
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        if (!std::isfinite(v) || v < -kLimit || v >= kLimit)
            RefuseRow(column, QStringLiteral("%1 lies beyond every whole number the vault keeps").arg(v));
        // 3.0 reads as 3, while 2.5 is refused below; 1e19 was already refused above.
        if (v == std::trunc(v))
            return qint64(v);
        // RefuseRow never returns, so this case cannot fall through into the text case.
        RefuseRow(column, QStringLiteral("%1 where a whole number belongs").arg(v));
    }
    case SQLITE_TEXT:
        // An empty text reads as 0, as NULL does.
        if (FSt.ByteSize(column) == 0)
            return 0;
        RefuseRow(column, QStringLiteral("a text where a whole number belongs"));
    // Whatever class is left here is BLOB.
    default: RefuseRow(column, QStringLiteral("binary data where a whole number belongs"));
    }
}

std::optional<double> TCheckedRow::Number(int column) const
{
    switch (FSt.StorageClass(column)) {
    case SQLITE_NULL: return std::nullopt;
    // A whole number is read through Double and handed back as a real.
    case SQLITE_INTEGER: return FSt.Double(column);
    case SQLITE_FLOAT: {
        const double v = FSt.Double(column);
        // NaN and both infinities refuse the row.
        if (!std::isfinite(v))
            RefuseRow(column, QStringLiteral("%1 is not a finite number").arg(v));
        return v;
    }
    case SQLITE_TEXT:
        if (FSt.ByteSize(column) == 0)
            return std::nullopt;
        RefuseRow(column, QStringLiteral("a text where a number belongs"));
    default: RefuseRow(column, QStringLiteral("binary data where a number belongs"));
    }
}

TCheckedPicture TCheckedRow::Picture(int column) const
{
    const int type = FSt.StorageClass(column);
    if (type == SQLITE_NULL)
        RefuseRow(column, QStringLiteral("the picture is missing"));
    if (type != SQLITE_BLOB)
        RefuseRow(column, QStringLiteral("a value that is not picture data"));
    // The stored size is checked before anything is decoded, so an oversized BLOB costs no
    // decoding.
    if (FSt.ByteSize(column) > SyncLimits::MaxPictureBytes)
        RefuseRow(column, QStringLiteral("a picture of %1 bytes is larger than the %2 allowed")
                              .arg(FSt.ByteSize(column))
                              .arg(SyncLimits::MaxPictureBytes));
    TCheckedPicture checked = CheckPicture(FSt.Blob(column));
    if (!checked.Ok())
        RefuseRow(column, checked.Refusal);
    return checked;
}

TCheckedPicture CheckPicture(const QByteArray& stored)
{
    TCheckedPicture result;
    // Bounded: the header is read first, nothing too large is decoded.
    ImageDecode::TResult decoded = ImageDecode::Decode(stored);
    if (!decoded.Ok()) {
        result.Refusal = decoded.Refusal;
        return result;
    }
    result.Image = std::move(decoded.Image);
    // The standard eight-byte PNG signature; stored bytes that start with it are kept exactly as
    // they were stored.
    static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
    if (stored.startsWith(kPngSignature)) {
        result.Png = stored;
        return result;
    }
    QBuffer out(&result.Png);
    out.open(QIODevice::WriteOnly);
    // Other formats are encoded anew from the decoded image; a failing save leaves Refusal set, so
    // Ok() is false even though Image is filled.
    if (!result.Image.save(&out, "PNG"))
        result.Refusal = QStringLiteral("the picture cannot be written as PNG");
    return result;
}

} // namespace qm
