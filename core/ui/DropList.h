#pragma once
#include <QStringList>

class QListWidget;
class QWidget;

namespace qm {

// A drop-down list in the program's look (white, outlined and rounded; the
// hovered item light, the chosen one in the accent colour), made hidden, as
// high as its items; the caller sets its width and places it.
QListWidget* NewDropList(QWidget* page, const QString& name, const QStringList& items, qreal fontSize, int itemHeight);

} // namespace qm
