#pragma once
#include "core/Housekeeping.h"
#include "core/services/InAppBrowserService.h"
#include "core/ui/BaseForm.h"
#include "records/main/PathsList.h"
#include "records/main/PressTracker.h"
#include "records/main/SwipeTracker.h"

#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QWindow;

namespace qm {

class TClickArea;
class TEndpointNotice;
class TGroupButton;
class TGroupModeMenu;
class TPopupList;
class TPositionDialog;
class TStartHint;
class TPathsDelegate;
class TPathsModel;

// The program's main window: the destinations of one group at a time, one
// row per position, or the ten opened last (history), or a search over all
// groups. A tap opens a destination (behind its challenge) in the in-app
// browser or in Chrome; the picture at the right edits it; the button
// beside the group bar creates one; a vertical drag scrolls the list. Group
// buttons, the swipes (a horizontal drag across the list, a touchpad's
// horizontal scrolling or swipe, the Left and Right keys) and the back
// arrow move between groups.
//
// The list logic lives in TPathsList (built, then swapped in whole); press
// handling in TPressTracker, drags and swipes in TSwipeTracker; what an
// opening hands on in ReadDestinationOpening. UI thread, except
// RequestPathsGrid.
class TRecordsForm : public TBaseForm {
    Q_OBJECT
public:
    static constexpr int ShowIntervalMs = 100;
    static constexpr int GridIntervalMs = 100;
    static constexpr int PosIntervalMs = 1000;
    static constexpr int RepaintDelayMs = 50;
    static constexpr int GroupButtonCount = 10;
    static constexpr int HistoryIndex = 11;
    static constexpr int SettingsIntervalMs = 10;
    static constexpr int HintIntervalMs = 6000;
    static constexpr int TaskDelayMs = 50;
    static constexpr int OwnFacesNeeded = 12;
    static constexpr int AssignListCount = 99; // "Assign to Position" offers 1 to 99

    explicit TRecordsForm(QWidget* parent = nullptr);
    ~TRecordsForm() override;

    // ---- the list -----------------------------------------------------------
    // Rebuilds the list of the current group or the history and leaves
    // search mode. A failure is logged and shown once; the last list stays.
    // With census, a group's list also tells whether the identities may
    // need their repair (TPathsList::ForGroup).
    bool PreparePathsGrid(bool census = false);
    // Asks for PreparePathsGrid on the UI thread: from any thread, queued,
    // not awaited; requests that pile up before it runs make one rebuild.
    static void RequestPathsGrid();
    TPathRecord* GetRecord(int id, bool decrypt);
    void SetCurrentGroup(int group);
    void SetClickedGroupButton(int index);
    void SetGroupMode(bool value);
    void HistoryBtnClick();
    // Opens or closes the search field. While it is empty the list shows
    // the group (or the history) it showed before.
    void SearchBtnClick();
    void SearchEditChange();
    void CheckEmptyUnickID();
    void SwipeLeft();  // the group before (9 after 0)
    void SwipeRight(); // the group after (0 after 9)
    // A swipe a gesture made: the group before or after.
    void FormGesture(TSwipeStep step);
    void GridTimerTimer();

    // ---- pressing, opening, editing, creating ---------------------------------
    // Positions in list (viewport) and screen coordinates.
    void PathsGridMouseDown(const QPointF& pos, const QPointF& global);
    void PathsGridMouseMove(const QPointF& global);
    void PathsGridMouseUp(const QPointF& pos, const QPointF& global);
    void PathsGridExit();
    void ExecuteSelected(bool call);
    void EditSelectedSecure();
    void EditSelected();
    // pos -1: the first free position from 1; group -1: group 0.
    void CreateNewRecord(int pos, int group, const QString& url = {}, const QString& aname = {},
                         const QString& login = {}, const QString& email = {}, const QString& pass = {},
                         const QString& importFile = {});
    // A new destination in the current group; importFile: a
    // single-destination file whose values it takes.
    void Rectangle21Click(const QString& importFile = {});

    // ---- positions (group view) -----------------------------------------------
    // The long press on a row number: the position dialog for its destination.
    void PosTimerTimer();
    void PosOkBtnClick();
    void ClosePosDialog();
    // Puts the selected destination on pos; the one there goes behind the
    // group's last taken position.
    void MovePos(int pos);
    void Layout11Click();            // group mode: "Assign to Position"
    void PosCBChange(int index);     // entry index: position index + 1
    void AssignToGroupLayoutClick(); // group mode: another group
    void GroupCBChange(int index);   // index into the groups manager
    void UpAllRecordsDialog();
    void UpAllRecords();

    // ---- start-up and the top bar ---------------------------------------------
    void ShowTimerTimer();
    // The start hint, once the start-up asked for it and the window is in
    // front; the 6 s count from then.
    void ShowPendingHint();
    bool HintPending() const { return FHintPending; }
    void HintTimer();
    // A release on the start hint at a window point.
    void Hint1LayoutMouseUp(const QPoint& windowPos);
    void NavLeftLayoutClick();
    // The challenge, then the faces window; pack: a face pack handed to
    // the program, which the faces window reads onto its import page.
    void NavRigthLayoutClick(const QString& pack = {});
    void ExitProgram();
    void SettingsBtnClick();
    void SettingsTimerTimer();
    void HelpImageClick();
    void ShowFirstVideoForm();
    // The menu window, then the first follow-up flag that is set.
    void UpdateBtnClick();
    // The group editor; a chosen group is shown in group mode.
    void OpenGroupsEditor();
    // Acts on Model::AttachFilePath (".qmf": faces window, ".qid": a new
    // destination) and clears it.
    void CheckAttachFile();
    // A file was handed to the running program (Model::AttachFilePath):
    // acted on now when the list is in front, else at the window's next
    // showing.
    void FileHanded();
    // The route window for the destination under a point of the list (its
    // viewport's coordinates): to the postal address of its service block.
    void OpenNavigator(const QPointF& point);
    bool OpeningNavigator() const { return FOpeningNavigator; }

    // ---- follow-up flags other windows set ---------------------------------------
    // Rebuild the list the next time the window comes back.
    bool RefreshNeed() const { return FRefreshNeed; }
    void SetRefreshNeed(bool value) { FRefreshNeed = value; }
    bool NewNeed() const { return FNewNeed; }
    void SetNewNeed(bool value) { FNewNeed = value; }
    bool SettingsNeed() const { return FSettingsNeed; }
    void SetSettingsNeed(bool value) { FSettingsNeed = value; }
    bool GroupsNeed() const { return FGroupsNeed; }
    void SetGroupsNeed(bool value) { FGroupsNeed = value; }
    // While set, the destination editor's back arrow and undo button
    // return to the menu window (UpdateBtnClick).
    bool RestoreUpdateForm() const { return FRestoreUpdateForm; }
    void SetRestoreUpdateForm(bool value) { FRestoreUpdateForm = value; }
    // Rebuild the list at the next activation (after sync files were merged).
    bool PrepareGridOnActivate() const { return FPrepareGridOnActivate; }
    void SetPrepareGridOnActivate(bool value) { FPrepareGridOnActivate = value; }

    // ---- state --------------------------------------------------------------
    int CurrentGroup() const { return FCurrentGroup; }
    bool InSearch() const { return FInSearch; }
    bool IsHistory() const { return FIsHistory; }
    bool IsGroupMode() const { return FGroupMode; }
    int CurrentPathSelected() const { return FCurrentPathSelected; }
    int SelectedRow() const;
    const TPathsList& List() const { return FList; }
    QListView* PathsGrid() const { return FGrid; }
    QLineEdit* SearchEdit() const { return FSearchEdit; }
    QLabel* GroupNameLabel() const { return FTitle; }
    TGroupButton* GroupButton(int index) const; // 0..9, HistoryIndex
    QWidget* NewDestinationButton() const { return FNewButton; }
    TEndpointNotice* EndpointNotice() const { return FEndpointNotice; }
    IUiTimer& ShowTimer() const { return *FShowTimer; }
    IUiTimer& GridTimer() const { return *FGridTimer; }
    IUiTimer& PosTimer() const { return *FPosTimer; }
    IUiTimer& RepaintTimer() const { return *FRepaintTimer; }
    IUiTimer& SettingsTimer() const { return *FSettingsTimer; }
    IUiTimer& Task() const { return *FTask; }   // the step after the menu window
    IUiTimer& Task2() const { return *FTask2; } // the step after the start screen
    // The overlays of the positions, made when first asked for (most
    // openings of the window never show them).
    TPositionDialog* PosLayout();
    TGroupModeMenu* GroupMenu();
    TPopupList* PosCB();
    TPopupList* GroupCB();
    TStartHint* Hint1Layout() const { return FHint; }
    QWidget* SettingsButton() const;
    // Where the start hint's pointer ends and its releases reach the faces
    // window: the right end of the top bar (window coordinates).
    QRect NavRigthPlace() const;
    QRect NavLeftPlace() const;
    int RepaintCount() const { return FRepaintCount; }
    TThreadsManager& ThreadsManager() { return FThreadsManager; }

protected:
    void FormShow() override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void FormDeactivate() override;

private:
    void BuildPage();
    void FormActivate();
    // Frees the card list, the personal-information editor and the browser
    // window when they are not up.
    void FreeKeptWindows();
    void SetTitle(const QString& text);
    void SwapIn(TPathsList list);
    // The list of the current group, or the history.
    TPathsList ViewList(TSqliteConnection& db, bool census = false) const;
    void ShowBuildError(const char* routine, const std::exception& e);
    void ScriptError(int id, const QString& reason);
    bool ReselectCurrent();
    void ScrollToTop();
    void ClearFocus(); // takes the focus off the window's controls
    void ComeBack();
    void ShowModalDetached(const std::function<void()>& show);
    void ShowBrowser(const TBrowserValues& values);
    void LoadUserSettings(const char* routine);
    bool AskExit();
    void BuildPositionControls();
    void PlaceOverlays();
    void ShowPositionError(const char* routine, const std::exception& e);
    // Swipes and drags act only while no overlay covers the list.
    bool SwipesAllowed() const;
    // Watches the window's wheel and native gesture events (once it has one).
    void WatchWindowGestures();
    // A wheel or native gesture event of the window; true when it was a
    // swipe's and goes no further.
    bool WindowGestureEvent(QEvent* e);
    void ScrollListBy(qreal screenPixels);
    int OwnFaceCount() const;
    QString GroupTitle(int group) const;

    // list
    TPathsList FList;
    TSearchIndex FSearchIndex;
    TPathsModel* FModel = nullptr;
    TPathsDelegate* FDelegate = nullptr;
    QListView* FGrid = nullptr;
    QLabel* FTitle = nullptr;
    QLineEdit* FSearchEdit = nullptr;
    QWidget* FSearchButton = nullptr;
    QWidget* FGroupRectangle = nullptr;
    QWidget* FAniIndicator = nullptr;
    std::array<TGroupButton*, GroupButtonCount> FGroupButtons{};
    TGroupButton* FHistoryButton = nullptr;
    QWidget* FNewButton = nullptr;
    TClickArea* FSettingsBtn = nullptr;
    TClickArea* FHelpImage = nullptr;
    TEndpointNotice* FEndpointNotice = nullptr;

    bool FIsShowed = false;
    int FCurrentGroup = -1;
    bool FInSearch = false;
    bool FRefreshNeed = false;
    bool FIsHistory = false;
    bool FIsCreate = false;
    bool FGroupMode = false;
    bool FPrepareGridOnActivate = false;
    bool FActivateAttached = true;
    bool FScriptErrorShown = false;
    bool FExitAsked = false;
    bool FNewNeed = false;
    bool FSettingsNeed = false;
    bool FGroupsNeed = false;
    bool FRestoreUpdateForm = false;
    bool FOpeningNavigator = false;
    bool FHintPending = false;
    bool FInStartSequence = false; // between the file to open and the start screen
    int FDestID = -1; // the destination on a move's target, while MovePos runs
    int FCurrentPathSelected = -1;
    bool FExecuteDestination = false;
    int FRepaintCount = 0;

    TPressTracker FPress;
    TSwipeTracker FSwipe;
    QPointer<QWindow> FGestureWindow;
    qreal FDragScroll = 0; // the part of a pixel a vertical drag has not scrolled yet
    std::unique_ptr<IUiTimer> FShowTimer;
    std::unique_ptr<IUiTimer> FGridTimer;
    std::unique_ptr<IUiTimer> FPosTimer;
    std::unique_ptr<IUiTimer> FRepaintTimer;
    std::unique_ptr<IUiTimer> FSettingsTimer;
    std::unique_ptr<IUiTimer> FTask;
    std::unique_ptr<IUiTimer> FTask2;
    TPositionDialog* FPosLayout = nullptr;
    TGroupModeMenu* FGroupMenu = nullptr;
    TPopupList* FPosCB = nullptr;
    TPopupList* FGroupCB = nullptr;
    TStartHint* FHint = nullptr;
    TThreadsManager FThreadsManager;
};

// The one main window: set when it is created and kept for the run.
extern QPointer<TRecordsForm> RecordsForm;
// Whether the main window exists (the start-up challenge was passed); safe
// from any thread.
bool RecordsFormExists();

} // namespace qm
