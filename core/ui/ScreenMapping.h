#pragma once
#include <QPoint>
#include <QRect>

class QWidget;

namespace qm {

// Where a control stands on the screen, also when it lives on a page that a
// graphics view draws scaled (the windows' pages, see TScaledArea). Qt's own
// mapToGlobal misplaces such a control whenever the page is drawn at another
// scale than 1: it scales the view's offset in its window with the page (a
// page drawn at 0.8 under the tall top bar comes out 30 px too high). Pop-ups,
// menus and bubbles placed at a control take their place from here.

// A point of the control (in its own coordinates) on the screen. A control
// whose page no view draws is mapped as Qt maps it.
QPoint MapToScreen(const QWidget* control, const QPoint& point);
// A part of the control (in its own coordinates) on the screen: the smallest
// rectangle that covers it where the page is drawn. Empty when no view draws
// the control's page.
QRect MapToScreen(const QWidget* control, const QRect& part);

} // namespace qm
