#pragma once
#include "pictures/faces/ImpExpWindow.h"

namespace qm {

// The import/export window for the faces window: the caller hides itself,
// TImpExpForm is shown modally from the global ImpExpForm and freed, and
// the caller comes back unless the window asked it to close as well (3) or
// the program is ending.
class TImpExpFormWindow final : public IImpExpWindow {
public:
    int Show(QWidget* caller) override;
};

} // namespace qm
