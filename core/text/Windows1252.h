#pragma once
#include <QByteArray>
#include <QString>

namespace qm {

// The one code page of the program's exchange texts (single-destination
// files, text exports, received texts without a byte-order mark): Windows-1252.
namespace Windows1252 {

// The text in Windows-1252. Each character the code page cannot hold is
// written as '?'; when lost is given, every such character is appended to
// it (a character outside the basic plane counts once), so callers can tell
// the user what did not survive.
QByteArray Encode(QStringView text, QString* lost = nullptr);

// Every byte has a character: the five bytes the code page leaves unused
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same
// number, which Encode turns back into those bytes.
QString Decode(const QByteArray& bytes);

// The character of one byte, as Decode gives it.
char16_t Character(unsigned char byte);

} // namespace Windows1252
} // namespace qm
