/*
 * Converts login types to and from the words a script's service block stores; any type other than
 * the three named ones writes "default", and any unknown word reads as ltDefault.
 */
#include "core/script/LoginType.h"

namespace qm {

QString LoginTypeText(TLoginType type)
{
    switch (type) {
    case ltLogin: return QStringLiteral("login");
    case ltEmail: return QStringLiteral("email");
    case ltTel: return QStringLiteral("tel");
    default: return QStringLiteral("default");
    }
}

TLoginType LoginTypeFromText(const QString& text)
{
    // The comparison is case-sensitive, so "Email" or "TEL" reads as ltDefault.
    if (text == QLatin1String("login"))
        return ltLogin;
    if (text == QLatin1String("email"))
        return ltEmail;
    if (text == QLatin1String("tel"))
        return ltTel;
    return ltDefault;
}

} // namespace qm
