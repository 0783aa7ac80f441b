#include "exchange/content/LatinFolding.h"

namespace qm {

// Maps each UTF-16 unit of 256 or more to a Latin letter, on a copy.
QString StringAnyLocalToLatin(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t code = c.unicode();
        if (code < 256)
            continue;
        // For example, code 1040 gives 1040 % 52 = 0, which becomes 'A'.
        const int n = code % 52;
        c = QChar(char16_t(n < 26 ? u'A' + n : u'a' + (n - 26)));
    }
    return out;
}

} // namespace qm
