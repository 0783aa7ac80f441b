#include "pictures/faces/ImpExpWindow.h"

#include <stdexcept>

namespace qm {
namespace {
std::unique_ptr<IImpExpWindow>& Slot()
{
    static std::unique_ptr<IImpExpWindow> window;
    return window;
}
} // namespace

IImpExpWindow& ImpExpWindow()
{
    if (!Slot())
        throw std::logic_error("no import/export window is installed");
    return *Slot();
}

void SetImpExpWindow(std::unique_ptr<IImpExpWindow> window) { Slot() = std::move(window); }

} // namespace qm
