/*
 * Hides the caller's top-level window for this object's lifetime and shows it again through
 * Restore or the destructor. FWindow is set only when the constructor actually hid a window, so
 * every skipped case restores nothing.
 */
#include "core/ui/CallerSetAside.h"
#include "core/ui/BaseForm.h"

namespace qm {

TCallerSetAside::TCallerSetAside(QWidget* caller)
{
    if (qEnvironmentVariableIntValue("QM_CALLER_STAYS") == 1)
        return;
    QWidget* window = caller ? caller->window() : nullptr;
    if (!window || !window->isVisible() || window->isMinimized() || TBaseForm::IsBackdrop(window) ||
        TBaseForm::IsParked(window))
        return;
    // A window already on its way out stays out.
    if (const auto* form = qobject_cast<const TBaseForm*>(window); form && form->IsHidePending())
        return;
    FWindow = window;
    window->hide();
}

TCallerSetAside::~TCallerSetAside() { Restore(); }

void TCallerSetAside::Restore()
{
    // FWindow is taken and cleared first, so a second Restore, such as the destructor's after an
    // explicit call, does nothing.
    QPointer<QWidget> window = FWindow;
    FWindow.clear();
    if (window && !window->isVisible())
        window->show();
}

} // namespace qm
