/*
 * IsAdmin has a fixed answer; DeleteArrayItem checks the index before removing.
 */
#include "core/text/UnitUtils.h"

namespace qm {

bool IsAdmin()
{
    return false;
}

void DeleteArrayItem(QStringList& items, int index)
{
    if (index >= 0 && index < items.size())
        items.removeAt(index);
}

} // namespace qm
