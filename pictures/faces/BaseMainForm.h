#pragma once
#include "core/ui/BaseForm.h"
#include "pictures/faces/FaceEditorPage.h"
#include "pictures/faces/FacesPageModel.h"
#include "pictures/faces/FirstRunHint.h"
#include "pictures/faces/GridZoom.h"

#include <QFutureWatcher>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;

namespace qm {

class TFaceGridView;
class THintOverlay;
class TImpExpPage;
class TQMRectangle;
class TSplashSettingsPage;
class TTagEditorForm;

// The faces window ("Quillmere"): the user's Familiar faces and LookALikes
// on the Add page, the face editor, the import/export page and the
// challenge settings with the timing statistics, on one tab control whose
// pages change only by code. One window per run (BaseMainForm), made by
// the first caller that needs it and hidden between showings; callers go
// through IFacesWindowService (challenge/FacesWindowService.h).
class TBaseMainForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TBaseMainForm(QWidget* parent = nullptr);
    ~TBaseMainForm() override;

    // Asks a question in the shared question window with this window hidden
    // meanwhile; gives 6 for Yes. Tests answer it themselves.
    static std::function<int(QWidget* form, const QString& question)> Ask;
    // The same with No chosen first, for a question whose Yes the user
    // should not give by a quick confirm.
    static std::function<int(QWidget* form, const QString& question)> AskNoFirst;
    // Runs the tag dialog modally and gives its result.
    static std::function<int(TTagEditorForm& dialog)> RunTagDialog;
    // Created by the constructor (tests count them).
    static int CreatedCount;

    // --- pages --------------------------------------------------------------
    QStackedWidget* MainTabControl() const { return FTabs; }
    QWidget* AddTab() const { return FAddTab; }
    QWidget* AcquireTab() const { return FAcquireTab; }
    QWidget* ImpExpTab() const { return FImpExpTab; }
    // The import/export page on ImpExpTab.
    TImpExpPage* ImpExpPage() const { return FImpExpPage; }
    QWidget* SplashSettingsTab() const { return FSplashSettingsTab; }
    QWidget* BlankTab() const { return FBlankTab; }
    QWidget* ActiveTab() const;
    // Selects a page; the page-change rules run when it changes.
    void SelectTab(QWidget* tab);
    // "AddTab", "AcquireTab", "ImpExpTab", "SplashSettingsTab", "BlankTab".
    QWidget* TabByName(const QString& name) const;

    // --- frame ----------------------------------------------------------------
    bool FIsShowed = false;
    bool IsAddTabPrepared() const { return FAddTabPrepared; }
    void SetAddTabPrepared(bool value) { FAddTabPrepared = value; }
    void SetNeedCloseAfterWork(bool value) { FNeedCloseAfterWork = value; }
    bool NeedCloseAfterWork() const { return FNeedCloseAfterWork; }
    bool Unlocked() const { return FUnlocked; }
    int AfterShowCount() const { return FAfterShowCount; }
    bool ShiftPressed() const { return FShiftPressed; }
    bool CtrlPressed() const { return FCtrlPressed; }
    QWidget* LastTab() const { return FLastTab; }
    // The page the forward arrow returns to (nullptr: none).
    void SetLastTab(QWidget* tab) { FLastTab = tab; }

    virtual void AfterShowTimer();
    virtual void UpdateControls();
    bool NavLeftVisible() const;
    bool NavRigthVisible() const;
    // The arrows; fromUser false is a call from code (a nil sender).
    void NavLeftBtnClick(bool fromUser = true);
    void NavRigthBtnClick(bool fromUser = true);
    void TopBGImageClick();
    void SettingsBtnClick();
    void HelpImageClick();
    // The challenge-settings window; its result 11 selects the settings
    // page. Gives the window's result.
    int ShowFaceChallengeForm();
    void ShowImpExpForm();
    void Log(const QString& text) { Q_UNUSED(text); }
    IUiTimer& CustomTimer() { return *FCustomTimer; }

    // --- settings tab -----------------------------------------------------------
    TSplashSettingsPage* SettingsPage() const { return FSettings; }
    void SaveBtnClick();
    // The figures of the statistics, read anew.
    void ShowStatistics();
    void UpdateUserSplashScreen();
    virtual bool StoreUserSplashScreenSettings();

    // --- Add page ---------------------------------------------------------------
    TFacesPageModel& PageModel() { return FPage; }
    TFaceGridView* PersonalGrid() const { return FPersonalGrid; }
    TFaceGridView* CommunityGrid() const { return FCommunityGrid; }
    TFaceGridView* GridOf(TCurrentAddTabMode mode) const;
    QLabel* PersonalCountLabel() const { return FPersonalCountLabel; }
    QLabel* CommunityCountLabel() const { return FCommunityCountLabel; }
    QWidget* ChooseRectangle() const { return FChooseRectangle; }
    QWidget* AddTabRemoveBtn() const { return FRemoveBtn; }
    QWidget* PersonalRectangle() const { return FPersonalPanel; }
    QWidget* CommunityRectangle() const { return FCommunityPanel; }
    QWidget* BGMoveArea() const { return FMoveArea; }
    QLabel* BGMoveAreaImage() const { return FMoveImage; }
    // The note below the lists while the own faces, photographs, stand out
    // among drawn decoys (worked out off the UI thread from the faces the
    // lists have drawn; see PictureKind).
    QLabel* KindNote() const { return FKindNote; }
    static constexpr int KindCheckDelayMs = 250;
    void CheckFaceKinds();
    void ShowKindNote(bool show);
    QFutureWatcher<bool>* KindCheck() const { return FKindCheck; }
    TCurrentAddTabMode CurrentAddTabMode() const { return FCurrentAddTabMode; }
    bool SelectFacesPressed() const { return FSelectFacesPressed; }
    TGridZoom& Zoom() { return FZoom; }
    IUiTimer& EffectTimer() { return *FEffectTimer; }

    void PrepareAddTab();
    void LoadPersonalImage();
    void LoadCommunityImage();
    void UpdateCountLabelFromAddTab();
    void DefaultSizeGrids();
    void SetCurrentAddTabMode(TCurrentAddTabMode value);
    TImageObject* GetSelectedImage();
    void SelectFacesBtnClick();
    void AddTabSelectAllBtnClick();
    void AddTabFilterRectangle1Click();
    void AddTabSaveRectangleClick();
    void Image12Click();
    void CommunityRadioLayoutClick();
    void PersonalRadioLayoutClick();

    // A press, move and release on a grid, in its own coordinates.
    void GridMouseDown(TFaceGridView* grid, const QPointF& pos);
    void GridMouseMove(TFaceGridView* grid, const QPointF& pos);
    void GridMouseUp(TFaceGridView* grid, const QPointF& pos);
    void GridPinch(TFaceGridView* grid, double startDistance, double distance);

    // --- adding, editing, moving, deleting, restoring -------------------------
    void AddPersonalImage();
    void AddCommunityImage();
    void EditPersonalImage(TImageObject* face);
    void EditCommunityImage(TImageObject* face);
    virtual void PersonalImageAddFinish();
    virtual void PersonalImageEditFinish();
    virtual void CommunityImageAddFinish();
    virtual void CommunityImageEditFinish();
    const TImageObjectPtr& AcquireEditedImage() const { return FAcquireEditedImage; }
    const std::function<void()>& OnAfterAcquireSave() const { return FOnAfterAcquireSave; }
    // The editor's Save: the frame into the face, stored, then the finish
    // operation. With an empty frame it cancels. False when nothing was
    // stored.
    bool SaveEditedFace();
    // The editor's Cancel on its first sub-page: the frame emptied and back
    // to the tab to return to.
    void CancelEdit();
    IFaceEditorPage& Editor() { return *FEditor; }

    void AddTabEditBtnClick();
    void AddTabRemoveBtnClick();        // delete the picked faces
    void AddTabDragHereRectangleClick(); // restore
    void AddTabDragHereRectangleGesture(); // long tap: delete a whole list
    void AddTabShareBtnClick();
    // A drag of a face across the page; points are in page coordinates.
    void ImageMouseDownTimer(TFaceGridView* grid);
    void BGMoveAreaMouseMove(const QPointF& pagePos);
    void BGMoveAreaMouseUp(const QPointF& pagePos);
    void HideBGMoveArea();
    void IqueDelete();
    bool Dragging() const;
    // The face on the drag picture.
    TImageObject* DraggedFace() const { return FDragFace; }
    // A point of a widget of the window in design coordinates (the 360 x
    // 527 page).
    QPointF PagePoint(QWidget* w, const QPointF& p) const;
    // Where the design's top-left corner lies in the page area.
    QPoint DesignOrigin() const;
    // The page's scale (design units to window pixels).
    qreal PageScale() const;

    // --- first-run hint ---------------------------------------------------------
    TFirstRunHint& Hint() { return FHint; }
    QWidget* Hint1Layout() const;
    void UpdateHints();
    // A press on the page while the hint shows: the hint ends, and the
    // press goes on to the control under it.
    void Hint1LayoutTap();
    QLabel* Label13() const;
    QLabel* Label23() const;

protected:
    void FormShow() override;
    void FormClose() override;
    void FormDeactivate() override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void reject() override;

private:
    friend class THintOverlay;
    void BuildAddTab(QWidget* page);
    void BuildFrameButtons();
    void MainTabControlChange();
    void BackStep();
    void StartEdit(const TImageObjectPtr& face, bool isNew, std::function<void()> finish);
    void FinishEditCommon();
    void ShowFailure(const QString& text);
    void RepaintGrids();
    void TimerGridZoom();
    void ApplyZoomToGrid();
    void SetDragStroke(QWidget* panel, bool on);
    bool InPanel(QWidget* panel, const QPointF& pagePos) const;
    TCurrentAddTabMode ModeOfGrid(const TFaceGridView* grid) const;
    void ArmHint();
    void HideMenus();
    void StopHint();

    TFacesPageModel FPage;
    QStackedWidget* FTabs = nullptr;
    QWidget* FAddTab = nullptr;
    QWidget* FAcquireTab = nullptr;
    QWidget* FImpExpTab = nullptr;
    TImpExpPage* FImpExpPage = nullptr;
    QWidget* FSplashSettingsTab = nullptr;
    QWidget* FBlankTab = nullptr;
    QWidget* FLastTab = nullptr;
    QWidget* FScaledPage = nullptr; // the page area of the window
    QWidget* FPageRoot = nullptr;   // the 360 x 527 design in its middle
    TSplashSettingsPage* FSettings = nullptr;
    std::unique_ptr<IFaceEditorPage> FEditor;
    QWidget* FSettingsBtn = nullptr;
    QWidget* FHelpImage = nullptr;
    QWidget* FLogsRectangle = nullptr;
    THintOverlay* FHintOverlay = nullptr;

    bool FNeedCloseAfterWork = false;
    bool FAddTabPrepared = false;
    bool FFirstPageChangeDone = false; // the Familiar count label's tag
    bool FUnlocked = false;
    bool FActivated = false;
    bool FShiftPressed = false;
    bool FCtrlPressed = false;
    int FAfterShowCount = 0;
    std::unique_ptr<IUiTimer> FCustomTimer;  // 100 ms, AfterShowTimer
    std::unique_ptr<IUiTimer> FCustomTimer2; // 100 ms, the hint's repaint
    std::unique_ptr<IUiTimer> FEffectTimer;  // 30 ms, the grid zoom
    TFirstRunHint FHint;

    // Add page
    TCurrentAddTabMode FCurrentAddTabMode = catPersonal;
    bool FSelectFacesPressed = false;
    bool FCanDrag = false;
    QPointF FDummyPoint; // page point of the last press or release
    TFaceGridView* FPersonalGrid = nullptr;
    TFaceGridView* FCommunityGrid = nullptr;
    TFaceGridView* FCurrentGrid = nullptr;
    QWidget* FPersonalPanel = nullptr;
    QWidget* FCommunityPanel = nullptr;
    QWidget* FPersonalSelector = nullptr;
    QWidget* FCommunitySelector = nullptr;
    QLabel* FPersonalCountLabel = nullptr;
    QLabel* FCommunityCountLabel = nullptr;
    QWidget* FChooseRectangle = nullptr;
    QWidget* FRemoveBtn = nullptr;
    QWidget* FMoveArea = nullptr;
    QLabel* FMoveImage = nullptr;
    QLabel* FKindNote = nullptr;
    QFutureWatcher<bool>* FKindCheck = nullptr;
    std::unique_ptr<IUiTimer> FKindTimer;
    TImageObject* FDragFace = nullptr;
    TGridZoom FZoom;

    // the edit in progress
    TImageObjectPtr FAcquireEditedImage;
    std::function<void()> FOnAfterAcquireSave;
};

// The one faces window of the run, while it exists.
extern QPointer<TBaseMainForm> BaseMainForm;

} // namespace qm
