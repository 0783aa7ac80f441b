/*
 * Accepts a base name only when it is exactly three letters followed by three ASCII digits.
 */
#include "exchange/content/PartnerCode.h"

#include <QFileInfo>

namespace qm {

QString GetPartnerCodeFromFileName(const QString& fileName)
{
    // Only the last extension is dropped: "ABC123.x.qma" leaves "ABC123.x", which fails the size
    // check.
    const QString base = QFileInfo(fileName).completeBaseName();
    if (base.size() != 6)
        return {};
    for (int i = 0; i < 3; ++i)
        if (!base.at(i).isLetter())
            return {};
    for (int i = 3; i < 6; ++i)
        if (base.at(i) < QLatin1Char('0') || base.at(i) > QLatin1Char('9'))
            return {};
    return base;
}

} // namespace qm
