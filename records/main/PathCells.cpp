/*
 * Joins a name and an ID into one cell text and splits it at the first separator. "Mail##**##12"
 * gives "Mail" and 12; a text with no separator gives the whole text and -1.
 */
#include "records/main/PathCells.h"

namespace qm::PathCells {

QString Make(const QString& name, int id) { return name + Separator + QString::number(id); }

QString NameOf(const QString& cell)
{
    const qsizetype at = cell.indexOf(Separator);
    return at < 0 ? cell : cell.left(at);
}

int IdOf(const QString& cell)
{
    const qsizetype at = cell.indexOf(Separator);
    if (at < 0)
        return -1;
    bool ok = false;
    const int id = QStringView(cell).mid(at + Separator.size()).toInt(&ok);
    return ok ? id : -1;
}

} // namespace qm::PathCells
