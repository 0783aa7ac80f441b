#pragma once
#include "core/ui/BaseForm.h"

#include <QString>
#include <functional>

class QLabel;
class QLineEdit;

namespace qm {

class TQMRectangle;

// The window that says a link could not be opened: why, the address in a
// field the user can select in, "Copy Address" (the address goes to the
// clipboard) and "Close". Esc and the back arrow close it as well.
class TLinkFailureForm : public TBaseForm {
    Q_OBJECT
public:
    TLinkFailureForm(const QString& address, const QString& reason, QWidget* parent = nullptr);

    QString Address() const { return FAddress; }
    QLabel* ReasonLabel() const { return FReason; }
    QLineEdit* AddressEdit() const { return FAddressEdit; }
    TQMRectangle* CopyBtn() const { return FCopyBtn; }
    TQMRectangle* CloseBtn() const { return FCloseBtn; }
    void CopyAddress();

private:
    QString FAddress;
    QLabel* FReason;
    QLineEdit* FAddressEdit;
    TQMRectangle* FCopyBtn;
    TQMRectangle* FCloseBtn;
};

// Tells the user that the address could not be opened and why: the window
// above, shown modally, or the sink when one is set (tests) or there is no
// user to see it (QM_NONINTERACTIVE=1). Also written to the log.
void ShowLinkFailure(const QString& address, const QString& reason);
void SetLinkFailureSink(std::function<void(const QString& address, const QString& reason)> sink);

} // namespace qm
