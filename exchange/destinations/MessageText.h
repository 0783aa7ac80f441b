#pragma once
#include <QByteArray>
#include <QString>

namespace qm {

// The text of a message file's bytes: read as lines (ended by CR LF, LF or
// CR) and joined with CR LF, a CR LF after the last line too. A byte-order
// mark chooses UTF-8, UTF-16 LE or BE; without one the bytes are
// Windows-1252.
QString MessageText(const QByteArray& bytes);

} // namespace qm
