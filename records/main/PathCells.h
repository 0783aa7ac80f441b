#pragma once
#include <QString>

namespace qm::PathCells {

// A row of the destination list holds one text: the destination's name,
// the separator and the destination's ID. A row without the separator is an
// empty position.
inline const QString Separator = QStringLiteral("##**##");
// The text of the first free position among positions 1 to 9.
inline const QString SpaceAvailable = QStringLiteral("- Space Available -");

QString Make(const QString& name, int id);
// The name shown: the part before the separator, the whole text without one.
QString NameOf(const QString& cell);
// The destination's ID, or -1 for an empty position (or a text after the
// separator that is no number).
int IdOf(const QString& cell);

} // namespace qm::PathCells
