#pragma once
#include <QString>

namespace qm {

// The text of a file, read as lines and joined with CR LF, a CR LF after
// the last line too; empty when the file does not exist or cannot be read
// (logged). A byte-order mark at the start chooses the encoding (UTF-8,
// UTF-16 LE or BE); without one the bytes are Windows-1252. Lines end at CR
// LF, LF or CR.
QString TextFromFile(const QString& path);

} // namespace qm
