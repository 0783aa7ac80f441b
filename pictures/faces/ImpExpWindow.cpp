/*
 * Holds the one installed import/export window in a function-local slot and gives access to it.
 */
#include "pictures/faces/ImpExpWindow.h"

#include <stdexcept>

namespace qm {
namespace {
std::unique_ptr<IImpExpWindow>& ImpExpWindowSlot()
{
    static std::unique_ptr<IImpExpWindow> window;
    return window;
}
} // namespace

IImpExpWindow& ImpExpWindow()
{
    // With nothing installed, ImpExpWindow() throws std::logic_error instead of returning.
    if (!ImpExpWindowSlot())
        throw std::logic_error("no import/export window is installed");
    return *ImpExpWindowSlot();
}

// Replacing the slot destroys any window installed before.
void SetImpExpWindow(std::unique_ptr<IImpExpWindow> window) { ImpExpWindowSlot() = std::move(window); }

} // namespace qm
