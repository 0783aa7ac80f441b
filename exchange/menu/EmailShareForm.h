#pragma once
#include "core/ui/BaseForm.h"

#include <QPointer>
#include <memory>

class QLabel;
class QLineEdit;
class QCheckBox;

namespace qm {

class TRoundButton;

// The invitation dialog: the receiver's address, checked, then the
// invitation goes out on its own thread and the dialog thanks the user and
// closes with 1 two seconds later. Back closes with 1, the top bar's
// picture with 2.
class TEmailShareForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TEmailShareForm(QWidget* parent = nullptr);
    ~TEmailShareForm() override;

    QString SenderName;
    QString SenderPartner;

    void SaveBtnClick();

    QLineEdit* NameEdit() const { return FNameEdit; }
    TRoundButton* SaveBtn() const { return FSaveBtn; }
    TRoundButton* UndoBtn() const { return FUndoBtn; }
    QWidget* SelfieRectangle() const { return FSelfieRectangle; }
    bool IsCloseTimerActive() const;

    // What a send does; the invitation by default (tests replace it).
    using TSender = std::function<bool(const QString& recipient, const QString& name, const QString& partner)>;
    static void SetSender(TSender sender); // empty: SendEmailShareKey

private:
    void NameEditChange(const QString& text);

    QLineEdit* FNameEdit;
    TRoundButton* FSaveBtn;
    TRoundButton* FUndoBtn;
    QWidget* FSelfieRectangle;
    QCheckBox* FSelfieCheck;
    std::unique_ptr<IUiTimer> FCloseTimer;
};

// The dialog while one is open.
extern QPointer<TEmailShareForm> EmailShareForm;

// Opens the dialog for the calling window: hides it, shows the dialog
// modally, frees it and shows the caller again. Returns the dialog's result.
int ShowEmailShareForm(QWidget* caller);

} // namespace qm
