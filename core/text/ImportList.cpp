/*
 * The one shared list lives in a function-local static, created on first use.
 */
#include "core/text/ImportList.h"

namespace qm {

QStringList& ImportList()
{
    static QStringList list;
    return list;
}

} // namespace qm
