#include "pictures/faces/ImpExpWindow.h"
#include "core/LogFile.h"
#include "core/ui/BaseForm.h"
#include "core/ui/ModalResults.h"

namespace qm {
namespace {
std::unique_ptr<IImpExpWindow>& Slot()
{
    static std::unique_ptr<IImpExpWindow> window = std::make_unique<TImpExpWindowStandIn>();
    return window;
}
} // namespace

int TImpExpWindowStandIn::Show(QWidget* caller)
{
    LogFileAdd(QStringLiteral("TBaseMainForm.ShowImpExpForm: no import/export window in this build"));
    if (auto* form = qobject_cast<TBaseForm*>(caller))
        form->ShowBaseHint(QStringLiteral("Import and export are not available in this version"));
    return mrOk;
}

IImpExpWindow& ImpExpWindow() { return *Slot(); }

void SetImpExpWindow(std::unique_ptr<IImpExpWindow> window)
{
    Slot() = window ? std::move(window) : std::make_unique<TImpExpWindowStandIn>();
}

} // namespace qm
