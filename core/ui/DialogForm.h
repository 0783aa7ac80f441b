#pragma once
#include "core/ui/BaseForm.h"

#include <QPointer>

class QFont;
class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace qm {

class TChoiceButton;
class TRoundButton;

// The head of the question window's page, for it and the windows in its
// look (the notice window): the emblem (a picture of data/images) and,
// under it, the text in the font given, centred and wrapped, added to the
// page's column. Gives the text's label ("TextLabel").
QLabel* AddDialogHead(QWidget* page, QVBoxLayout* column, const QString& picture, const QString& text,
                      const QFont& font);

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

    // With ShortenLongWords set (a question naming a file), every word too
    // wide for the window is shown shortened in the middle, with the whole
    // question in TextLabel's tooltip; QuestionText is the question as set.
    // Off by default: a question whose long word the user must read whole
    // (an extension's address, a path) keeps it.
    bool ShortenLongWords = false;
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
