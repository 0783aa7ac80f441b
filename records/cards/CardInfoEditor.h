#pragma once
#include "core/ui/BaseForm.h"
#include "core/ui/NoteEdit.h"
#include "records/cards/CardEditorState.h"

#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QAbstractButton;
class QLineEdit;
class QLabel;

namespace qm {

class TCardNumberField;
class TFieldRow;

// The single-card window: every column of one card, its own label and
// notes included. The opener sets State().Card().Id (-1 for a new card)
// before showing it and frees it afterwards. Leaving by the back arrow
// asks "Save Changes in Card Information?" when something changed; a card
// without its own label is never stored.
//
// Results: 1 saved, deleted, or left without changes; 2 left without
// saving, or the delete button on a card never stored; 8 a value was typed
// into another program. The logic is TCardEditorState's.
class TCardInfoEditor : public TBaseForm {
    Q_OBJECT
public:
    enum TField { ceIssued, ceProcBy, ceBrand, ceName, ceNo, ceCVV, ceExp, ceCount };
    static constexpr int mrTyped = 8;

    explicit TCardInfoEditor(QWidget* parent = nullptr);
    ~TCardInfoEditor() override;

    TCardEditorState& State() { return *FState; }
    // Fills the window from the row State().Card().Id.
    void LoadFromDB();
    // Saves after the question when something changed, then runs yesProc;
    // No runs noProc. A save the database refused shows the error and runs
    // neither (the window stays with the typed values).
    void StoreToDB(const std::function<void()>& yesProc, const std::function<void()>& noProc);
    // Shows or hides the seven typing icons.
    void ZINGModeOn(bool value);
    void Zing(const QString& text);

    void NavLeftLayoutClick();
    void AllCancelBtnClick();
    void DeleteBtnClick();
    void HelpImageClick();

    TFieldRow* Row(TField field) const { return FRows[size_t(field)]; }
    QLineEdit* Edit(TField field) const;
    QLineEdit* CardNameEdit() const { return FCardNameEdit; }
    TNoteEdit* CommentMemo() const { return FMemo; }
    QLabel* CommentLabel() const { return FMemoLabel; }

    // The questions (save, delete); 6 is Yes. Tests replace it.
    static std::function<int(QWidget*, const QString&)> Ask;

    // Ends the showing; the next showing loads anew.
    void done(int result) override;

protected:
    void FormShow() override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildPage();
    void ClearFocus();
    void ShowFields();
    void TakeFields();

    std::unique_ptr<TCardEditorState> FState;
    std::array<TFieldRow*, ceCount> FRows{};
    QLineEdit* FCardNameEdit = nullptr;
    TNoteEdit* FMemo = nullptr;
    QLabel* FMemoLabel = nullptr;
    TCardNumberField* FNumberField = nullptr;
    bool FFilling = false;
    bool FNeedsLoad = true; // the next showing loads (not a return after a question or the lock)
};

// The window while it exists (set at creation).
extern QPointer<TCardInfoEditor> CardInfoEditor;

} // namespace qm
