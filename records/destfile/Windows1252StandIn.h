#pragma once
#include <QByteArray>
#include <QString>

namespace qm::Windows1252StandIn {

// Windows-1252 for the destination files until the program's one codec of
// that code page is in place; characters it cannot hold become '?'.
QByteArray Encode(const QString& text, QString* lost = nullptr);
QString Decode(const QByteArray& bytes);

} // namespace qm::Windows1252StandIn
