#pragma once
#include <memory>

class QWidget;

namespace qm {

// The destinations import/export window as the faces window reaches it
// (its settings page's forward arrow). The exchange subsystem installs the
// real window at start-up; tests install their own.
class IImpExpWindow {
public:
    virtual ~IImpExpWindow() = default;
    // Shows the window modally; gives its result (3 asks the caller to
    // close as well).
    virtual int Show(QWidget* caller) = 0;
};

// The window in force. Throws std::logic_error when none is installed.
IImpExpWindow& ImpExpWindow();
// nullptr removes the window in force.
void SetImpExpWindow(std::unique_ptr<IImpExpWindow> window);

} // namespace qm
