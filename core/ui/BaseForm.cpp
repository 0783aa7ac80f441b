/*
 * Keeps a process-wide list of the program's windows; each TBaseForm takes its place and size from
 * another listed window when it is created and shown (getPos) and pushes its place onto the others
 * when it hides (putPos). PositionSourceIndex and NextActiveIndex choose that window from
 * TFormSlot snapshots taken by SlotOf. Each form owns three UI-clock timers: a hint tick, a
 * deferred hide and a top-bar press-and-hold that triggers the F12 action. exec and done replace
 * QDialog's modal run with a loop that only done ends.
 */
#include "core/ui/BaseForm.h"
#include "core/ui/ModalStack.h"
#include "core/LogFile.h"
#include "core/ui/FormPlacement.h"
#include "core/ui/HintBubble.h"
#include "core/ui/LayoutScaling.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace qm {

namespace {
// The background of every form.
QColor FormBackground() { return QColor(0xEE, 0xF5, 0xF9); }
} // namespace

// The hooks are empty until set; every call site checks them before calling.
std::function<void(QWidget*)> TBaseForm::OnAppMinimize;
std::function<void(QWidget*)> TBaseForm::OnAppAnyFormShow;
std::function<void(QObject*)> TBaseForm::DoShowSplashForm;
QPointer<QWidget> TBaseForm::FLastActiveForm;

namespace {
// A function-local static list; an entry turns null once its widget's QObject part is destroyed,
// and FormList skips such entries.
std::vector<QPointer<QWidget>>& Forms()
{
    static std::vector<QPointer<QWidget>> forms;
    return forms;
}
// A QPointer, so MainForm returns null once the main window is gone.
QPointer<QWidget>& MainFormRef()
{
    static QPointer<QWidget> main;
    return main;
}
const char* const kReleasing = "qmReleasing";
const char* const kBackdrop = "qmBackdrop";
const char* const kParked = "qmParked";
// The client size a frameless window covers with its whole (see SharedPlace).
const char* const kCoveredClient = "qmCoveredClient";

// Snapshots the state the index choosers are given; Unsettled keeps its default for widgets that
// are no TBaseForm.
TFormSlot SlotOf(const QWidget* w)
{
    TFormSlot s;
    s.IsBackdrop = TBaseForm::IsBackdrop(w);
    s.Parked = TBaseForm::IsParked(w);
    s.Releasing = w->property(kReleasing).toBool();
    s.Visible = w->isVisible();
    if (const auto* form = qobject_cast<const TBaseForm*>(w))
        s.Unsettled = form->IsPlaceUnsettled();
    return s;
}
} // namespace

// ---- the form list ---------------------------------------------------------

std::vector<QWidget*> TBaseForm::FormList()
{
    auto& forms = Forms();
    std::vector<QWidget*> r;
    for (const auto& p : forms)
        if (p)
            r.push_back(p.data());
    return r;
}

// Duplicates are ignored, so each window appears once, in the order it was first registered.
void TBaseForm::RegisterForm(QWidget* form)
{
    if (!form)
        return;
    auto& forms = Forms();
    for (const auto& p : forms)
        if (p == form)
            return;
    forms.emplace_back(form);
}

void TBaseForm::UnregisterForm(QWidget* form)
{
    auto& forms = Forms();
    // Also drops entries whose widget is already gone.
    forms.erase(std::remove_if(forms.begin(), forms.end(),
                               [form](const QPointer<QWidget>& p) { return !p || p.data() == form; }),
                forms.end());
}

void TBaseForm::SetMainForm(QWidget* form) { MainFormRef() = form; }
QWidget* TBaseForm::MainForm() { return MainFormRef().data(); }
bool TBaseForm::IsParked(const QWidget* form)
{
    return form && (form->x() == kParkedLeft || form->property(kParked).toBool());
}
void TBaseForm::MarkParked(QWidget* form, bool parked)
{
    if (form)
        form->setProperty(kParked, parked);
}
bool TBaseForm::IsBackdrop(const QWidget* form) { return form && form->property(kBackdrop).toBool(); }
void TBaseForm::MarkReleasing(QWidget* form)
{
    if (form)
        form->setProperty(kReleasing, true);
}

void TBaseForm::AddLockKey(QWidget* window)
{
    // A TBaseForm gets its own action in its constructor; the name check below makes repeated
    // calls add only one action.
    if (!window || qobject_cast<TBaseForm*>(window))
        return;
    for (QAction* action : window->actions())
        if (action->objectName() == QStringLiteral("SplashAction"))
            return;
    auto* action = new QAction(window);
    action->setObjectName(QStringLiteral("SplashAction"));
    action->setShortcut(QKeySequence(Qt::Key_F12));
    action->setShortcutContext(Qt::WindowShortcut);
    // The hook is read when the key is pressed, so it may be set after the action is added.
    QObject::connect(action, &QAction::triggered, window, [] {
        if (DoShowSplashForm)
            DoShowSplashForm(nullptr);
    });
    window->addAction(action);
}

// ---- construction ----------------------------------------------------------

TBaseForm::TBaseForm(QWidget* parent, const QString& name)
    : QDialog(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
    setWindowTitle(QStringLiteral("Quillmere"));
    setAttribute(Qt::WA_StyledBackground);
    // The selector writes the namespace separator as "--", as Qt style sheets need;
    // WA_StyledBackground lets the sheet paint the background.
    setStyleSheet(QStringLiteral("qm--TBaseForm{background:%1;}").arg(FormBackground().name()));
    resize(DesignClientSize());
    RegisterForm(this);

    // The timers are owned through unique_ptr and die with the form, so the this their handlers
    // capture never outlives it.
    IUiClock& clock = UiClock();
    FBaseCustomTimer = clock.CreateTimer();
    FBaseCustomTimer->SetHandler([this] { UpdateBaseHints(); });
    FHideTimer = clock.CreateTimer();
    FHideTimer->SetHandler([this] {
        // Stopping here ends the deferred hide after one tick.
        FHideTimer->Stop();
        hide();
    });
    FSplashTimer = clock.CreateTimer();
    FSplashTimer->SetHandler([this] { SplashTimerTimer(); });

    FSplashAction = new QAction(this);
    FSplashAction->setObjectName(QStringLiteral("SplashAction"));
    FSplashAction->setShortcut(QKeySequence(Qt::Key_F12));
    FSplashAction->setShortcutContext(Qt::WindowShortcut);
    connect(FSplashAction, &QAction::triggered, this, [this] { SplashActionExecute(); });
    addAction(FSplashAction);
}

TBaseForm::~TBaseForm()
{
    // A form destroyed during its own exec ends the loop; exec then finds its guard null and
    // returns without touching members.
    if (FModalLoop)
        FModalLoop->exit();
    MarkReleasing(this);
    // Done explicitly: the QPointer in the list is cleared only when the QObject destructor runs,
    // after this one.
    UnregisterForm(this);
}

void TBaseForm::UsePlainBackground()
{
    setStyleSheet(QString());
    setAttribute(Qt::WA_StyledBackground, false);
    QPalette plain = palette();
    plain.setColor(QPalette::Window, FormBackground());
    setPalette(plain);
}

void TBaseForm::FinishCreate()
{
    // From here on setVisible runs BeforeShow; a form shown before FinishCreate skips it.
    FCreated = true;
    PrepareTopArrows();
    getPos();
    // The splash forms take their size from the work-area height; a height of 0 or less keeps the
    // size getPos gave.
    if (objectName() == QStringLiteral("IOSSplashForm") || objectName() == QStringLiteral("SplashForm")) {
        const int work = WorkAreaHeight();
        if (work > 0)
            resize(SplashClientSize(work));
    }
}

QWidget* TBaseForm::BuildDesign(bool withTopBar)
{
    auto* column = new QVBoxLayout(this);
    // No margins or spacing, so the bar and the scaled area cover the form; stretch 1 gives the
    // area all the height the bar leaves.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (withTopBar) {
        FTopBar = new TTopBar(this);
        column->addWidget(FTopBar);
    }
    FScaledArea = new TScaledArea(this);
    column->addWidget(FScaledArea, 1);
    // A hint made later gets the scale in ShowBaseHint instead.
    connect(FScaledArea, &TScaledArea::ScaleChanged, this, [this](qreal s) {
        if (FHint)
            FHint->SetScale(s);
    });
    FDesignPage = FScaledArea->Page();
    return FScaledArea->Page();
}

qreal TBaseForm::LayoutScale() const { return FScaledArea ? FScaledArea->LayoutScale() : 1.0; }

// ---- top bar ---------------------------------------------------------------

void TBaseForm::PrepareTopArrows()
{
    // TopBGImage is preferred and QMImage is the fallback; with neither, no press-and-hold is
    // installed.
    QWidget* bar = FindControl<QWidget*>(QStringLiteral("TopBGImage"));
    if (!bar)
        bar = FindControl<QWidget*>(QStringLiteral("QMImage"));
    if (bar)
        InstallHoldFilter(bar);

    // arrows placed by hand in windows without layouts
    const auto placeArrow = [this](const QString& name, bool right) {
        QWidget* w = FindControl<QWidget*>(name);
        if (!w || !w->parentWidget() || w->parentWidget()->layout())
            return;
        const QWidget* p = w->parentWidget();
        // A 10 x 19 arrow is centred vertically: in a 59-pixel parent y = (59 - 19) / 2 = 20, and
        // x is 10 from the left or 20 from the right edge.
        w->setGeometry(right ? p->width() - 20 : 10, (p->height() - 19) / 2, 10, 19);
    };
    placeArrow(QStringLiteral("NavLeftBtn"), true);
    placeArrow(QStringLiteral("NavLeftImage"), true);
    placeArrow(QStringLiteral("NavRigthBtn"), false);
    if (QWidget* help = FindControl<QWidget*>(QStringLiteral("HelpImage")))
        help->hide();
    // Containers with a layout get margins of 10 left and 15 right; every one found gets its
    // buttons coloured.
    for (const char* name : {"BkgBtnLayout", "BtnLayout", "ImpExpBkgBtnLayout", "ImpExpBkgImage"}) {
        QWidget* w = FindControl<QWidget*>(QString::fromLatin1(name));
        if (!w)
            continue;
        if (w->layout()) {
            QMargins m = w->layout()->contentsMargins();
            m.setLeft(10);
            m.setRight(15);
            w->layout()->setContentsMargins(m);
        }
        SetBkgBtnColor(w);
    }
}

void TBaseForm::SetBkgBtnColor(QWidget* obj)
{
    if (!obj)
        return;
    for (QObject* child : obj->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QFrame*>(w))
            continue;
        if (w->objectName().isEmpty())
            w->setObjectName(QStringLiteral("BkgBtn%1").arg(reinterpret_cast<quintptr>(w), 0, 16));
        w->setAttribute(Qt::WA_Hover);
        w->setAttribute(Qt::WA_StyledBackground);
        w->setStyleSheet(QStringLiteral("#%1{background:white;} #%1:hover{background:%2;}")
                             .arg(w->objectName(), Theme::Css(Theme::Hover)));
    }
}

void TBaseForm::InstallHoldFilter(QWidget* bar)
{
    FHoldBar = bar;
    bar->installEventFilter(this);
    // Only children present now get the filter; widgets added to the bar later are not watched.
    for (QWidget* w : bar->findChildren<QWidget*>())
        w->installEventFilter(this);
}

bool TBaseForm::IsHoldTimerActive() const { return FSplashTimer->IsActive(); }

bool TBaseForm::eventFilter(QObject* watched, QEvent* e)
{
    // The form's QWindow gets this filter in showEvent; its exposure is what putPos waits for.
    if (e->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
        FExposedSinceShow = true;
    if (FHoldBar) {
        auto* w = qobject_cast<QWidget*>(watched);
        const bool onBar = w && (w == FHoldBar || FHoldBar->isAncestorOf(w));
        if (onBar) {
            switch (e->type()) {
            case QEvent::MouseButtonPress:
                // A left press on the bar or inside it starts the 1.5 s hold; a release, a move
                // off the bar's rectangle, or leaving the bar itself cancels it.
                if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
                    FSplashTimer->Start(1500);
                break;
            case QEvent::MouseButtonRelease:
                FSplashTimer->Stop();
                break;
            case QEvent::MouseMove: {
                const QPoint global = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
                const QPoint local = FHoldBar->mapFromGlobal(global);
                if (!FHoldBar->rect().contains(local))
                    FSplashTimer->Stop();
                break;
            }
            case QEvent::Leave:
                if (w == FHoldBar)
                    FSplashTimer->Stop();
                break;
            default:
                break;
            }
        }
    }
    // The filter never consumes an event; it only watches.
    return QDialog::eventFilter(watched, e);
}

void TBaseForm::SplashTimerTimer()
{
    // Stopped first so the hold fires once; pending events are handled, then the lock comes up
    // through the same action as F12.
    FSplashTimer->Stop();
    QCoreApplication::processEvents();
    FSplashAction->trigger();
}

void TBaseForm::SplashActionExecute()
{
    if (DoShowSplashForm)
        DoShowSplashForm(nullptr);
}

// ---- position sharing ------------------------------------------------------

void TBaseForm::getPos()
{
    const std::vector<QWidget*> forms = FormList();
    std::vector<TFormSlot> formSlots;
    int self = -1;
    for (int i = 0; i < static_cast<int>(forms.size()); ++i) {
        formSlots.push_back(SlotOf(forms[i]));
        if (forms[i] == this)
            self = i;
    }
    // A negative index means no window to copy; the form keeps its size and place.
    const int src = PositionSourceIndex(formSlots, self);
    if (src < 0)
        return;
    QWidget* from = forms[src];
    // Painting is held off so the move and the resize show as one change.
    setUpdatesEnabled(false);
    const QSize mainClient = MainForm() ? MainForm()->size() : QSize();
    const TPlaceSource source{from->frameGeometry(), from->size(), from->property(kCoveredClient).toSize()};
    const TSharedPlace place = SharedPlace(source, windowFlags() & Qt::FramelessWindowHint);
    // Stored on this form so a later form that copies it can read the covered client size.
    setProperty(kCoveredClient, place.CoveredClient);
    const QSize size = SharedClientSize(place.Client, MainForm() ? &mainClient : nullptr);
    move(place.TopLeft);
    // A fixed-size form has equal minimum and maximum, which would clamp a plain resize, so its
    // fixed size is set anew.
    if (minimumSize() == maximumSize())
        setFixedSize(size);
    else
        resize(size);
    setUpdatesEnabled(true);
}

void TBaseForm::putPos()
{
    if (!FExposedSinceShow)
        return; // its place is not settled: the others keep the one they share
    // A parked form hands on only its top, and the others keep their left, so they are not moved
    // off the screen with it; backdrops and parked forms are never moved.
    const bool parked = IsParked(this);
    for (QWidget* w : FormList()) {
        if (w == this || IsBackdrop(w) || IsParked(w))
            continue;
        w->move(parked ? w->x() : x(), y());
    }
}

void TBaseForm::StorePosition()
{
    // StorePosition moves this form onto the other; RestorePosition below moves the other onto
    // this one.
    if (QWidget* other = GetLastActiveForm())
        move(other->pos());
}

void TBaseForm::RestorePosition()
{
    if (QWidget* other = GetLastActiveForm())
        other->move(pos());
}

QWidget* TBaseForm::GetLastActiveForm()
{
    QWidget* active = QApplication::activeWindow();
    // The active window is used unless it is this form or a backdrop; otherwise the chooser picks
    // one, which may be null.
    if (active && active != this && !IsBackdrop(active))
        return active;
    return NextActiveForm(this);
}

QWidget* TBaseForm::NextActiveForm(QWidget* oldActiveForm)
{
    const std::vector<QWidget*> forms = FormList();
    std::vector<TFormSlot> formSlots;
    int self = -1;
    for (int i = 0; i < static_cast<int>(forms.size()); ++i) {
        formSlots.push_back(SlotOf(forms[i]));
        if (forms[i] == oldActiveForm)
            self = i;
    }
    const int i = NextActiveIndex(formSlots, self);
    return i < 0 ? nullptr : forms[i];
}

// ---- hint bubble, deferred hide --------------------------------------------

void TBaseForm::ShowBaseHint(const QString& str, int holdMs)
{
    FBaseHintHoldMs = holdMs > 0 ? holdMs : BaseHintHoldMs;
    THintBubble* hint = Hint();
    hint->SetText(str);
    hint->SetScale(LayoutScale());
    FBaseHintTime = UiClock().NowMs();
    hint->setGeometry(rect());
    hint->show();
    hint->raise();
    FBaseCustomTimer->Start(100);
}

bool TBaseForm::IsBaseHintVisible() const { return FHint && FHint->isVisibleTo(const_cast<TBaseForm*>(this)); }

THintBubble* TBaseForm::Hint()
{
    if (!FHint)
        FHint = new THintBubble(this);
    return FHint;
}

void TBaseForm::UpdateBaseHints()
{
    if (FHint && !FHint->isHidden()) {
        // With a 1500 ms hold and the bubble shown at 10000, the tick at 11600 sees 1600 > 1500
        // and hides it; earlier ticks only repaint.
        if (UiClock().NowMs() - FBaseHintTime > FBaseHintHoldMs)
            FHint->hide();
        else
            update();
    }
    // The tick stops once no bubble shows, so it runs only while one is up.
    if (!FHint || FHint->isHidden())
        FBaseCustomTimer->Stop();
}

void TBaseForm::HideOnTimer() { FHideTimer->Start(200); }
void TBaseForm::CancelHideOnTimer() { FHideTimer->Stop(); }
bool TBaseForm::IsHidePending() const { return FHideTimer->IsActive(); }

// ---- show, hide, close, deactivate -----------------------------------------

bool TBaseForm::HasTaskBarButton() const
{
    return this == MainForm() || objectName() == QStringLiteral("IOSSplashForm");
}

void TBaseForm::BeforeShow()
{
    if (QWidget* settings = FindControl<QWidget*>(QStringLiteral("SettingsBtn"))) {
        if (!settings->parentWidget() || !settings->parentWidget()->layout())
            settings->move(settings->y() + 3, settings->y());
    }
    // The browser form skips the backdrops, the flag change and getPos.
    if (objectName() == QStringLiteral("BrowserForm"))
        return;
    // The screen scale needs no correction here: Qt sizes are already in
    // device-independent pixels.
    for (QWidget* w : FormList())
        if (IsBackdrop(w) && !IsParked(w))
            w->show();
    const Qt::WindowFlags flags = ShowingFlags();
    if (flags != windowFlags()) {
        // A form not yet made in the window system takes its flags when it
        // is made: setWindowFlags would give it to its parent again and
        // style the whole form a second time before its first showing.
        if (testAttribute(Qt::WA_WState_Created))
            setWindowFlags(flags);
        else
            overrideWindowFlags(flags);
    }
    getPos();
}

Qt::WindowFlags TBaseForm::ShowingFlags() const
{
    Qt::WindowFlags flags = windowFlags();
    flags &= ~Qt::WindowMaximizeButtonHint;
    // Only a parentless form without a task-bar button becomes a tool window; its window-type bits
    // are replaced and the other flags kept.
    if (!HasTaskBarButton() && !parentWidget())
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Tool;
    // A window stays on top of the backdrop also while the backdrop is
    // parked (a window of the program minimised): it returns over the work
    // area when that window comes back, and would then cover this one.
    const std::vector<QWidget*> forms = FormList();
    if (std::any_of(forms.begin(), forms.end(), [](const QWidget* w) { return IsBackdrop(w); }))
        flags |= Qt::WindowStaysOnTopHint;
    else
        flags &= ~Qt::WindowStaysOnTopHint;
    return flags;
}

void TBaseForm::CreateWindowAhead()
{
    if (testAttribute(Qt::WA_WState_Created))
        return;
    // Made with the flags of its showing: different flags at the showing
    // would make the window again.
    if (objectName() != QStringLiteral("BrowserForm")) {
        overrideWindowFlags(ShowingFlags());
        getPos();
    }
    create();
}

void TBaseForm::setVisible(bool visible)
{
    // BeforeShow runs only when a created form goes from hidden to shown, and before Qt shows it,
    // so flags and place are set in time.
    if (visible && !isVisible() && FCreated)
        BeforeShow();
    QDialog::setVisible(visible);
}

void TBaseForm::FormShow()
{
    if (objectName() == QStringLiteral("BrowserForm"))
        return;
    for (QWidget* w : FormList())
        if (IsBackdrop(w) && !IsParked(w) && w->isVisible()) {
            raise();
            activateWindow();
            break;
        }
    if (OnAppAnyFormShow)
        OnAppAnyFormShow(this);
}

void TBaseForm::FormHide() { putPos(); }
void TBaseForm::FormClose() {}

void TBaseForm::FormDeactivate()
{
    // A call that finds the form not minimised re-arms the report, so each minimising is reported
    // once, though both activation loss and the state change reach this method.
    if (!isMinimized()) {
        FMinimizeReported = false;
        return;
    }
    if (FMinimizeReported)
        return;
    FMinimizeReported = true;
    FLastActiveForm = this;
    if (OnAppMinimize)
        OnAppMinimize(this);
}

void TBaseForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only Qt's own show counts; a spontaneous one from the window system is ignored.
    if (!e->spontaneous()) {
        // the window system shows it at its place later: its exposure says when
        FPlaceUnsettled = false;
        FExposedSinceShow = false;
        if (QWindow* window = windowHandle()) {
            window->installEventFilter(this);
            FExposedSinceShow = window->isExposed();
        }
        FormShow();
    }
}

void TBaseForm::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    if (!e->spontaneous()) {
        // Set before FormHide, so the putPos it runs and later place choices see the same exposure
        // state.
        FPlaceUnsettled = !FExposedSinceShow;
        FormHide();
    }
}

int TBaseForm::exec()
{
    // A second exec on a form already in its modal loop is logged and refused.
    if (FModalLoop) {
        LogFileAdd(QStringLiteral("TBaseForm.exec: the window is already shown modally: ") + objectName());
        return QDialog::Rejected;
    }
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    // Delete-on-close is held off so a close during the run cannot delete the form under the loop;
    // it is applied after the loop instead.
    setAttribute(Qt::WA_DeleteOnClose, false);
    const bool wasShowModal = testAttribute(Qt::WA_ShowModal);
    setAttribute(Qt::WA_ShowModal, true);
    setResult(0);
    FModalDone = false;
    QPointer<TBaseForm> guard(this);
    {
        TModalStack::TRun run(this);
        show();
        run.Shown();
        QEventLoop loop;
        // done() may already have run during show(); the loop is then skipped.
        if (!FModalDone) {
            FModalLoop = &loop;
            loop.exec(QEventLoop::DialogExec);
        }
        // A null guard means the form was destroyed in the loop: no member may be touched, and
        // Rejected is returned.
        if (guard)
            FModalLoop = nullptr;
    }
    if (!guard)
        return QDialog::Rejected;
    setAttribute(Qt::WA_ShowModal, wasShowModal);
    // The result is read before the form may delete itself.
    const int res = result();
    if (deleteOnClose)
        delete this;
    return res;
}

void TBaseForm::done(int result)
{
    QPointer<TBaseForm> guard(this);
    // The guard covers the form being destroyed inside QDialog::done.
    QDialog::done(result);
    if (!guard)
        return;
    // Set even before a loop exists, which exec checks after show().
    FModalDone = true;
    if (FModalLoop)
        FModalLoop->exit();
}

void TBaseForm::closeEvent(QCloseEvent* e)
{
    FormClose();
    QDialog::closeEvent(e);
}

void TBaseForm::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    // Losing activation and any window-state change both go to FormDeactivate, which checks for
    // minimising itself.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow())
        FormDeactivate();
    else if (e->type() == QEvent::WindowStateChange)
        FormDeactivate();
}

void TBaseForm::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // Keeps the bubble covering the whole form after a resize.
    if (FHint)
        FHint->setGeometry(rect());
}

} // namespace qm
