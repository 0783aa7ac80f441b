#pragma once
#include <QString>

namespace qm {

// Which identifier a destination signs in with. The script's service block
// keeps it as the word "default", "login", "email" or "tel"; the page
// scripts of the browser receive the same word.
enum TLoginType : int { ltDefault = 0, ltLogin = 1, ltEmail = 2, ltTel = 3 };

// The word of a login type.
QString LoginTypeText(TLoginType type);
// The login type a word stands for ("login", "email", "tel"); ltDefault for
// any other text, "default" included.
TLoginType LoginTypeFromText(const QString& text);

} // namespace qm
