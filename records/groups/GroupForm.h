#pragma once
#include "core/ui/BaseForm.h"
#include "core/ui/OverlayMenu.h"

#include <QPoint>
#include <memory>

class QLineEdit;
class QLabel;

namespace qm {

class IUiTimer;
class TClickArea;
class TGroupRows;
class TPopupList;

// The group editor: the groups in their order (one row per index of the
// groups manager). A group is renamed through the settings menu ("Edit a
// Group Name"; stored once the name has stayed the same for a whole tick of
// 4 s, or at once when the user clicks beside the list or goes back), moved
// to another place from a list of places or by drag and drop (every group's
// POS rewritten, in one transaction), and chosen by a tap on the right
// seventh of its row (modal result 1, SelectedGroupIndex). The first group
// keeps its name. Renames and moves are stored at once; there is no undo.
class TGroupForm : public TBaseForm {
    Q_OBJECT
public:
    static constexpr int ResetFocusIntervalMs = 4000;
    static constexpr int DragIntervalMs = 500;
    static constexpr int TapDistance = 10;
    static constexpr int MenuFontSize = 14; // the settings menu's entries

    explicit TGroupForm(QWidget* parent = nullptr);
    ~TGroupForm() override;

    void PrepareGrid();
    // Moves the group at row from to row to and stores every group's place.
    void MoveGroup(int from, int to);
    void SetGroup();
    void SaveEditorValue();
    void PreparePosCB(int index);

    void SettingsBtnClick();
    void EditMenuBtnClick();
    void AssignPosBtnClick();
    void Label3Click(); // drag-and-drop mode on or off
    void PosCBChange(int index);
    void ClosePosDialog();
    void ResetFocusTimerTimer();
    void MainLayout1Click();
    void NavLeftLayoutClick();
    void TopBGImageClick();

    // The grid's events, in its own coordinates.
    void PathsGridMouseDown(const QPoint& p);
    void PathsGridMouseMove(const QPoint& p);
    void PathsGridMouseUp(const QPoint& p);
    void PathsGridMouseLeave();

    int SelectedGroupIndex = -1;

    TGroupRows* Grid() const { return FGrid; }
    QLineEdit* NameEdit() const { return FNameEdit; }
    TOverlayMenu* MenuRectangle() const { return FMenu; }
    QWidget* PosLayout() const { return FPosLayout; }
    TPopupList* PosCB() const { return FPosCB; }
    QLabel* DragRectangle() const { return FDragRectangle; }
    bool DragEnabled() const { return FDragEnabled; }
    IUiTimer& ResetFocusTimer() const { return *FResetFocusTimer; }
    int CurrentPathSelected() const { return FCurrentPathSelected; }

protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    void FormDeactivate() override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void BuildPage();
    bool QuestionOpen() const;
    void PlaceNameEdit(int row);
    void StoreAll();
    // Sizes the settings menu to its entries' words, the window and the
    // page's scale (TOverlayMenu), under the settings button.
    void PlaceMenu();

    TGroupRows* FGrid = nullptr;
    QWidget* FLayout1 = nullptr;
    QWidget* FMainLayout1 = nullptr;
    QLineEdit* FNameEdit = nullptr;
    TOverlayMenu* FMenu = nullptr;
    QWidget* FPosLayout = nullptr;
    TPopupList* FPosCB = nullptr;
    QLabel* FDragRectangle = nullptr;
    TClickArea* FSettingsBtn = nullptr;
    std::unique_ptr<IUiTimer> FResetFocusTimer;
    std::unique_ptr<IUiTimer> FDragTimer;
    QString FFocusedControlText;
    QPoint FDummyPoint{-100, -100};
    int FDragRow = -1;
    bool FDragEnabled = false;
    int FCurrentPathSelected = -1;
};

} // namespace qm
