#pragma once
#include "core/ui/BaseForm.h"
#include "records/cards/CardsListState.h"

#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;

namespace qm {

class TClickArea;
class TCardNumberField;
class TFieldRow;
class TNavRow;

// The cards window: the list of stored cards (their issuers) with a
// search, and below it an inline editor of the selected card with the
// buttons edit, save, undo, delete and add; the navigation row leads to
// the destination editor ("Places", result 2) and the personal
// information ("Personal", result 6); the typing icons type a value into
// another program. The logic is TCardsListState's; this window shows it.
//
// Openers: the destination editor and the personal-information editor keep
// one instance in the global CardsForm (ZINGModeOn(true)) and show it
// modally again and again; the menu makes one of its own (navigation off),
// shows it and frees it. Every showing rebuilds the list and loads its
// first card. Results: 2 when it closes by the back arrow, the top bar,
// Escape or "Places"; 6 after "Personal".
class TCardsForm : public TBaseForm {
    Q_OBJECT
public:
    enum TField { cfIssued, cfProcBy, cfBrand, cfName, cfNo, cfCVV, cfExp, cfCount };

    explicit TCardsForm(QWidget* parent = nullptr);
    ~TCardsForm() override;

    TCardsListState& State() { return *FState; }

    void PrepareGrid();
    void EditSelected();
    // Navigation entries "Places" and "Personal" on or off ("Browser",
    // which leads nowhere from here, stays off).
    void ZINGModeOn(bool value);
    // Types a value into the window that had the keyboard before the program.
    void Zing(const QString& text);

    // ---- the buttons, as a click on them does --------------------------------
    void SearchBtnClick(); // opens or closes the search
    void NewCardBtnClick();
    void EditBtnClick();
    void SaveBtnClick();
    void UndoBtnClick();
    void DeleteBtnClick();
    void NavLeftLayoutClick();
    void BrowserRectangleClick();
    void DestinationRectangleClick();
    void PersonalRectangleClick();
    void HelpImageClick();
    // The top bar the layout keeps hidden.
    void PersonalInfoButtonClick();
    void Rectangle1Click();
    // A press and a release on the list (absolute points).
    void PathsGridMouseDown(const QPointF& global, int row);
    void PathsGridMouseUp(const QPointF& global, int row);

    // ---- what the window shows --------------------------------------------------
    QListWidget* PathsGrid() const { return FGrid; }
    TFieldRow* Row(TField field) const { return FRows[size_t(field)]; }
    QLineEdit* Edit(TField field) const;
    QLineEdit* SearchEdit() const { return FSearchEdit; }
    QLabel* SearchLabel() const { return FSearchLabel; }
    QAbstractButton* EditBtn() const { return FEditBtn; }
    TNavRow* NavRow() const { return FNav; }
    QWidget* TopLayout() const { return FTopLayout; }

    // Asks a question (the save and delete questions); gives 6 for Yes.
    // Tests replace it; default: the shared question window.
    static std::function<int(QWidget*, const QString&)> Ask;
    // Shows another window modally and gives its result. Tests replace it;
    // default: exec().
    static std::function<int(QDialog*)> RunModal;

    // Ends the showing; the next showing loads anew.
    void done(int result) override;

protected:
    void FormShow() override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildPage();
    void ClearFocus();
    void ShowGrid();   // the list from the state
    void ShowFields(); // the editor from the state
    void TakeFields(); // the editor's texts into the state
    void UpdateLock();
    void ZingImageClick(TField field);

    std::unique_ptr<TCardsListState> FState;
    QListWidget* FGrid = nullptr;
    std::array<TFieldRow*, cfCount> FRows{};
    QLineEdit* FSearchEdit = nullptr;
    QLabel* FSearchLabel = nullptr;
    QWidget* FSearchBtn = nullptr;
    QAbstractButton* FEditBtn = nullptr;
    QAbstractButton* FSaveBtn = nullptr;
    QAbstractButton* FUndoBtn = nullptr;
    QAbstractButton* FDeleteBtn = nullptr;
    TClickArea* FNewCardBtn = nullptr;
    TNavRow* FNav = nullptr;
    QWidget* FTopLayout = nullptr;
    QPointF FDummyPoint;
    TCardNumberField* FNumberField = nullptr;
    bool FFilling = false;
    bool FNeedsLoad = true; // the next showing loads (not a return after a question or the lock)
};

// The instance the editors keep between openings (set at creation, cleared
// when it goes).
extern QPointer<TCardsForm> CardsForm;

} // namespace qm
