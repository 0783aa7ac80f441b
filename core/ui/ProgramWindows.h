#pragma once
#include <QList>
#include <QPointer>

#include <QWidget>

namespace qm {

// The program's own windows: the top-level widgets that stand on the screen
// as windows. A window's scaled page has no parent either (it lives in the
// window's graphics scene), so Qt counts it among the top-level widgets; it
// is part of its window and never one of these. Menus, tooltips and the
// like are no windows of the program either.
bool IsProgramWindow(const QWidget* widget);
QList<QWidget*> ProgramWindows();

// Minimises every visible window of the program (as when another program,
// such as the browser, is to come to the front). Pages inside the windows
// are left alone: they come back with their windows. Returns the windows it
// minimised (or will minimise once the window system shows them: a window
// not shown yet is minimised at its first exposure within
// PendingMinimiseMs, never later).
QList<QPointer<QWidget>> MinimizeProgramWindows();
inline constexpr int PendingMinimiseMs = 1500;

// Shows again those of the windows that are still minimised (as when the
// other program could not be started after all).
void RestoreProgramWindows(const QList<QPointer<QWidget>>& windows);

} // namespace qm
