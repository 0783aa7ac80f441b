// The main window's input: presses, drags and keys on the list, and the
// swipes between groups, from a drag across the list (mouse or touch
// screen), a touchpad's horizontal scrolling or its swipe gesture. The
// rules are TPressTracker's and TSwipeTracker's; here events are forwarded.
#include "records/main/PopupList.h"
#include "records/main/PositionDialog.h"
#include "records/main/RecordsForm.h"
#include "records/main/StartHint.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

namespace qm {

void TRecordsForm::FormGesture(TSwipeStep step)
{
    switch (step) {
    case ssLeft: SwipeLeft(); break;
    case ssRight: SwipeRight(); break;
    case ssNone: break;
    }
}

bool TRecordsForm::SwipesAllowed() const
{
    // not through the overlays that cover the list
    const auto up = [](const QWidget* w) { return w && w->isVisible(); };
    return !up(FPosLayout) && !up(FPosCB) && !up(FGroupCB) && !up(FHint);
}

void TRecordsForm::WatchWindowGestures()
{
    // Wheel and native gesture events reach the window first, wherever the
    // pointer is; the list itself sits in the scaled view, which passes
    // neither on as they came.
    QWindow* window = windowHandle();
    if (!window || window == FGestureWindow)
        return;
    if (FGestureWindow)
        FGestureWindow->removeEventFilter(this);
    FGestureWindow = window;
    window->installEventFilter(this);
}

bool TRecordsForm::WindowGestureEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(e);
        bool swallow = false;
        const TSwipeStep step = FSwipe.Wheel(w->angleDelta(), w->pixelDelta(), w->phase(),
                                                  qint64(w->timestamp()), swallow);
        if (!SwipesAllowed())
            return false;
        FormGesture(step);
        return swallow;
    }
    case QEvent::NativeGesture: {
        auto* g = static_cast<QNativeGestureEvent*>(e);
        switch (g->gestureType()) {
        case Qt::BeginNativeGesture: FSwipe.PanBegin(); return false;
        case Qt::EndNativeGesture: FSwipe.PanEnd(); return false;
        case Qt::PanNativeGesture: {
            const TSwipeStep step = FSwipe.Pan(g->delta());
            if (!SwipesAllowed())
                return false;
            FormGesture(step);
            return true;
        }
        default: return false;
        }
    }
    default: return false;
    }
}

void TRecordsForm::ScrollListBy(qreal screenPixels)
{
    // the list is drawn at the window's scale; the rows follow the pointer
    QScrollBar* bar = FGrid->verticalScrollBar();
    FDragScroll += screenPixels / LayoutScale();
    const int whole = int(FDragScroll);
    FDragScroll -= whole;
    if (whole != 0)
        bar->setValue(bar->value() + whole);
}

bool TRecordsForm::eventFilter(QObject* watched, QEvent* e)
{
    if (FGestureWindow && watched == FGestureWindow) {
        if (WindowGestureEvent(e))
            return true;
    } else if (FGrid && watched == FGrid->viewport()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton) {
                FSwipe.DragBegin(m->globalPosition());
                FDragScroll = 0;
                PathsGridMouseDown(m->position(), m->globalPosition());
            }
            return true; // selection is the press handler's
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            qreal scrollBy = 0;
            if (!(m->buttons() & Qt::LeftButton))
                FSwipe.DragCancel(); // no drag without the button, whatever came of the last one
            else if (FSwipe.DragMove(m->globalPosition(), scrollBy) == daVertical && SwipesAllowed())
                ScrollListBy(scrollBy);
            PathsGridMouseMove(m->globalPosition());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton) {
                const TSwipeStep step = FSwipe.DragEnd(m->globalPosition());
                PathsGridMouseUp(m->position(), m->globalPosition());
                if (SwipesAllowed())
                    FormGesture(step);
            }
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            // the second press of a double click comes only as this; it
            // may begin a drag all the same
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton) {
                FSwipe.DragBegin(m->globalPosition());
                FDragScroll = 0;
            }
            return true;
        }
        case QEvent::Leave: PathsGridExit(); break;
        default: break;
        }
    } else if (FGrid && watched == FGrid) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Left || k->key() == Qt::Key_Right) {
                k->key() == Qt::Key_Left ? SwipeLeft() : SwipeRight();
                return true;
            }
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                FCurrentPathSelected = SelectedRow();
                ExecuteSelected(false);
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            PathsGridExit();
        }
    } else if (watched == FTitle && e->type() == QEvent::MouseButtonPress) {
        e->accept(); // so that the release comes to the title too
        return true;
    } else if (watched == FTitle && e->type() == QEvent::MouseButtonRelease) {
        if (FTitle->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint()))
            SearchBtnClick();
        return true;
    } else if (FGroupRectangle && watched == FGroupRectangle->parentWidget() && e->type() == QEvent::Resize) {
        FGroupRectangle->setGeometry(FGroupRectangle->parentWidget()->rect());
    }
    return TBaseForm::eventFilter(watched, e);
}

} // namespace qm
