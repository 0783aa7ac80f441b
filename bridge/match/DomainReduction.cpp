#include "bridge/match/DomainReduction.h"

#include "core/text/TextHelpers.h"

namespace qm {

QString TrimDomenUrl(const QString& url)
{
    for (const char* entry : DomenFirstLevel) {
        const QLatin1String ending(entry);
        if (!url.endsWith(ending, Qt::CaseSensitive))
            continue;
        QString label = url.left(url.size() - ending.size());
        // Only the last dot-separated label stays.
        const qsizetype dot = label.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            label = label.mid(dot + 1);
        return label + ending;
    }
    return url;
}

QString SiteOfAddress(const QString& address) { return TrimDomenUrl(TrimUrl(address)); }

} // namespace qm
