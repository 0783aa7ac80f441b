/*
 * Accepts a text only as an http or https address, with the scheme matched in any case, and
 * returns it trimmed; any other text gives the empty text.
 */
#include "core/launch/WebAddress.h"

namespace qm {

QString BrowserAddress(const QString& url)
{
    const QString address = url.trimmed();
    qsizetype schemeLength = 0;
    if (address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        schemeLength = 7;
    else if (address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        schemeLength = 8;
    if (schemeLength == 0 || address.size() == schemeLength)
        return QString();
    for (const QChar c : address) {
        // The category test also catches control characters above 0x7f, such as 0x85.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return QString();
    }
    return address;
}

} // namespace qm
