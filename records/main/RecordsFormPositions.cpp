// The main window's positions: the position dialog of a long press on a
// row number, the moves it makes, the group-mode menu (a position from a
// list, another group) and the close-up of the rows below a pressed row.
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/model/Model.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/TopBar.h"
#include "records/main/GroupModeMenu.h"
#include "records/main/PathsModel.h"
#include "records/main/PopupList.h"
#include "records/main/PositionDialog.h"
#include "records/main/PositionStore.h"
#include "records/main/RecordsForm.h"
#include "records/main/StartHint.h"

#include <QListView>
#include <QResizeEvent>
#include <vector>

namespace qm {

// Makes the start hint, the one overlay that is built up front. It asks for the top bar's geometry
// and its pointer's end through callbacks, so both follow the bar whenever the hint is placed. The
// end is the centre of NavRigthPlace, 4 pixels down. Its releases go to Hint1LayoutMouseUp.
void TRecordsForm::BuildPositionControls()
{
    FHint = new TStartHint(
        this, [this] { return TopBar()->geometry(); }, [this] { return NavRigthPlace().center() + QPoint(0, 4); });
    FHint->OnRelease = [this](const QPoint& at) { Hint1LayoutMouseUp(at); };
    // PlaceOverlays sets FHint's geometry without a check, so it may run only once FHint exists;
    // resizeEvent waits for FHint for the same reason.
    PlaceOverlays();
}

// Built on first use and placed at once, so the dialog covers the whole window. Confirm leads to
// PosOkBtnClick and cancel to ClosePosDialog.
TPositionDialog* TRecordsForm::PosLayout()
{
    if (!FPosLayout) {
        FPosLayout = new TPositionDialog(this);
        connect(FPosLayout, &TPositionDialog::Confirmed, this, [this] { PosOkBtnClick(); });
        connect(FPosLayout, &TPositionDialog::Cancelled, this, [this] { ClosePosDialog(); });
        PlaceOverlays();
    }
    return FPosLayout;
}

TGroupModeMenu* TRecordsForm::GroupMenu()
{
    if (!FGroupMenu) {
        FGroupMenu = new TGroupModeMenu(this);
        connect(FGroupMenu, &TGroupModeMenu::AssignToPos, this, [this] { Layout11Click(); });
        connect(FGroupMenu, &TGroupModeMenu::AssignToGroup, this, [this] { AssignToGroupLayoutClick(); });
        // (the page takes its scale after the window's own resize)
        if (TScaledArea* area = ScaledArea())
            connect(area, &TScaledArea::ScaleChanged, FGroupMenu, [this] { PlaceOverlays(); });
        PlaceOverlays();
    }
    return FGroupMenu;
}

// Like GroupCB: built on first use, and each chosen entry index goes straight to its change
// handler.
TPopupList* TRecordsForm::PosCB()
{
    if (!FPosCB) {
        FPosCB = new TPopupList(this, QStringLiteral("PosCB"));
        connect(FPosCB, &TPopupList::Changed, this, [this](int index) { PosCBChange(index); });
        PlaceOverlays();
    }
    return FPosCB;
}

TPopupList* TRecordsForm::GroupCB()
{
    if (!FGroupCB) {
        FGroupCB = new TPopupList(this, QStringLiteral("GroupCB"));
        connect(FGroupCB, &TPopupList::Changed, this, [this](int index) { GroupCBChange(index); });
        PlaceOverlays();
    }
    return FGroupCB;
}

QWidget* TRecordsForm::SettingsButton() const { return FSettingsBtn; }

// The width is NavLeft's width but at least 44. For a bar 400 wide (right() 399) with a 30-wide
// NavLeft, w is 44 and the place spans x 356 to 399.
QRect TRecordsForm::NavRigthPlace() const
{
    const QRect bar = TopBar()->geometry();
    const int w = qMax(TopBar()->NavLeft()->width(), 44);
    return QRect(bar.right() - w + 1, bar.top(), w, bar.height());
}

// NavLeft's own origin, mapped into this window's coordinates.
QRect TRecordsForm::NavLeftPlace() const
{
    QWidget* left = TopBar()->NavLeft();
    return QRect(left->mapTo(this, QPoint(0, 0)), left->size());
}

void TRecordsForm::PlaceOverlays()
{
    // the overlays made so far
    if (FPosLayout)
        FPosLayout->setGeometry(rect());
    FHint->setGeometry(rect());
    const QRect bar = TopBar()->geometry();
    if (FGroupMenu)
        FGroupMenu->Place(bar.bottom() + 4, LayoutScale());
    // the lists open over the content, below the top bar
    const QRect content = rect().adjusted(0, bar.bottom() + 1, 0, 0);
    // Both lists keep 30 pixels in from each side and are 36 high. PosCB sits 60 below the
    // content's top; GroupCB is centred on the content (centre y minus half of 36).
    if (FPosCB)
        FPosCB->setGeometry(content.left() + 30, content.top() + 60, content.width() - 60, 36);
    if (FGroupCB)
        FGroupCB->setGeometry(content.left() + 30, content.center().y() - 18, content.width() - 60, 36);
}

void TRecordsForm::resizeEvent(QResizeEvent* e)
{
    TBaseForm::resizeEvent(e);
    if (FHint)
        PlaceOverlays();
}

// An open group-mode menu does not outlive the window's activation.
void TRecordsForm::FormDeactivate()
{
    TBaseForm::FormDeactivate();
    if (FGroupMenu)
        FGroupMenu->hide();
}

// The user sees the reason after a note that nothing was changed; the log names the routine.
void TRecordsForm::ShowPositionError(const char* routine, const std::exception& e)
{
    const QString reason = QString::fromUtf8(e.what());
    LogFileAdd(QStringLiteral("TRecordsForm.%1 error: %2").arg(QLatin1String(routine), reason));
    ShowErrorMessage(QStringLiteral("The position could not be stored; nothing was changed: %1").arg(reason));
}

// ---- the position dialog ---------------------------------------------------------------------

void TRecordsForm::PosTimerTimer()
{
    // Stopped first, so one long press opens the dialog only once.
    FPosTimer->Stop();
    LogFileAdd(QStringLiteral("TRecordsForm.PosTimerTimer"));
    FCurrentPathSelected = SelectedRow();
    const int row = FCurrentPathSelected;
    // Only a group's view ties rows to positions. History and search give -1, so there is no
    // record and no dialog.
    const int id = FList.View() == TPathsList::pvGroup ? FList.IdOfRow(row) : -1;
    TPathRecord* record = id >= 0 ? GetRecord(id, true) : nullptr;
    if (!record) {
        // no row, an empty position or no group view: the pending release is no tap
        FPress.Forget();
        // FActivateAttached is false only while the position dialog is up; every way out of it
        // sets it back to true.
        FActivateAttached = true;
        return;
    }
    // The record becomes current even when it is a default one, which is then refused.
    Model::CurrentPath().Assign(record);
    FPress.Forget();
    if (record->IsDefault) {
        ShowWarningMessage(QStringLiteral("Operation is not available for this Destination"));
        return;
    }
    PlaceOverlays();
    // The dialog shows the 1-based position: row 0 opens at 1.
    PosLayout()->Open(row + 1);
    FActivateAttached = false;
}

void TRecordsForm::ClosePosDialog()
{
    if (FPosLayout)
        FPosLayout->hide();
    FActivateAttached = true;
}

// FDestID is at least 0 only when MovePos found a destination on the target position. That one
// goes behind the group's last position: with a maximum of 7 it gets 8. Otherwise 0 is passed. On
// a failure the error is shown, and the list is rebuilt and FDestID cleared all the same.
void TRecordsForm::PosOkBtnClick()
{
    const int row = SelectedRow();
    const int id = FList.IdOfRow(row);
    if (id < 0) {
        ClosePosDialog();
        FDestID = -1;
        return;
    }
    try {
        const int displacedPos = FDestID >= 0 ? Model::GroupManager().GetMaxPos(FCurrentGroup) + 1 : 0;
        TPositionStore(TMainDM::RequireUserDB()).Move(id, PosLayout()->Value(), FDestID, displacedPos);
    } catch (const std::exception& e) {
        ShowPositionError("PosOkBtnClick", e);
    }
    ClosePosDialog();
    PreparePathsGrid();
    FDestID = -1;
}

// Position pos is row pos-1. The destination already there is noted before the move, then the
// moved row is selected.
void TRecordsForm::MovePos(int pos)
{
    PosLayout()->SetValue(pos);
    FDestID = FList.IdOfRow(pos - 1);
    PosOkBtnClick();
    // The rebuilt list may have fewer rows than pos; then nothing is selected.
    if (pos - 1 < FModel->rowCount()) {
        const QModelIndex index = FModel->index(pos - 1);
        FGrid->setCurrentIndex(index);
        FGrid->scrollTo(index);
    }
}

// ---- the group-mode menu ---------------------------------------------------------------------

void TRecordsForm::Layout11Click()
{
    // The entries read "1" to "99". Fill preselects record->Pos - 1, so a destination at position
    // 5 starts on entry 4, and choosing entry 4 calls MovePos(5).
    QStringList entries;
    for (int k = 1; k <= AssignListCount; ++k)
        entries << QString::number(k);
    const int id = FList.IdOfRow(SelectedRow());
    if (FGroupMenu)
        FGroupMenu->hide();
    TPathRecord* record = id >= 0 ? GetRecord(id, true) : nullptr;
    if (!record)
        return; // an empty position
    Model::CurrentPath().Assign(record);
    if (record->IsDefault) {
        ShowWarningMessage(QStringLiteral("Operation is not available for this Destination"));
        return;
    }
    PosCB()->Fill(entries, record->Pos - 1);
    PlaceOverlays();
    FPosCB->Open();
}

void TRecordsForm::PosCBChange(int index)
{
    if (index >= 0)
        MovePos(index + 1);
}

// The names follow the groups manager's order, so an entry index is also a manager index; the
// current group is preselected.
void TRecordsForm::AssignToGroupLayoutClick()
{
    TGroupsManager& groups = Model::GroupManager();
    QStringList names;
    for (int k = 0; k < groups.GroupCount(); ++k)
        names << groups.GetGroups(k).name;
    if (FGroupMenu)
        FGroupMenu->hide();
    GroupCB()->Fill(names, FCurrentGroup);
    PlaceOverlays();
    FGroupCB->Open();
}

void TRecordsForm::GroupCBChange(int index)
{
    // Nothing happens without a selected destination or a chosen entry.
    const int id = FList.IdOfRow(SelectedRow());
    if (id < 0 || index < 0)
        return;
    try {
        // The store receives the group's id, not the manager index chosen in the list.
        TPositionStore(TMainDM::RequireUserDB()).SetGroup(id, Model::GroupManager().GetGroups(index).id);
    } catch (const std::exception& e) {
        ShowPositionError("GroupCBChange", e);
    }
    // Rebuilt even after a failure, so the list shows what is actually stored.
    PreparePathsGrid();
}

// ---- close-up --------------------------------------------------------------------------------

void TRecordsForm::UpAllRecordsDialog()
{
    LogFileAdd(QStringLiteral("TRecordsForm.UpAllRecordsDialog"));
    // History and search rows have no positions to close up.
    if (FList.View() != TPathsList::pvGroup)
        return; // positions belong to a group's list
    ShowDialogYesNo({}, this, QStringLiteral("CloseUp all empty Postions?"), [this] { UpAllRecords(); });
    ComeBack();
}

void TRecordsForm::UpAllRecords()
{
    // Only the rows below the selected one move. Empty positions (id below 0) are skipped, and the
    // ids go in row order together with selected + 1, the selected row's 1-based position.
    const int selected = SelectedRow();
    if (selected < 0)
        return;
    std::vector<int> ids;
    for (int row = selected + 1; row < FList.Count(); ++row)
        if (const int id = FList.IdOfRow(row); id >= 0)
            ids.push_back(id);
    try {
        TPositionStore(TMainDM::RequireUserDB()).CloseUp(ids, selected + 1);
    } catch (const std::exception& e) {
        ShowPositionError("UpAllRecords", e);
    }
    PreparePathsGrid();
}

} // namespace qm
