#pragma once
#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace qm {

// A centred text in the design font (pixel size of the 360 x 527 design) and
// the given colour over a transparent background.
QLabel* NewDesignLabel(QWidget* parent, const QString& text, qreal size, bool bold, const QColor& color);

} // namespace qm
