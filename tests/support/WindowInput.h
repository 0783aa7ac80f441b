#pragma once
#include <QPoint>
#include <Qt>

class QWidget;

namespace qm::test {

// Input handed to a window through the window system, as a user's click or
// key comes (Qt Test's window events), so that Qt decides, as it does for a
// user, whether a modal window blocks it.

// Presses and releases the left button at `at` (the window's middle when
// not given) and tells whether the press reached the window: false when a
// modal window blocks it.
bool ClickReaches(QWidget* window, QPoint at = QPoint(-1, -1));
// Presses and releases a key on the window; true when the press reached it
// (a shortcut of the window counts).
bool KeyReaches(QWidget* window, Qt::Key key);

} // namespace qm::test
