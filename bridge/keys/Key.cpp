/*
 * Recognises the command words a keystroke script may use in place of a key.
 */
#include "bridge/keys/Key.h"

namespace qm {

bool TKey::IsCommandName(const QString& name)
{
    // The comparison is exact and case-sensitive: "delay" is not a command.
    static const QString names[] = {QStringLiteral("DELAY"),      QStringLiteral("RUNWEBURL"),
                                    QStringLiteral("ACTIVATEWND"), QStringLiteral("RUNPROGRAM"),
                                    QStringLiteral("ROBOLOGIN"),   QStringLiteral("RUNBRIGHTWIRE")};
    for (const QString& n : names)
        if (name == n)
            return true;
    return false;
}

} // namespace qm
