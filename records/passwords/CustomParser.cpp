/*
 * Parse clears fields and text, keeps the new text, and recognises nothing.
 */
#include "records/passwords/CustomParser.h"

namespace qm {

bool TCustomParser::Parse(const QString& value)
{
    Clear(true);
    FValue = value;
    return false;
}

} // namespace qm
