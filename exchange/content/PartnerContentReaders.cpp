/*
 * Builds SQL conditions that pick the live rows of a partner code in SPLASHIMAGES, then reads
 * their count, or one column of a single row, through prepared statements with bound values. The
 * live conditions take today's date from a replaceable clock. TPartnerContentFunctor receives the
 * chosen column and keeps it either as a decoded picture or as text.
 */
#include "exchange/content/PartnerContentReaders.h"
#include "core/db/SqliteConnection.h"
#include "core/db/SqliteStatement.h"
#include "core/images/ImageDecode.h"

namespace qm {
namespace {

// A function-local static, so the slot exists on first use; while it stays empty,
// PartnerContentToday falls back to the system date.
std::function<QDate()>& TodaySlot()
{
    static std::function<QDate()> today;
    return today;
}

TContentCondition LiveOf(const QString& code, const char* prefix, const char* tempPrefix)
{
    TContentCondition c;
    // AND binds tighter than OR, so the code must match in both branches. For "QMITEMP123125…",
    // SUBSTR gives mm "12", dd "31" and yy "25", which builds "2025-12-31". A date that DATE()
    // cannot read yields NULL, and the row drops out.
    c.Where = QStringLiteral(
                  "WHERE UPPER(CODE) = UPPER(:CODE) AND (UPPER(NAMEDATE) LIKE '%1%' AND NOT (UPPER(NAMEDATE) LIKE '%2%') "
                  "OR UPPER(NAMEDATE) LIKE '%2%' AND "
                  "DATE('20'||SUBSTR(NAMEDATE,12,2)||'-'||SUBSTR(NAMEDATE,8,2)||'-'||SUBSTR(NAMEDATE,10,2)) >= :TODAY)")
                  .arg(QLatin1String(prefix), QLatin1String(tempPrefix));
    // Today is formatted as yyyy-MM-dd, so the text comparison with DATE()'s output follows date
    // order.
    c.Params = {{QStringLiteral("CODE"), code},
                {QStringLiteral("TODAY"), PartnerContentToday().toString(QStringLiteral("yyyy-MM-dd"))}};
    return c;
}

void BindAll(TSqliteStatement& st, const QVariantMap& params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        st.Bind(it.key(), it.value());
}

} // namespace

void TPartnerContentFunctor::GetContent(const QString& paramName, TSqliteStatement& query)
{
    if (FType == TPartnerContentFunctorType::pcftBitmap) {
        // The picture is reset first, so an empty blob leaves a null image instead of the previous
        // row's picture.
        FBitmap = QImage();
        const QByteArray blob = query.Blob(paramName);
        if (!blob.isEmpty())
            FBitmap = ImageDecode::Decode(blob).Image;
    } else {
        FText = query.Text(paramName);
    }
}

TContentCondition LivePicturesOf(const QString& code) { return LiveOf(code, "QMI", "QMITEMP"); }
TContentCondition LiveMessagesOf(const QString& code) { return LiveOf(code, "QMM", "QMMTEMP"); }
TContentCondition UserPictures() { return {QStringLiteral("WHERE TYPE_USER = 1"), {}}; }
TContentCondition DefaultPictures() { return {QStringLiteral("WHERE TYPE_USER = 3"), {}}; }

QDate PartnerContentToday() { return TodaySlot() ? TodaySlot()() : QDate::currentDate(); }
void SetPartnerContentToday(std::function<QDate()> today) { TodaySlot() = std::move(today); }

int GetRecordsCountFromDB(TSqliteConnection& db, const QString& tableName, const TContentCondition& condition)
{
    // The table name and Where are joined into the SQL text; only the values in Params are bound.
    auto st = db.Prepare(QStringLiteral("SELECT COUNT(*) FROM ") + tableName + QLatin1Char(' ') + condition.Where);
    BindAll(st, condition.Params);
    // A query that returns no row gives 0.
    return st.Next() ? int(st.Int(0)) : 0;
}

void ExtractPartnerContentFromDB(TSqliteConnection& db, const QString& tableName, const QString& paramName,
                                 const TContentCondition& condition, int index, TPartnerContentFunctor& functor)
{
    // A negative index returns without touching the functor.
    if (index < 0)
        return;
    // Ordering by ID makes OFFSET stable: index 2 picks the third matching row by ID.
    auto st = db.Prepare(QStringLiteral("SELECT ") + paramName + QStringLiteral(" FROM ") + tableName +
                         QLatin1Char(' ') + condition.Where + QStringLiteral(" ORDER BY ID LIMIT 1 OFFSET :ROWINDEX"));
    BindAll(st, condition.Params);
    st.BindInt(QStringLiteral("ROWINDEX"), index);
    // When there are fewer rows, the functor keeps whatever it held before.
    if (st.Next())
        functor.GetContent(paramName, st);
}

} // namespace qm
