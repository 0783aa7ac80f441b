#pragma once
#include "core/ui/BaseForm.h"

namespace qm {

class TQMRectangle;
class TRoundButton;

// Asks where a database backup to restore comes from: "Receive" (from
// another device, result 6) or "Local" (a file of this computer, result 11);
// back gives 7.
class TRestoreDialogForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TRestoreDialogForm(QWidget* parent = nullptr);
    TQMRectangle* YesBtn() const { return FYesBtn; }
    TQMRectangle* NoBtn() const { return FNoBtn; }
    TRoundButton* SaveBtn() const { return FSaveBtn; }
    TRoundButton* UndoBtn() const { return FUndoBtn; }
    void reject() override;

private:
    TQMRectangle* FYesBtn;
    TQMRectangle* FNoBtn;
    TRoundButton* FSaveBtn;
    TRoundButton* FUndoBtn;
};

} // namespace qm
