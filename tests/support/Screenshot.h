#pragma once
#include <QColor>
#include <QString>

class QWidget;

namespace qm::test {

// Renders a window (shown, events processed) at twice its size to
// <build>/screenshots/<name>.png over the given background; returns the file's path (empty on failure).
QString SaveScreenshot(QWidget* window, const QString& name, const QColor& background = Qt::white);

} // namespace qm::test
