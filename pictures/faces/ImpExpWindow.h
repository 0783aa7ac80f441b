#pragma once
#include <memory>

class QWidget;

namespace qm {

// The destinations import/export window as the faces window reaches it
// (its settings page's forward arrow). The exchange subsystem installs the
// real window; until then TImpExpWindowStandIn says it is not there.
class IImpExpWindow {
public:
    virtual ~IImpExpWindow() = default;
    // Shows the window modally; gives its result (3 asks the caller to
    // close as well).
    virtual int Show(QWidget* caller) = 0;
};

// Until the import/export window lands: a hint on the caller, result 1.
class TImpExpWindowStandIn final : public IImpExpWindow {
public:
    int Show(QWidget* caller) override;
};

IImpExpWindow& ImpExpWindow();
// nullptr brings the stand-in back.
void SetImpExpWindow(std::unique_ptr<IImpExpWindow> window);

} // namespace qm
