/*
 * Thin wrappers over QString that turn its 0-based, -1-for-none positions into 1-based, 0-for-none
 * ones, and give empty search texts and counts of 0 or less fixed results instead of passing them
 * on to Qt. StrSearchEx only forwards to StrSearch.
 */
#include "core/text/TextHelpers.h"

#include <QLocale>

namespace qm {

QString StrLeft(const QString& s, int count)
{
    if (count <= 0)
        return QString();
    return s.left(count);
}

QString StrRight(const QString& s, int count)
{
    if (count <= 0)
        return QString();
    return s.right(count);
}

QString StrAfter(const QString& subStr, const QString& s)
{
    if (subStr.isEmpty())
        return QString();
    const qsizetype at = s.indexOf(subStr);
    return at < 0 ? QString() : s.mid(at + subStr.size());
}

QString StrBefore(const QString& subStr, const QString& s)
{
    if (subStr.isEmpty())
        return s;
    const qsizetype at = s.indexOf(subStr);
    return at < 0 ? s : s.left(at);
}

int StrSearch(const QString& subStr, const QString& s, int index)
{
    if (subStr.isEmpty())
        return 0;
    // Indexes below 1 search from the start. Index may equal the length, which searches the last
    // character only; beyond it nothing is found.
    if (index < 1)
        index = 1;
    if (index > s.size())
        return 0;
    // Index 1 is Qt's offset 0: "b" in "abc" from 1 is found at offset 1 and returned as 2.
    const qsizetype at = s.indexOf(subStr, index - 1);
    return at < 0 ? 0 : int(at + 1);
}

int StrSearchEx(const QString& s, const QString& subStr, int index)
{
    return StrSearch(subStr, s, index);
}

void StrReplace(QString& s, const QString& search, const QString& replace, TReplaceFlags flags)
{
    if (search.isEmpty())
        return;
    const Qt::CaseSensitivity cs = flags.testFlag(rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (flags.testFlag(rfReplaceAll)) {
        s.replace(search, replace, cs);
        return;
    }
    // Without rfReplaceAll only the first match under the chosen case rule is replaced, over
    // exactly the length of Search.
    const qsizetype at = s.indexOf(search, 0, cs);
    if (at >= 0)
        s.replace(at, search.size(), replace);
}

QString TrimSpace(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    return out;
}

QString TrimSpecialSymbols(const QString& text, const QString& symb)
{
    // Every occurrence is replaced: a name that kept a "/" or ":" would turn
    // into a path of other folders when used as a file name.
    static const QString kSpecial = QStringLiteral("\\/?*|:<>,\"");
    // An empty Symb deletes the characters; a longer one lengthens the text.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (kSpecial.contains(c))
            out += symb;
        else
            out += c;
    }
    return out;
}

QString TrimUrl(const QString& url)
{
    static const char* const kPrefixes[] = {"http://", "https://", "www.", "www2.", "ww1.",
                                            "ww2.",    "t.",       "m.",   "mobi.", "my."};
    QString text = url.trimmed().toLower();
    for (const char* prefix : kPrefixes) {
        const QLatin1String p(prefix);
        if (text.startsWith(p))
            text.remove(0, p.size());
    }
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    return slash < 0 ? text : text.left(slash);
}

int CompareLowerStr(const QString& left, const QString& right)
{
    const QLocale locale;
    // Both texts use the default locale; the comparison after lower-casing is by code unit, not by
    // locale collation.
    return QString::compare(locale.toLower(left), locale.toLower(right), Qt::CaseSensitive);
}

bool isNumber(QChar c)
{
    // Only ASCII digits count; other Unicode digits give false.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace qm
