#pragma once
#include <QDate>
#include <QImage>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <utility>

namespace qm {

class TSqliteConnection;
class TSqliteStatement;

// One value read from a SPLASHIMAGES row: a picture (decoded within the
// bounds of core/images/ImageDecode.h) or a text.
enum class TPartnerContentFunctorType { pcftBitmap = 0, pcftText = 1 };

class TPartnerContentFunctor {
public:
    explicit TPartnerContentFunctor(TPartnerContentFunctorType type) : FType(type) {}
    // Reads column paramName of the current row of query.
    void GetContent(const QString& paramName, TSqliteStatement& query);
    const QImage& Bitmap() const { return FBitmap; } // null when the blob is not a picture
    const QString& Text() const { return FText; }
    QImage TakeBitmap() { return std::exchange(FBitmap, QImage()); }

private:
    TPartnerContentFunctorType FType;
    QImage FBitmap;
    QString FText;
};

// A condition on SPLASHIMAGES with its bound values.
struct TContentCondition {
    QString Where;      // "WHERE ..." with :NAME parameters
    QVariantMap Params;
};

// The rows the rotation uses, always in ID order.
// Pictures of a partner code (or "season"): the non-temporary pictures and
// the temporary ones whose last day is today or later (today by the local
// clock of PartnerContentToday()).
TContentCondition LivePicturesOf(const QString& code);
TContentCondition LiveMessagesOf(const QString& code);
TContentCondition UserPictures();    // TYPE_USER = 1
TContentCondition DefaultPictures(); // TYPE_USER = 3

// Today's date as the content rules see it; replaceable for tests (an empty
// function restores the system clock).
QDate PartnerContentToday();
void SetPartnerContentToday(std::function<QDate()> today);

// The number of rows of table matching the condition. Errors go to the caller.
int GetRecordsCountFromDB(TSqliteConnection& db, const QString& tableName, const TContentCondition& condition);
// Hands row number index (from 0, in ID order) of the condition's rows to
// functor for column paramName; nothing when there are fewer rows. Errors go
// to the caller. Table and column names are the program's own.
void ExtractPartnerContentFromDB(TSqliteConnection& db, const QString& tableName, const QString& paramName,
                                 const TContentCondition& condition, int index, TPartnerContentFunctor& functor);

} // namespace qm
