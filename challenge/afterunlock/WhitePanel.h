#pragma once
#include <QString>

class QWidget;

namespace qm {

// A plain white area of the after-unlock windows (the panel behind the
// picture, the strip above the bottom bar).
QWidget* NewWhitePanel(QWidget* parent, const QString& objectName);

} // namespace qm
