/*
 * Reads partner-content names and server addresses. The constructors defer TUrl's own setup; Init
 * installs the species table and then hands the address to TUrl::Init. SetUrl lets the base read
 * the address, then derives the code, type, kind and temp date from the base's name and directory.
 * It narrows the base's image and message flags using the species table. Expiry is judged by a
 * clock that tests can replace.
 */
#include "exchange/content/PartnerContentUrl.h"

#include <QStringList>

namespace qm {
namespace {

std::function<QDateTime()>& Clock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime Now() { return Clock() ? Clock()() : QDateTime::currentDateTime(); }

// The code is lower-cased first: "ABC123" gives root + "QMPartners/abc/123/" + name, and "Season"
// gives the seasons folder.
QString PartnerAddress(const QString& code, const QString& name, const QString& root)
{
    const QString c = code.toLower();
    if (c == QLatin1String("season"))
        return root + QStringLiteral("QMPartners/seasons/") + name;
    if (c.size() == 6)
        return root + QStringLiteral("QMPartners/") + c.left(3) + QLatin1Char('/') + c.mid(3) + QLatin1Char('/') + name;
    // Codes of any other length, such as "abc12", give the bare name with no root.
    return name;
}

// mmddyy as a date of the years 2000-2099; null unless six digits form a real date.
QDate DateOf(const QString& text)
{
    if (text.size() != 6)
        return {};
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    // For example, "123125" gives 2025-12-31, while "023025" (February 30) is invalid and yields a
    // null date.
    const QDate date(2000 + text.mid(4, 2).toInt(), text.left(2).toInt(), text.mid(2, 2).toInt());
    return date.isValid() ? date : QDate();
}

} // namespace

// Init is called by name; inside a constructor the call would reach this class's Init anyway.
TPartnerContentUrl::TPartnerContentUrl() : TUrl(Deferred{})
{
    TPartnerContentUrl::Init(QString());
}

TPartnerContentUrl::TPartnerContentUrl(const QString& url) : TUrl(Deferred{})
{
    TPartnerContentUrl::Init(url);
}

TPartnerContentUrl::TPartnerContentUrl(const QString& code, const QString& name, const QString& root)
    : TUrl(Deferred{})
{
    TPartnerContentUrl::Init(PartnerAddress(code, name, root));
}

void TPartnerContentUrl::SetClock(std::function<QDateTime()> clock) { Clock() = std::move(clock); }

void TPartnerContentUrl::Init(const QString& url)
{
    static const QHash<QString, TUrlType> kSpecies = {
        {QStringLiteral("qmi"), TUrlType::utImage}, {QStringLiteral("full"), TUrlType::utImage},
        {QStringLiteral("logo"), TUrlType::utImage}, {QStringLiteral("qmm"), TUrlType::utText},
        {QStringLiteral("text"), TUrlType::utText},  {QStringLiteral("temp"), TUrlType::utAny},
    };
    FSpecies = kSpecies; // one table for every name, held shared
    TUrl::Init(url);
}

bool TPartnerContentUrl::IsSpeciesBelong(const QString& type, const QString& kind, TUrlType urlType) const
{
    // Each part may belong to the class or to utAny: "qmi" with "temp" fits utImage, but "qmm"
    // with "full" fits neither utImage nor utText.
    if (urlType == TUrlType::utImage || urlType == TUrlType::utText) {
        const auto fits = [&](const QString& part) {
            return IsKeyHasValue(FSpecies, part, urlType) || IsKeyHasValue(FSpecies, part, TUrlType::utAny);
        };
        return fits(type) && fits(kind);
    }
    // Any other class needs both parts mapped to exactly that class.
    return IsKeyHasValue(FSpecies, type, urlType) && IsKeyHasValue(FSpecies, kind, urlType);
}

void TPartnerContentUrl::SetUrl(const QString& url)
{
    TUrl::SetUrl(url);
    // Every derived field is cleared before the early return, so an empty name keeps nothing from
    // an earlier address.
    FCode.clear();
    FType.clear();
    FKind.clear();
    FExtraData.clear();
    FDate = QDate();
    FIsValidName = FIsExpired = FIsPermanent = false;
    if (FName.isEmpty())
        return; // an empty text, or one no path can hold

    // The partner code from the folders above the file.
    QStringList folders = FDirectory.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A last folder of "seasons" or "season" gives the code "season", whatever lies above it.
    if (!folders.isEmpty() && (folders.last() == QLatin1String("seasons") || folders.last() == QLatin1String("season"))) {
        FCode = QStringLiteral("season");
    } else if (folders.size() >= 2) {
        // For example, ".../abc/123/qmifull.png" joins the last two folders into "abc123".
        const QString joined = folders.at(folders.size() - 2) + folders.last();
        if (joined.size() == 6)
            FCode = joined;
    }

    FType = FName.left(3).size() == 3 ? FName.left(3) : QString();
    // In "qmitemp123125.png", the type is "qmi", the kind is "temp", and characters 8-13 give
    // "123125".
    FKind = FName.size() >= 7 ? FName.mid(3, 4) : QString();
    if (FKind == QLatin1String("temp") && FName.size() >= 13) {
        FExtraData = FName.mid(7, 6);
        FDate = DateOf(FExtraData);
    }

    // The base's flags can only be narrowed here, never raised.
    FIsImage = FIsImage && IsSpeciesBelong(FType, FKind, TUrlType::utImage);
    FIsMessage = FIsMessage && IsSpeciesBelong(FType, FKind, TUrlType::utText);
    // A temp item without a real date loses its image and message flags; a script flag is left as
    // it was.
    if (FKind == QLatin1String("temp") && !FDate.isValid())
        FIsImage = FIsMessage = false;

    FIsValidName = FIsImage || FIsMessage || FIsScript;
    // A "temp" item without a date counts as long expired.
    FIsExpired = FKind == QLatin1String("temp")
        && (!FDate.isValid() || QDateTime(FDate, QTime(0, 0)) <= Now().addDays(-1));
    // Permanence depends on the kind alone, whether or not the name is valid.
    FIsPermanent = FKind == QLatin1String("logo") || FKind == QLatin1String("text");
}

} // namespace qm
