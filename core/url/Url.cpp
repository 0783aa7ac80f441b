#include "core/url/Url.h"

#include <QLocale>

namespace qm {

TUrl::TUrl()
{
    TUrl::Init(QString());
}

TUrl::TUrl(const QString& url)
{
    TUrl::Init(url);
}

void TUrl::Init(const QString& url)
{
    // One table for every name read (an archive's entries are thousands);
    // each object holds it shared.
    static const QHash<QString, TUrlType> kExtensions = {
        {QStringLiteral("png"), TUrlType::utImage},      {QStringLiteral("bmp"), TUrlType::utImage},
        {QStringLiteral("jpg"), TUrlType::utImage},      {QStringLiteral("jpeg"), TUrlType::utImage},
        {QStringLiteral("txt"), TUrlType::utText},       {QStringLiteral("pathmob"), TUrlType::utScript},
        {QStringLiteral("path"), TUrlType::utScript},    {QStringLiteral("qid"), TUrlType::utScript},
    };
    FExtensions = kExtensions;
    SetUrl(url);
}

bool TUrl::IsKeyHasValue(const QHash<QString, TUrlType>& dictionary, const QString& key, TUrlType value)
{
    const auto it = dictionary.constFind(key);
    return it != dictionary.cend() && *it == value;
}

void TUrl::SetUrl(const QString& url)
{
    FUrlOriginal = url;
    QString text = url.trimmed();

    // A blank text, or one no path can hold (NUL is the one character a path
    // cannot contain here), is nothing: no part of an earlier text stays.
    if (text.isEmpty() || text.contains(QChar(0))) {
        FName.clear();
        FDirectory.clear();
        FExtension.clear();
        FIsImage = FIsMessage = FIsScript = false;
        return;
    }

    text = QLocale().toLower(text);
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    FName = slash < 0 ? text : text.mid(slash + 1);
    if (slash < 0) {
        FDirectory.clear();
    } else {
        FDirectory = text.left(slash);
        while (FDirectory.endsWith(QLatin1Char('/')))
            FDirectory.chop(1);
        if (FDirectory.isEmpty())
            FDirectory = QStringLiteral("/"); // the root keeps its separator
    }
    const qsizetype dot = FName.lastIndexOf(QLatin1Char('.'));
    FExtension = dot < 0 ? QString() : FName.mid(dot + 1);

    FIsImage = IsKeyHasValue(FExtensions, FExtension, TUrlType::utImage);
    FIsMessage = !FIsImage && IsKeyHasValue(FExtensions, FExtension, TUrlType::utText);
    FIsScript = !FIsImage && !FIsMessage && IsKeyHasValue(FExtensions, FExtension, TUrlType::utScript);
}

} // namespace qm
