/*
 * Chooses lock-screen content by rotating through suppliers, each a TPartnerCode over
 * SPLASHIMAGES, in the order "user", "season", "DEF", then the partner codes. TOptionCodeIndexes
 * records, as 1-based entry numbers, which supplier gave the last start picture and the last
 * thank-you picture, while each TPartnerCode keeps its own next picture and message positions. All
 * of these advance as content is asked for and are written back by SaveCurrentSettingsToDB. The
 * message and the name are chosen from the two entry numbers, so they must be asked for after the
 * pictures. LoadAndRotateSplashImages runs one rotation and fills missing pictures with the
 * default one.
 */
#include "exchange/content/PartnerRotation.h"
#include "core/LogFile.h"
#include "core/db/SqliteConnection.h"
#include "core/db/SqliteStatement.h"
#include "exchange/content/PartnerContentReaders.h"

namespace qm {
namespace {

const QString SplashTable = QStringLiteral("SPLASHIMAGES");

// Case-insensitive comparison against a fixed supplier name.
bool IsCode(const QString& code, const char* fixed) { return code.compare(QLatin1String(fixed), Qt::CaseInsensitive) == 0; }

} // namespace

// ---------------------------------------------------------------- option indexes

TOptionCodeIndexes::TOptionCodeIndexes(TSqliteConnection& db) : FDb(db) { LoadFromDB(); }

// Reads the first OPTIONS row; with no row, both positions start over at 0.
void TOptionCodeIndexes::LoadFromDB()
{
    auto st = FDb.Prepare(QStringLiteral("SELECT CODE_IMG1_INDEX, CODE_IMG2_INDEX FROM OPTIONS LIMIT 1"));
    if (st.Next()) {
        CodeIndexOfFirstImage = int(st.Int(0));
        CodeIndexOfThankyouImage = int(st.Int(1));
    } else {
        CodeIndexOfFirstImage = CodeIndexOfThankyouImage = 0;
    }
}

void TOptionCodeIndexes::SaveCurrentSettingsToDB()
{
    FDb.Exec(QStringLiteral("UPDATE OPTIONS SET CODE_IMG1_INDEX = :I1, CODE_IMG2_INDEX = :I2"),
             {{QStringLiteral("I1"), CodeIndexOfFirstImage}, {QStringLiteral("I2"), CodeIndexOfThankyouImage}});
}

// ---------------------------------------------------------------- one supplier

TPartnerCode::TPartnerCode(TSqliteConnection& db, const QString& code) : FDb(db), FCode(code) { LoadFromDB(); }

// "user", "season" and "DEF", in any case, are fixed suppliers: they give start pictures only,
// never thank-you pictures or messages.
bool TPartnerCode::IsFixed() const { return IsCode(FCode, "user") || IsCode(FCode, "season") || IsCode(FCode, "DEF"); }

// Selects the picture rows: "user" and "DEF" have their own conditions, and any other code,
// "season" included, uses that code's live pictures.
static TContentCondition PicturesOf(const QString& code)
{
    if (IsCode(code, "user"))
        return UserPictures();
    if (IsCode(code, "DEF"))
        return DefaultPictures();
    return LivePicturesOf(code);
}

// Counts the pictures, and for partners also the messages, then loads the stored positions from
// the code's first PARTNERS row by ROWID. Fixed suppliers keep the thank-you and message positions
// at 0, and a code without a row starts all positions at 0.
void TPartnerCode::LoadFromDB()
{
    FCountImages = GetRecordsCountFromDB(FDb, SplashTable, PicturesOf(FCode));
    FCountMessages = 0;
    FIndexIMG1 = FIndexIMG2 = FIndexMSG = 0;
    auto st = FDb.Prepare(QStringLiteral("SELECT IMG1_INDEX, IMG2_INDEX, MSG_INDEX FROM PARTNERS "
                                         "WHERE UPPER(CODE) = UPPER(:CODE) ORDER BY ROWID LIMIT 1"));
    st.BindText(QStringLiteral("CODE"), FCode);
    const bool hasRow = st.Next();
    if (hasRow)
        FIndexIMG1 = int(st.Int(0));
    if (!IsFixed()) {
        FCountMessages = GetRecordsCountFromDB(FDb, SplashTable, LiveMessagesOf(FCode));
        if (hasRow) {
            FIndexIMG2 = int(st.Int(1));
            FIndexMSG = int(st.Int(2));
        }
    }
}

QImage TPartnerCode::GetImageByIndex(int index)
{
    TPartnerContentFunctor functor(TPartnerContentFunctorType::pcftBitmap);
    ExtractPartnerContentFromDB(FDb, SplashTable, QStringLiteral("IMG"), PicturesOf(FCode), index, functor);
    return functor.TakeBitmap();
}

// Wraps an out-of-range position to 0, returns the picture there and advances the position. For
// example, with 3 pictures and FIndexIMG1 = 3, picture 0 is returned and the position becomes 1.
// With no pictures the result is a null image.
QImage TPartnerCode::GetFirstImage()
{
    if (FCountImages <= 0)
        return {};
    if (FIndexIMG1 < 0 || FIndexIMG1 >= FCountImages)
        FIndexIMG1 = 0;
    return GetImageByIndex(FIndexIMG1++);
}

bool TPartnerCode::IsBitmapLandscape(const QImage& bmp)
{
    // Square and portrait pictures count as not landscape.
    return !bmp.isNull() && bmp.width() > 0 && bmp.height() > 0 && bmp.width() > bmp.height();
}

// Tries at most FCountImages positions, wrapping and advancing as GetFirstImage does, and returns
// the first landscape picture. The position is left just after the last picture tried, so the next
// call resumes there; a full pass with no landscape picture gives a null image.
QImage TPartnerCode::GetThankyouImage()
{
    if (IsFixed() || FCountImages <= 0)
        return {};
    for (int attempt = 0; attempt < FCountImages; ++attempt) {
        if (FIndexIMG2 < 0 || FIndexIMG2 >= FCountImages)
            FIndexIMG2 = 0;
        QImage picture = GetImageByIndex(FIndexIMG2++);
        if (IsBitmapLandscape(picture))
            return picture;
    }
    return {};
}

QString TPartnerCode::GetTextMessage()
{
    if (IsFixed() || FCountMessages <= 0)
        return {};
    // Wraps to the first message once the position passes the count; the position advances on
    // every call.
    if (FIndexMSG < 0 || FIndexMSG >= FCountMessages)
        FIndexMSG = 0;
    TPartnerContentFunctor functor(TPartnerContentFunctorType::pcftText);
    ExtractPartnerContentFromDB(FDb, SplashTable, QStringLiteral("MESSAGE"), LiveMessagesOf(FCode), FIndexMSG++, functor);
    return functor.Text();
}

// Returns the TXT stored for the code (set from the partner archive after download), or an empty
// string when the code has no row.
QString TPartnerCode::GetName()
{
    auto st = FDb.Prepare(
        QStringLiteral("SELECT TXT FROM PARTNERS WHERE UPPER(CODE) = UPPER(:CODE) ORDER BY ROWID LIMIT 1"));
    st.BindText(QStringLiteral("CODE"), FCode);
    return st.Next() ? st.Text(0) : QString();
}

void TPartnerCode::SaveCurrentSettingsToDB()
{
    // Updates every row whose code matches regardless of case.
    FDb.Exec(QStringLiteral("UPDATE PARTNERS SET IMG1_INDEX = :I1, IMG2_INDEX = :I2, MSG_INDEX = :M "
                            "WHERE UPPER(CODE) = UPPER(:CODE)"),
             {{QStringLiteral("I1"), FIndexIMG1},
              {QStringLiteral("I2"), FIndexIMG2},
              {QStringLiteral("M"), FIndexMSG},
              {QStringLiteral("CODE"), FCode}});
}

// ---------------------------------------------------------------- rotation

TPartnerRotation::TPartnerRotation(TSqliteConnection& db, const QString& partnerCode)
    : FOptionCodeIndex(std::make_unique<TOptionCodeIndexes>(db))
{
    // Entries 0 to 2 are always the fixed suppliers, so stored entry numbers 1 to 3 stand for them
    // and 4 and above stand for partners.
    for (const char* fixed : {"user", "season", "DEF"})
        FPartnerCodes.push_back(std::make_unique<TPartnerCode>(db, QLatin1String(fixed)));
    // An empty partnerCode selects all KIND 0 partners in ROWID order; otherwise only the rows
    // matching the given code in any case are used, whatever their KIND.
    auto st = partnerCode.isEmpty()
                  ? db.Prepare(QStringLiteral("SELECT CODE FROM PARTNERS WHERE KIND = 0 ORDER BY ROWID"))
                  : db.Prepare(QStringLiteral("SELECT CODE FROM PARTNERS WHERE UPPER(CODE) = UPPER(:CODE) ORDER BY ROWID"));
    if (!partnerCode.isEmpty())
        st.BindText(QStringLiteral("CODE"), partnerCode);
    // Codes are gathered first, and the TPartnerCode constructors run their own queries only after
    // this statement has been stepped to its end.
    QStringList codes;
    while (st.Next())
        codes << st.Text(0);
    for (const QString& code : codes)
        FPartnerCodes.push_back(std::make_unique<TPartnerCode>(db, code));
}

TPartnerRotation::~TPartnerRotation() = default;

// The stored number doubles as the next index to ask, because index + 1 is stored after a hit. For
// example, stored 2 asks "DEF" (index 2) first and becomes 3 if it gives a picture. Wrapping
// covers at most n entries, and when none gives a picture the number resets to 0.
QImage TPartnerRotation::GetFirstImage()
{
    const int n = int(FPartnerCodes.size());
    int p = FOptionCodeIndex->CodeIndexOfFirstImage;
    for (int attempt = 0; attempt < n; ++attempt) {
        if (p < 0 || p >= n)
            p = 0;
        QImage picture = FPartnerCodes[size_t(p)]->GetFirstImage();
        ++p;
        if (!picture.isNull()) {
            FOptionCodeIndex->CodeIndexOfFirstImage = p;
            return picture;
        }
    }
    FOptionCodeIndex->CodeIndexOfFirstImage = 0;
    return {};
}

QImage TPartnerRotation::GetThankyouImage()
{
    const int n = int(FPartnerCodes.size());
    const int first = FOptionCodeIndex->CodeIndexOfFirstImage;
    // A start entry number of 3 or more ("DEF" or a partner) names the thank-you supplier
    // outright: that same entry is asked, with no rotation and no fallback.
    if (first >= 3 && first <= n)
        return FPartnerCodes[size_t(first - 1)]->GetThankyouImage();
    // Otherwise the thank-you picture rotates over CodeIndexOfThankyouImage exactly as
    // GetFirstImage does over its own number.
    int p = FOptionCodeIndex->CodeIndexOfThankyouImage;
    for (int attempt = 0; attempt < n; ++attempt) {
        if (p < 0 || p >= n)
            p = 0;
        QImage picture = FPartnerCodes[size_t(p)]->GetThankyouImage();
        ++p;
        if (!picture.isNull()) {
            FOptionCodeIndex->CodeIndexOfThankyouImage = p;
            return picture;
        }
    }
    FOptionCodeIndex->CodeIndexOfThankyouImage = 0;
    return {};
}

// The message comes from the start picture's supplier when its number is 3 or more, otherwise from
// the thank-you supplier's. For example, first = 5 asks index 4, the second partner. When neither
// qualifies the result is empty; an empty message from a chosen supplier becomes a single space.
QString TPartnerRotation::GetTextMessage()
{
    const int n = int(FPartnerCodes.size());
    const int first = FOptionCodeIndex->CodeIndexOfFirstImage;
    const int second = FOptionCodeIndex->CodeIndexOfThankyouImage;
    int entry = -1;
    if (first >= 3)
        entry = first - 1;
    else if (second >= 3)
        entry = second - 1;
    if (entry < 0 || entry >= n)
        return {};
    const QString message = FPartnerCodes[size_t(entry)]->GetTextMessage();
    return message.isEmpty() ? QStringLiteral(" ") : message;
}

// A name is given only when the start picture came from entry 1 or 2 (or nothing) and the
// thank-you supplier is entry 3 or more and in range. For example, first = 1 and second = 4 give
// the name of the first partner, at index 3.
QString TPartnerRotation::GetName()
{
    const int first = FOptionCodeIndex->CodeIndexOfFirstImage;
    const int second = FOptionCodeIndex->CodeIndexOfThankyouImage;
    if (first >= 3 || second < 3 || second > int(FPartnerCodes.size()))
        return {};
    return FPartnerCodes[size_t(second - 1)]->GetName();
}

// Writes the OPTIONS positions, then every supplier's positions, fixed suppliers included.
void TPartnerRotation::SaveCurrentSettingsToDB()
{
    FOptionCodeIndex->SaveCurrentSettingsToDB();
    for (const auto& code : FPartnerCodes)
        code->SaveCurrentSettingsToDB();
}

// The presence flags are taken before any default is filled in, so they distinguish real pictures
// from the default one.
TSplashContent WithDefaultPictures(TSplashContent c)
{
    c.SplashPresent1 = !c.SplashImage1.isNull();
    c.SplashPresent2 = !c.SplashImage2.isNull();
    // The default picture stands in for a missing one. The start picture is
    // shown at once; a missing thank-you picture is only shown after unlock
    // and is decoded then (TSplashContent::ThankyouPicture), unless the file
    // is decoded already for the start picture.
    if (!c.SplashPresent1) {
        c.SplashImage1 = DefaultSplashPicture();
        if (!c.SplashPresent2)
            c.SplashImage2 = c.SplashImage1;
    }
    return c;
}

// With delivered, the content receives its defaults and is handed over before the positions are
// saved, and handed prevents a second delivery. If an exception comes first, it is logged and the
// partial content receives defaults and is delivered exactly once below.
TSplashContent LoadAndRotateSplashImages(TSqliteConnection& db, const QString& partnerCode,
                                         const std::function<void(const TSplashContent&)>& delivered)
{
    TSplashContent c;
    bool handed = false;
    try {
        TPartnerRotation rotation(db, partnerCode);
        c.SplashImage1 = rotation.GetFirstImage();
        c.SplashImage2 = rotation.GetThankyouImage();
        c.SplashText = rotation.GetTextMessage();
        c.PartnerNameText = rotation.GetName();
        if (delivered) {
            c = WithDefaultPictures(std::move(c));
            handed = true;
            delivered(c);
        }
        // Saving comes after delivery; an exception here is logged, and the content already
        // delivered is returned unchanged.
        rotation.SaveCurrentSettingsToDB();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("LoadAndRotateSplashImages ERROR:") + QString::fromUtf8(e.what()));
    }
    if (handed)
        return c;
    c = WithDefaultPictures(std::move(c));
    if (delivered)
        delivered(c);
    return c;
}

} // namespace qm
