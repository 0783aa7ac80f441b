#pragma once
#include <QString>

namespace qm {

// The text with every character of code 256 or more (each UTF-16 code unit)
// replaced by one Latin letter: with n the code modulo 52, A + n for n below
// 26, else a + (n - 26). Characters below 256 stay; the length stays. The
// result never holds a path separator where the text held none.
QString StringAnyLocalToLatin(const QString& text);

} // namespace qm
