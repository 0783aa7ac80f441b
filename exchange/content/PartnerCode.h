#pragma once
#include <QString>

namespace qm {

// The partner code a file name stands for: the name without folder and
// extension when it is three letters (of any alphabet) followed by three
// digits, in its own letter case; otherwise the empty text. "ABC123.qma"
// gives "ABC123"; "AB1234.qma", "abcd12.qma" and "abc12.qma" give "".
QString GetPartnerCodeFromFileName(const QString& fileName);

} // namespace qm
