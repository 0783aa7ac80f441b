#pragma once
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "core/ui/UiClock.h"

class QAction;
class QEventLoop;

namespace qm {

class THintBubble;
class TScaledArea;
class TTopBar;

// The base of every window of the program but the full-screen backdrop.
// The windows behave as one phone-like screen: each window takes the place
// and size of the window shown before it and hands its place on when it
// hides; while the backdrop is up, windows stay on top of it; secondary
// windows get no task-bar button. Every window also has the top-bar
// press-and-hold (and F12) that locks the program, a transient hint bubble
// and a deferred hide.
//
// A window builds its page in its constructor (usually with BuildDesign)
// and then calls FinishCreate(). Descendants override FormShow, FormHide,
// FormClose and FormDeactivate and call the base one first.
class TBaseForm : public QDialog {
    Q_OBJECT
public:
    explicit TBaseForm(QWidget* parent = nullptr, const QString& name = {});
    ~TBaseForm() override;

    // Hooks set by the lock screen.
    static std::function<void(QWidget*)> OnAppMinimize;    // a window was minimised
    static std::function<void(QWidget*)> OnAppAnyFormShow; // end of every window's showing
    static std::function<void(QObject*)> DoShowSplashForm; // brings up the lock screen
    static QPointer<QWidget> FLastActiveForm;               // the window last minimised

    // The program's windows in creation order (the backdrop included).
    static std::vector<QWidget*> FormList();
    static void RegisterForm(QWidget* form);
    static void UnregisterForm(QWidget* form);
    static void SetMainForm(QWidget* form);
    static QWidget* MainForm();
    // Left == -10000, or marked parked: a window manager keeps a window
    // partly on the screen and so moves it from the Left it was given.
    static bool IsParked(const QWidget* form);
    static void MarkParked(QWidget* form, bool parked);
    static bool IsBackdrop(const QWidget* form); // the full-screen backdrop
    static void MarkReleasing(QWidget* form);    // the window is being disposed of
    // Gives a window that is no TBaseForm (a message box) the lock key F12
    // that every window of the program has; nothing when it has it already.
    static void AddLockKey(QWidget* window);

    // Takes the place and size of the window shown before it (getPos);
    // hands its place on to the others when it hides (putPos), once the
    // window system has shown it at its place: while a window manager takes
    // a window in, Qt reports the places it passes through (a new frame's
    // at the corner of the screen, the inside's without the frame) as the
    // window's, and a window hidden again before it showed (a window shown
    // for a moment on a busy machine) would hand one of them on.
    void getPos();
    void putPos();
    // Hidden again before the window system showed it (see putPos): its
    // place is no other window's to take until it is shown again.
    bool IsPlaceUnsettled() const { return FPlaceUnsettled; }
    QWidget* GetLastActiveForm();
    static QWidget* NextActiveForm(QWidget* oldActiveForm);
    void StorePosition();
    void RestorePosition();

    // The bubble hides itself after holdMs (1.5 s unless a long text asks for more).
    static constexpr int BaseHintHoldMs = 1500;
    void ShowBaseHint(const QString& str, int holdMs = BaseHintHoldMs);
    bool IsBaseHintVisible() const;
    void HideOnTimer();
    // Cancels a pending HideOnTimer (the window came back before it fired).
    void CancelHideOnTimer();
    bool IsHidePending() const;
    void PrepareTopArrows();
    static void SetBkgBtnColor(QWidget* obj);
    virtual void OnResume() {}

    // The page of the window in design units (360 x 527), with or without
    // the top bar; made by BuildDesign.
    QWidget* BuildDesign(bool withTopBar);
    TTopBar* TopBar() const { return FTopBar; }
    TScaledArea* ScaledArea() const { return FScaledArea; }
    qreal LayoutScale() const;
    QAction* SplashAction() const { return FSplashAction; }

    // A control of the window by name, also inside the scaled page (whose
    // widgets are not children of the window itself).
    template <class T = QWidget*>
    T FindControl(const QString& name) const
    {
        if (T w = findChild<T>(name))
            return w;
        return FDesignPage ? FDesignPage->findChild<T>(name) : nullptr;
    }
    bool IsHoldTimerActive() const;

    // The client size of a window that copies no other (360 x 615).
    static QSize DesignClientSize() { return {360, 615}; }

    void setVisible(bool visible) override;

    // Makes the form's window in the window system now, hidden, with the
    // flags and the place its showing would give it, so that a later first
    // showing only maps it. For a window that must come up quickly once
    // what it shows is known, whose place is settled already (a window
    // manager takes the place of a window made already as its inside's,
    // not its frame's). Nothing when the window is made already.
    void CreateWindowAhead();

    // A modal showing ends only through done() (accept, reject, close), never
    // because the window was hidden: the lock, the help window and the
    // question dialog hide the window that opened them and show it again
    // afterwards, and that window's modal run goes on (RunModal does the
    // same for the windows that are no TBaseForm, such as message boxes).
    int exec() override;
    void done(int result) override;
    bool IsRunningModal() const { return FModalLoop != nullptr; }

protected:
    void FinishCreate();
    // For a form whose design covers it whole with parts of their own
    // colours: its background (the same colour) comes from its palette, not
    // from a style sheet, so that nothing in it is styled by one. Showing
    // such a form then costs no style-sheet work.
    void UsePlainBackground();
    virtual void FormShow();
    virtual void FormHide();
    virtual void FormClose();
    virtual void FormDeactivate();

    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BeforeShow();
    // The window flags the form is shown with: no maximise box, a tool
    // window unless it has a task-bar button, on top while a backdrop is up.
    Qt::WindowFlags ShowingFlags() const;
    void UpdateBaseHints();
    void SplashTimerTimer();
    void SplashActionExecute();
    void InstallHoldFilter(QWidget* bar);
    bool HasTaskBarButton() const;

    std::unique_ptr<IUiTimer> FBaseCustomTimer; // 100 ms, the bubble's tick
    std::unique_ptr<IUiTimer> FHideTimer;       // 200 ms, deferred hide
    std::unique_ptr<IUiTimer> FSplashTimer;     // 1500 ms, press-and-hold
    qint64 FBaseHintTime = 0;                   // monotonic ms
    int FBaseHintHoldMs = BaseHintHoldMs;
    // made when a hint is first shown: most windows never show one
    THintBubble* FHint = nullptr;
    THintBubble* Hint();
    QAction* FSplashAction = nullptr;
    QPointer<QWidget> FHoldBar;
    TTopBar* FTopBar = nullptr;
    TScaledArea* FScaledArea = nullptr;
    QPointer<QWidget> FDesignPage;
    bool FMinimizeReported = false;
    bool FCreated = false;
    // The window system has shown the window (exposed it) since it was last shown.
    bool FExposedSinceShow = false;
    bool FPlaceUnsettled = false;
    QEventLoop* FModalLoop = nullptr;
    bool FModalDone = false;
};

} // namespace qm
