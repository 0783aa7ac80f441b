/*
 * Checks the shape of an invitation address and lowers the first letter of the receiver entry,
 * using no network lookup.
 */
#include "exchange/menu/EmailAddress.h"

namespace qm {

bool CheckAllowed(const QString& value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'+' ||
                        u == u'-' || u == u'.' || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

bool IsValidEmail(const QString& value)
{
    if (!value.contains(QLatin1Char('@')) || value.contains(QLatin1String("..")) ||
        value.contains(QLatin1String("@@")) || value.contains(QLatin1String(".@")))
        return false;
    if (value.startsWith(QLatin1Char('.')) || value.startsWith(QLatin1Char('@')))
        return false;
    const qsizetype at = value.indexOf(QLatin1Char('@'));
    const QString name = value.left(at);
    const QString server = value.mid(at + 1);
    if (name.isEmpty() || server.size() < 5)
        return false;
    const qsizetype dot = server.indexOf(QLatin1Char('.'));
    if (dot < 0 || server.size() - dot - 1 < 2)
        return false;
    return CheckAllowed(name) && CheckAllowed(server);
}

QString LowerFirstLetter(const QString& text)
{
    // Only A to Z is lowered. Any other first character, including an accented capital, is
    // returned unchanged.
    if (text.isEmpty() || text[0] < QLatin1Char('A') || text[0] > QLatin1Char('Z'))
        return text;
    QString result = text;
    result[0] = result[0].toLower();
    return result;
}

} // namespace qm
