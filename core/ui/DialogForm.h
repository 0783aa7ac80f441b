#pragma once
#include "core/ui/BaseForm.h"

#include <QPointer>

class QLabel;
class QVariantAnimation;

namespace qm {

class TChoiceButton;
class TRoundButton;

// The shared question window: a question, the choices Yes and No, a confirm
// button (6 when Yes is chosen, 7 otherwise) and a back button (7). Closing
// or escaping the window also gives 7.
class TDialogForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TDialogForm(QWidget* parent = nullptr);
    ~TDialogForm() override;

    void SetYesChecked(bool value);
    bool FYesChecked = true;
    bool FNonStandartDialog = false; // the caller reads FYesChecked itself

    QLabel* TextLabel() const { return FTextLabel; }
    TChoiceButton* YesBtn() const { return FYesBtn; }
    TChoiceButton* NoBtn() const { return FNoBtn; }
    TRoundButton* SaveBtn() const { return FSaveBtn; }
    TRoundButton* UndoBtn() const { return FUndoBtn; }
    QVariantAnimation* TextAnimation() const { return FTextAnimation; }

    // The question as the caller set it (TextLabel shows it with every word
    // too wide for the window shortened in the middle; the tooltip holds it
    // whole then).
    QString QuestionText() const { return FFullText; }
    static constexpr int TextWidth = 360 - 2 * 28; // the label's width in design units

    void SaveBtnClick();
    void UndoBtnClick();
    void reject() override;

protected:
    void FormShow() override;

private:
    void FitQuestion();
    QString FFullText;
    QString FFittedText;
    QLabel* FTextLabel;
    TChoiceButton* FYesBtn;
    TChoiceButton* FNoBtn;
    TRoundButton* FSaveBtn;
    TRoundButton* FUndoBtn;
    QVariantAnimation* FTextAnimation;
};

// The open question window, while there is one.
extern QPointer<QDialog> DialogForm;

} // namespace qm
