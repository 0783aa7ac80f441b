#pragma once
#include <QString>

class QWidget;

namespace qm::test {

// Renders a window (shown, events processed) at twice its size to
// <build>/screenshots/<name>.png; returns the file's path (empty on failure).
QString SaveScreenshot(QWidget* window, const QString& name);

} // namespace qm::test
