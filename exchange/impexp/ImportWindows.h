#pragma once
#include "exchange/destinations/DestinationImport.h"

class QWidget;

namespace qm {

// The program's windows for the destination import: the shared progress
// window, message boxes and the shared question window.
class TImportWindows final : public IDestinationImportUi {
public:
    explicit TImportWindows(QWidget* owner) : FOwner(owner) {}
    ~TImportWindows() override;
    void SetProgress(const QString& label, int percent) override;
    void CloseProgress() override;
    void ProcessEvents() override;
    void ShowMessage(const QString& text) override;
    bool ConfirmAddressChange(const QString& question) override;

private:
    QWidget* FOwner;
    bool FMadeProgress = false;
};

} // namespace qm
