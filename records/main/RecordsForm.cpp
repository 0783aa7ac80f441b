/*
 * Runs the main destination window: it builds the page, keeps the list of the current view (a
 * group, the history or a search) in a TPathsList that SwapIn hands to the model and delegate, and
 * turns presses on the list into opening, editing or creating destinations. PreparePathsGrid
 * rebuilds the view from the database after every change. Opening and editing go through the
 * challenge runner when the destination's mode asks for one, then to the browser or the editor,
 * shown modally with activation steps detached. FIsHistory, FInSearch, FGroupMode and
 * FCurrentGroup decide the view, the title and the back arrow.
 */
#include "records/main/RecordsForm.h"
#include "challenge/ChallengeModel.h"
#include "challenge/afterunlock/SplashContentModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/lock/ChallengeRunner.h"
#include "challenge/settings/IqueMode.h"
#include "challenge/FacesWindowService.h"
#include "core/DayNumber.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/ProgramExit.h"
#include "core/db/SqlError.h"
#include "core/launch/ChromeBrowser.h"
#include "core/model/Model.h"
#include "core/script/ScriptParser.h"
#include "core/services/PartnerContentService.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "records/cards/CardsForm.h"
#include "records/main/DestinationOpening.h"
#include "records/main/EndpointNotice.h"
#include "records/main/GroupButton.h"
#include "records/main/GroupModeMenu.h"
#include "records/main/PositionDialog.h"
#include "records/main/StartHint.h"
#include "records/main/PathsDelegate.h"
#include "records/main/PathsModel.h"
#include "records/main/RecordEditorSeam.h"
#include "records/personal/PersonalInfoEditorForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <atomic>
#include <exception>

namespace qm {

// Points at the live main window; the destructor clears it, and QPointer also becomes null by
// itself when the window is deleted.
QPointer<TRecordsForm> RecordsForm;

namespace {
// Readable from any thread through RecordsFormExists; set once the window has registered itself
// and cleared in its destructor.
std::atomic<bool> gRecordsFormExists{false};
// Coalesces RequestPathsGrid calls: while one rebuild is queued, further requests add nothing.
std::atomic<bool> gRebuildPending{false};

// The destination being launched, as the endpoint's threads read it.
void SetLaunchedDestination(int id)
{
    // A negative id clears the launched destination; only a real id also resets its Counter to 0.
    // Without a data module nothing is stored.
    if (TMainDM* dm = TMainDM::Instance()) {
        dm->CurrentChromeScript.ID.store(id);
        if (id >= 0)
            dm->CurrentChromeScript.Counter.store(0);
    }
}

// A clickable area with a picture and a caption beside it (the search
// button of the title line).
class TSearchButton : public QWidget {
public:
    TSearchButton(QWidget* parent, std::function<void()> onClick) : QWidget(parent), FOnClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 0, 6, 0);
        row->setSpacing(4);
        auto* picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("Image80"));
        picture->setPixmap(UiPicture(QStringLiteral("search.svg"), QSize(18, 18)));
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* caption = new QLabel(QStringLiteral("Search"), this);
        caption->setObjectName(QStringLiteral("GroupNameLabel2"));
        caption->setFont(Theme::DesignFont(13, true));
        caption->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(picture);
        row->addWidget(caption);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); } // the release comes here then
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A click counts only when the left button is released inside the area, so dragging off it
        // before releasing does nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && FOnClick)
            FOnClick();
    }

private:
    std::function<void()> FOnClick;
};

} // namespace

bool RecordsFormExists() { return gRecordsFormExists.load(); }

// ---- creation -------------------------------------------------------------------

TRecordsForm::TRecordsForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("RecordsForm"))
{
    LogFileAdd(QStringLiteral("TRecordsForm.FormCreate"));
    // While FIsCreate is set, SetCurrentGroup updates title and buttons but does not build the
    // list.
    FIsCreate = true;
    IUiClock& clock = UiClock();
    FShowTimer = clock.CreateTimer();
    FShowTimer->SetHandler([this] { ShowTimerTimer(); });
    FGridTimer = clock.CreateTimer();
    FGridTimer->SetHandler([this] { GridTimerTimer(); });
    FPosTimer = clock.CreateTimer();
    FPosTimer->SetHandler([this] { PosTimerTimer(); });
    FRepaintTimer = clock.CreateTimer();
    // A one-shot repaint of the list's viewport; FRepaintCount counts how many have run.
    FRepaintTimer->SetHandler([this] {
        FRepaintTimer->Stop();
        ++FRepaintCount;
        FGrid->viewport()->update();
    });
    FSettingsTimer = clock.CreateTimer();
    FSettingsTimer->SetHandler([this] { SettingsTimerTimer(); });
    // the deferred steps after the menu window and after the start screen:
    // one shot each; starting one again replaces the pending one
    FTask = clock.CreateTimer();
    FTask->SetHandler([this] {
        FTask->Stop();
        ShowFirstVideoForm();
    });
    FTask2 = clock.CreateTimer();
    FTask2->SetHandler([this] {
        FTask2->Stop();
        UpdateBtnClick();
    });

    // BuildPage creates the grid, the title and FHelpImage that the steps below use.
    BuildPage();
    BuildPositionControls();
    FinishCreate();
    // the help button is a button of its own here, beside the settings button
    FHelpImage->show();

    // the full-screen backdrop of the start goes with the main window's creation
    RecordsForm = this;
    gRecordsFormExists = true;
    try {
        // Groups are loaded only when the user database is open; a failure is only logged, so the
        // window is still created.
        if (TMainDM::Instance() && TMainDM::Instance()->UserDB().IsOpen())
            Model::GroupManager().LoadFromDB();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TRecordsForm.FormCreate error: ") + QString::fromUtf8(e.what()));
    }
    // FCurrentGroup is -1 first so SetCurrentGroup(0) gets past its same-group check; with
    // FIsCreate set it only marks the button and sets the title.
    SetGroupMode(false);
    FCurrentPathSelected = -1;
    FCurrentGroup = -1;
    SetCurrentGroup(0); // title and button only while creating
    FIsCreate = false;
}

TRecordsForm::~TRecordsForm()
{
    LogFileAdd(QStringLiteral("TRecordsForm.FormDestroy"));
    // Only the registered window clears the globals, so destroying another instance leaves them as
    // they are.
    if (RecordsForm == this) {
        RecordsForm = nullptr;
        gRecordsFormExists = false;
    }
}

void TRecordsForm::BuildPage()
{
    QWidget* page = BuildDesign(true);
    page->setObjectName(QStringLiteral("Image1"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 8, 12, 12);
    column->setSpacing(0);

    // title line: search, list title (or the search field)
    auto* caption = new QWidget(page);
    caption->setObjectName(QStringLiteral("CaptionLayout"));
    caption->setFixedHeight(44);
    auto* captionRow = new QHBoxLayout(caption);
    captionRow->setContentsMargins(0, 0, 0, 0);
    captionRow->setSpacing(6);
    FSearchButton = new TSearchButton(caption, [this] { SearchBtnClick(); });
    FSearchButton->setObjectName(QStringLiteral("Rectangle2"));
    FSearchButton->setFixedWidth(84);
    QSizePolicy keepPlace = FSearchButton->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true); // the title stays centred in group mode
    FSearchButton->setSizePolicy(keepPlace);
    captionRow->addWidget(FSearchButton);
    auto* titleBox = new QWidget(caption);
    titleBox->setObjectName(QStringLiteral("GroupNameRectangle"));
    auto* titleRow = new QHBoxLayout(titleBox);
    titleRow->setContentsMargins(0, 0, 0, 0);
    FTitle = new QLabel(titleBox);
    FTitle->setObjectName(QStringLiteral("GroupNameLabel"));
    FTitle->setAlignment(Qt::AlignCenter);
    FTitle->setFont(Theme::DesignFont(16, true));
    FTitle->setMinimumWidth(1);
    FTitle->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
    FTitle->setCursor(Qt::PointingHandCursor);
    // The title's events go to this form's event filter, which makes the title clickable.
    FTitle->installEventFilter(this);
    titleRow->addWidget(FTitle);
    FSearchEdit = new QLineEdit(titleBox);
    FSearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    FSearchEdit->setPlaceholderText(QStringLiteral("Name or position"));
    FSearchEdit->setFont(Theme::DesignFont(15));
    FSearchEdit->setClearButtonEnabled(true);
    FSearchEdit->setStyleSheet(QStringLiteral("QLineEdit{background:white;border:1px solid %1;border-radius:6px;"
                                              "padding:3px 8px;color:%2;}")
                                   .arg(Theme::Css(Theme::Outline), Theme::Css(Theme::Ink)));
    FSearchEdit->hide();
    titleRow->addWidget(FSearchEdit);
    // Every change of the text, each keystroke included, rebuilds the search list; SearchBtnClick
    // clears the field under a signal blocker to avoid one such rebuild.
    connect(FSearchEdit, &QLineEdit::textChanged, this, [this] { SearchEditChange(); });
    captionRow->addWidget(titleBox, 1);
    captionRow->addSpacing(48);
    column->addWidget(caption);
    column->addSpacing(6);

    // why the browser extension cannot reach the program, while it cannot
    FEndpointNotice = new TEndpointNotice(page);
    auto* noticeBox = new QVBoxLayout;
    noticeBox->setContentsMargins(0, 0, 0, 6);
    noticeBox->addWidget(FEndpointNotice);
    column->addLayout(noticeBox);

    // the list, on the group-mode background
    auto* center = new QWidget(page);
    center->setObjectName(QStringLiteral("CenterLayout"));
    auto* centerColumn = new QVBoxLayout(center);
    centerColumn->setContentsMargins(0, 0, 0, 0);
    FGroupRectangle = new QWidget(center);
    FGroupRectangle->setObjectName(QStringLiteral("GroupRectangle"));
    FGroupRectangle->setAttribute(Qt::WA_StyledBackground);
    FGroupRectangle->setStyleSheet(QStringLiteral("#GroupRectangle{background:#A6CFE4;border-radius:10px;}"));
    // Kept below the list, it shows only in group mode, as the frame that the centre's 6-pixel
    // margins leave around the list.
    FGroupRectangle->lower();
    center->installEventFilter(this);

    FModel = new TPathsModel(this);
    FDelegate = new TPathsDelegate(this);
    // The delegate fetches each painted row's destination with decrypt true, so a script is
    // decrypted the first time its row is drawn.
    FDelegate->RecordFor = [this](int id) -> const TPathRecord* { return GetRecord(id, true); };
    FGrid = new QListView(center);
    FGrid->setObjectName(QStringLiteral("PathsGrid"));
    FGrid->setModel(FModel);
    FGrid->setItemDelegate(FDelegate);
    FGrid->setUniformItemSizes(true);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setMouseTracking(true);
    FGrid->setStyleSheet(QStringLiteral("QListView{background:white;border:1px solid %1;border-radius:8px;}")
                             .arg(Theme::Css(Theme::CardLine)));
    // Both the view and its viewport are filtered: mouse presses arrive at the viewport, keys and
    // focus at the view.
    FGrid->installEventFilter(this);
    FGrid->viewport()->installEventFilter(this);
    centerColumn->addWidget(FGrid);
    column->addWidget(center, 1);

    FAniIndicator = new QLabel(QStringLiteral("Loading\u2026"), center);
    FAniIndicator->setObjectName(QStringLiteral("AniIndicator"));
    FAniIndicator->hide();
    column->addSpacing(10);

    // group bar and the new-destination button
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("GroupsLayoutNew"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(3);
    for (int i = 0; i < GroupButtonCount; ++i) {
        // Button 0 shows a star and stands for the popular destinations; the others show their
        // number.
        auto* b = new TGroupButton(bar, i == 0 ? TGroupButton::gfStar : TGroupButton::gfNumber, QString::number(i));
        b->setObjectName(QStringLiteral("Group%1NewRectangle").arg(i));
        b->setFixedSize(24, 32);
        b->setToolTip(i == 0 ? QStringLiteral("Popular Destinations") : QStringLiteral("Group %1").arg(i));
        // i is captured by value, so each button selects its own group.
        connect(b, &QAbstractButton::clicked, this, [this, i] { SetCurrentGroup(i); });
        barRow->addWidget(b);
        FGroupButtons[std::size_t(i)] = b;
    }
    FHistoryButton =
        new TGroupButton(bar, TGroupButton::gfPicture, {}, UiPicture(QStringLiteral("history.svg"), QSize(18, 18)));
    FHistoryButton->setObjectName(QStringLiteral("HistoryIcon"));
    FHistoryButton->setFixedSize(24, 32);
    FHistoryButton->setToolTip(QStringLiteral("History"));
    connect(FHistoryButton, &QAbstractButton::clicked, this, [this] { HistoryBtnClick(); });
    barRow->addWidget(FHistoryButton);
    bottom->addWidget(bar);
    bottom->addStretch(1);
    auto* add = new TClickArea(page);
    add->setObjectName(QStringLiteral("Image79"));
    add->SetPicture(UiPicture(QStringLiteral("add-destination.svg"), QSize(34, 34)));
    add->setFixedSize(36, 36);
    add->setToolTip(QStringLiteral("New destination"));
    connect(add, &TClickArea::Clicked, this, [this] { Rectangle21Click(); });
    FNewButton = add;
    bottom->addWidget(add);
    column->addLayout(bottom);

    // top bar: back arrow; help and settings at the right
    TTopBar* top = TopBar();
    connect(top->NavLeft(), &TClickArea::Clicked, this, [this] { NavLeftLayoutClick(); });
    connect(top->TitleImage(), &TClickArea::Clicked, this, [this] { SetCurrentGroup(0); });
    // The banner's layout is taken as a QHBoxLayout; help and settings are appended to it after
    // NavRigth.
    auto* banner = static_cast<QHBoxLayout*>(top->NavRigth()->parentWidget()->layout());
    FHelpImage = new TClickArea(top->NavRigth()->parentWidget());
    FHelpImage->setObjectName(QStringLiteral("HelpImage"));
    FHelpImage->SetPicture(UiPicture(QStringLiteral("help-small.svg"), QSize(24, 24)));
    FHelpImage->setFixedWidth(34);
    FHelpImage->setToolTip(QStringLiteral("Help"));
    connect(FHelpImage, &TClickArea::Clicked, this, [this] { HelpImageClick(); });
    banner->addWidget(FHelpImage);
    FSettingsBtn = new TClickArea(top->NavRigth()->parentWidget());
    FSettingsBtn->setObjectName(QStringLiteral("SettingsBtn"));
    FSettingsBtn->SetPicture(UiPicture(QStringLiteral("settings.svg"), QSize(24, 24)));
    FSettingsBtn->setFixedWidth(40);
    FSettingsBtn->setToolTip(QStringLiteral("Start screen"));
    connect(FSettingsBtn, &TClickArea::Clicked, this, [this] { SettingsBtnClick(); });
    banner->addWidget(FSettingsBtn);
}

// ---- showing and activation ------------------------------------------------------

void TRecordsForm::changeEvent(QEvent* e)
{
    TBaseForm::changeEvent(e);
    // FActivateAttached is cleared around modal windows and the challenge of an opening, so an
    // activation then neither frees the kept windows nor starts a rebuild.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && FActivateAttached)
        FormActivate();
}

void TRecordsForm::FormActivate()
{
    // Every activation while the history is shown goes back to group 0.
    if (FIsHistory)
        SetCurrentGroup(0);
    // The windows of the cards and the personal information that the
    // destination editor keeps between its openings go with it: they held
    // decrypted values. So does a browser window that Chrome made
    // unnecessary.
    FreeKeptWindows();
    // The rebuild is deferred to the grid timer rather than run here, and that timer also scrolls
    // to the top.
    if (FPrepareGridOnActivate) {
        FPrepareGridOnActivate = false;
        FGridTimer->Start(GridIntervalMs);
    }
}

void TRecordsForm::FreeKeptWindows()
{
    // A window still running modally is left alone and only freed on a later activation.
    if (PersonalInfoEditor && !PersonalInfoEditor->IsRunningModal())
        FreeForm(PersonalInfoEditor);
    if (CardsForm && !CardsForm->IsRunningModal())
        FreeForm(CardsForm);
    InAppBrowser().Free();
}

void TRecordsForm::GridTimerTimer()
{
    // One-shot: stopped first so it does not fire again.
    FGridTimer->Stop();
    PreparePathsGrid();
    // After a deferred rebuild the list always starts at the top.
    ScrollToTop();
}

void TRecordsForm::ComeBack()
{
    CancelHideOnTimer();
    // During program exit the window is not shown again; the pending hide is cancelled either way.
    if (IsProgramExiting())
        return;
    show();
    raise();
    activateWindow();
    ShowPendingHint();
}

void TRecordsForm::ScrollToTop() { FGrid->scrollToTop(); }

void TRecordsForm::ClearFocus()
{
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

void TRecordsForm::ShowModalDetached(const std::function<void()>& show)
{
    // the window system may still activate this window while another one is
    // up modally; the activation steps (which free the browser window) wait
    const bool attached = FActivateAttached;
    FActivateAttached = false;
    show();
    // The previous value is restored rather than true, so a detached stretch inside
    // ExecuteSelected stays detached after a nested modal window.
    FActivateAttached = attached;
}

// ---- the list ------------------------------------------------------------------------

void TRecordsForm::SwapIn(TPathsList list)
{
    FList = std::move(list);
    // Each swapped-in list gets the handler anew, and FScriptErrorShown is reset so it may report
    // one unreadable script.
    FList.OnScriptError = [this](int id, const QString& reason) { ScriptError(id, reason); };
    FScriptErrorShown = false;
    // Search results hide the position numbers, since their rows are matches rather than
    // positions.
    FDelegate->SetShowNumbers(FList.View() != TPathsList::pvSearch);
    FModel->SetCells(FList.Cells());
    // After the model reset no row is current; outside search the first row is chosen.
    if (FModel->rowCount() > 0 && !FInSearch)
        FGrid->setCurrentIndex(FModel->index(0));
}

void TRecordsForm::ShowBuildError(const char* routine, const std::exception& e)
{
    const QString reason = QString::fromUtf8(e.what());
    LogFileAdd(QStringLiteral("TRecordsForm.%1 error: %2").arg(QLatin1String(routine), reason));
    FAniIndicator->hide();
    ShowErrorMessage(QStringLiteral("The destination list could not be read: %1").arg(reason));
}

void TRecordsForm::ScriptError(int id, const QString& reason)
{
    Q_UNUSED(reason);
    // Only the first failure per swapped-in list shows a message; later ones show nothing.
    if (FScriptErrorShown)
        return;
    FScriptErrorShown = true;
    // not from inside the painting that found it
    QMetaObject::invokeMethod(
        this,
        [id] {
            ShowErrorMessage(QStringLiteral("The data of destination %1 cannot be read; it stays listed but cannot be "
                                            "opened. The log file has the details.")
                                 .arg(id));
        },
        Qt::QueuedConnection);
}

// census is passed through to the group build; callers such as RequestPathsGrid pass none and take
// its default.
bool TRecordsForm::PreparePathsGrid(bool census)
{
    FAniIndicator->show();
    FRefreshNeed = false;
    // Any rebuild leaves search mode and drops the index, so the next search reads the vault
    // again.
    if (FInSearch) {
        FInSearch = false;
        FSearchEdit->hide();
        FTitle->show();
    }
    FSearchIndex.Clear();
    try {
        SwapIn(ViewList(TMainDM::RequireUserDB(), census));
    } catch (const std::exception& e) {
        // On failure the previous list stays shown and false is returned; ShowBuildError hides the
        // loading indicator.
        ShowBuildError("PreparePathsGrid", e);
        return false;
    }
    FAniIndicator->hide();
    return true;
}

TPathsList TRecordsForm::ViewList(TSqliteConnection& db, bool census) const
{
    // The history build takes no census; only a group build passes it on to TPathsList::ForGroup.
    return FIsHistory ? TPathsList::ForHistory(db)
                      : TPathsList::ForGroup(Model::GroupManager(), FCurrentGroup, db, census);
}

void TRecordsForm::RequestPathsGrid()
{
    QCoreApplication* app = QCoreApplication::instance();
    // exchange(true) returns the old flag, so a call while a rebuild is queued adds nothing. The
    // call is posted to the application object, and the window is looked up again when it runs;
    // the flag is cleared before the rebuild, so a request made during it queues another.
    if (!app || gRebuildPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        app,
        [] {
            gRebuildPending = false;
            if (RecordsForm && !IsProgramExiting())
                RecordsForm->PreparePathsGrid();
        },
        Qt::QueuedConnection);
}

TPathRecord* TRecordsForm::GetRecord(int id, bool decrypt) { return FList.GetRecord(id, decrypt); }

QString TRecordsForm::GroupTitle(int group) const
{
    // group mode names every group by its own name, group 0 too
    if (group == 0 && !FGroupMode)
        return QStringLiteral("Popular Destinations");
    TGroupsManager& groups = Model::GroupManager();
    if (group >= 0 && group < groups.GroupCount())
        return groups.GetGroups(group).name;
    // A group index the manager does not know shows as its number, for example "7".
    return QString::number(group);
}

void TRecordsForm::SetTitle(const QString& text)
{
    FTitle->setText(text);
    FTitle->setToolTip(text);
}

void TRecordsForm::SetCurrentGroup(int group)
{
    // Choosing the shown group again does nothing, unless it leaves history or search.
    if (!FIsHistory && group == FCurrentGroup && !FInSearch)
        return;
    FIsHistory = false;
    FCurrentGroup = group;
    SetClickedGroupButton(group);
    // A negative group keeps the old title.
    if (group >= 0)
        SetTitle(GroupTitle(group));
    // In search, SearchBtnClick switches search off and rebuilds the list for the new group.
    if (FInSearch)
        SearchBtnClick();
    else if (!FIsCreate)
        PreparePathsGrid();
}

void TRecordsForm::SetClickedGroupButton(int index)
{
    for (int i = 0; i < GroupButtonCount; ++i)
        FGroupButtons[std::size_t(i)]->SetFill(i == index ? TGroupButton::Chosen : TGroupButton::Normal);
    // HistoryIndex marks the history button chosen and every group button normal.
    FHistoryButton->SetFill(index == HistoryIndex ? TGroupButton::Chosen : TGroupButton::Normal);
}

TGroupButton* TRecordsForm::GroupButton(int index) const
{
    // Returns nullptr for an index that is neither HistoryIndex nor a group button.
    if (index == HistoryIndex)
        return FHistoryButton;
    return index >= 0 && index < GroupButtonCount ? FGroupButtons[std::size_t(index)] : nullptr;
}

void TRecordsForm::SetGroupMode(bool value)
{
    FGroupMode = value;
    if (!value && FGroupMenu)
        FGroupMenu->hide();
    FGroupRectangle->setVisible(value);
    // Search is unavailable in group mode; SearchBtnClick also returns at once there.
    FSearchButton->setVisible(!value);
    FTitle->setAlignment(Qt::AlignCenter);
    FGroupRectangle->lower();
    // The 6-pixel margin reveals FGroupRectangle around the list in group mode and is removed
    // otherwise.
    if (auto* center = FGroupRectangle->parentWidget())
        center->layout()->setContentsMargins(value ? QMargins(6, 6, 6, 6) : QMargins());
}

void TRecordsForm::HistoryBtnClick()
{
    if (FGroupMenu)
        FGroupMenu->hide();
    SetGroupMode(false);
    // Pressing History while it is shown only leaves group mode.
    if (FIsHistory)
        return;
    SetClickedGroupButton(HistoryIndex);
    FIsHistory = true;
    SetTitle(QStringLiteral("History"));
    PreparePathsGrid();
}

void TRecordsForm::SearchBtnClick()
{
    if (FGroupMode)
        return;
    FInSearch = !FInSearch;
    FTitle->setVisible(!FInSearch);
    FSearchEdit->setVisible(FInSearch);
    if (FInSearch) {
        {
            // The blocker keeps the clearing from running SearchEditChange, which would otherwise
            // rebuild the list.
            const QSignalBlocker quiet(FSearchEdit);
            FSearchEdit->clear();
        }
        // the list shown stays until something is typed
        try {
            FSearchIndex.Load(TMainDM::RequireUserDB());
        } catch (const std::exception& e) {
            // A failed index load is reported but search still opens; SearchEditChange loads the
            // index again whenever it is not loaded.
            ShowBuildError("SearchBtnClick", e);
        }
        ScaledArea()->FocusControl(FSearchEdit);
    } else {
        PreparePathsGrid();
    }
}

void TRecordsForm::SearchEditChange()
{
    if (!FInSearch)
        return;
    try {
        TSqliteConnection& db = TMainDM::RequireUserDB();
        if (FSearchEdit->text().isEmpty()) {
            // an emptied search shows the group again, not an empty list
            SwapIn(ViewList(db));
            return;
        }
        if (!FSearchIndex.IsLoaded())
            FSearchIndex.Load(db);
        // Each keystroke swaps in a new list filtered from the in-memory index: "12" matches
        // positions such as 12 or 112 and any name containing "12".
        SwapIn(TPathsList::ForSearch(FSearchIndex, FSearchEdit->text(), db));
    } catch (const std::exception& e) {
        ShowBuildError("SearchEditChange", e);
    }
}

// Switching groups wraps: left of group 0 goes to the last group, and right of the last goes back
// to 0.
void TRecordsForm::SwipeLeft() { SetCurrentGroup(FCurrentGroup <= 0 ? GroupButtonCount - 1 : FCurrentGroup - 1); }
void TRecordsForm::SwipeRight() { SetCurrentGroup(FCurrentGroup >= GroupButtonCount - 1 ? 0 : FCurrentGroup + 1); }

// ---- pressing ----------------------------------------------------------------------------

int TRecordsForm::SelectedRow() const
{
    const QModelIndex current = FGrid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TRecordsForm::PathsGridMouseDown(const QPointF& pos, const QPointF& global)
{
    LogFileAdd(QStringLiteral("PathsGridMouseDown:(%1;%2)").arg(pos.x()).arg(pos.y()));
    // With no rows a press neither selects a row nor arms the position timer.
    if (FModel->rowCount() == 0)
        return;
    const QModelIndex under = FGrid->indexAt(pos.toPoint());
    // Press returns true when x lies within the number zone plus PositionPressExtra; that arms the
    // long-press timer of the position dialog.
    const bool startPos = FPress.Press(global, pos.x(), under.isValid(), UiClock().NowMs());
    if (under.isValid()) {
        FGrid->setCurrentIndex(under);
        // the pressed row's fill shows at once, whatever the list does meanwhile
        FRepaintTimer->Start(RepaintDelayMs);
    }
    // A timer left from an earlier press is stopped first, so only this press can open the dialog.
    FPosTimer->Stop();
    if (startPos)
        FPosTimer->Start(PosIntervalMs);
}

void TRecordsForm::PathsGridMouseMove(const QPointF& global)
{
    // Moving more than TapDistance from the press point stops the long press; if the pointer is
    // still that far away at release, the release is no tap.
    if (FModel->rowCount() > 0 && FPress.MovedAway(global))
        FPosTimer->Stop();
}

void TRecordsForm::PathsGridMouseUp(const QPointF& pos, const QPointF& global)
{
    if (FModel->rowCount() == 0 || (FPosLayout && FPosLayout->isVisible()))
        return; // the release of the press that opened the position dialog
    // A tap from the list never asks for the destination to be opened after the editor saves.
    FExecuteDestination = false;
    FPosTimer->Stop();
    const TReleaseAction action = FPress.Release(global, pos.x(), FGrid->viewport()->width(), UiClock().NowMs());
    if (action == raNone)
        return;
    // The row made current on press is remembered so ReselectCurrent can bring it back after a
    // modal step.
    FCurrentPathSelected = SelectedRow();
    switch (action) {
    case raCall: ExecuteSelected(true); break;
    case raOpen: ExecuteSelected(false); break;
    case raEdit: EditSelectedSecure(); break;
    case raCloseUpAsk: UpAllRecordsDialog(); break;
    case raNone: break;
    }
}

void TRecordsForm::PathsGridExit() { FPosTimer->Stop(); }

bool TRecordsForm::ReselectCurrent()
{
    // Restores FCurrentPathSelected when it is a valid row that is not current, scrolling it into
    // view; returns whether any row is current.
    if (FCurrentPathSelected >= 0 && FCurrentPathSelected < FModel->rowCount() &&
        SelectedRow() != FCurrentPathSelected) {
        const QModelIndex index = FModel->index(FCurrentPathSelected);
        FGrid->setCurrentIndex(index);
        FGrid->scrollTo(index);
    }
    return SelectedRow() >= 0;
}

// ---- opening ---------------------------------------------------------------------------

void TRecordsForm::LoadUserSettings(const char* routine)
{
    // Reloads the user's splash settings after a challenge; a failure is only logged under the
    // caller's routine name.
    try {
        Model::LibraryManager().LoadUserSplashScreenSettings();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TRecordsForm.%1 error: %2").arg(QLatin1String(routine), QString::fromUtf8(e.what())));
    }
}

void TRecordsForm::ExecuteSelected(bool call)
{
    // In group mode the list does not open destinations.
    if (FGroupMode)
        return;
    ReselectCurrent();
    LogFileAdd(call ? QStringLiteral("ExecuteSelected(True)") : QStringLiteral("ExecuteSelected(False)"));
    // The launched destination is cleared first, so an opening that fails or is cancelled leaves
    // none set for the endpoint.
    SetLaunchedDestination(-1);
    const int id = FList.IdOfRow(SelectedRow());
    if (id < 0)
        return;
    TPathRecord* record = GetRecord(id, true);
    if (!record)
        return;
    // With decrypt true, GetRecord has already tried the script; one that failed cannot be opened.
    if (FList.IsFailed(id)) {
        ShowErrorMessage(QStringLiteral("This destination cannot be opened: its data cannot be read."));
        return;
    }
    try {
        // A failed stamp is reported, but the opening goes on.
        StampDateOpened(TMainDM::RequireUserDB(), id, NowAsDayNumber());
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("ExecuteSelected error: ") + e.Message());
        ShowErrorMessage(e.Message());
    }
    TDestinationOpening opening;
    try {
        TScriptParser parser;
        // The script in clear is parsed again to read how the destination opens: its address,
        // browser values and challenge mode.
        parser.ParseOperationsText(record->Command);
        opening = ReadDestinationOpening(parser);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("ExecuteSelected: destination %1 does not parse: %2").arg(id).arg(QString::fromUtf8(e.what())));
        ShowErrorMessage(QStringLiteral("This destination cannot be opened: its steps cannot be read."));
        return;
    }
    if (call)
        return; // the number zone only stamps the opening (the history)

    // Only a destination with an address is set for the endpoint; otherwise -1.
    const int launched = opening.HasAddress ? id : -1;
    if (!IqueModes::ApplyToSettings(opening.Mode, Model::CurrentSettings)) {
        // "None": no challenge
        SetLaunchedDestination(launched);
        ShowBrowser(opening.Browser);
        return;
    }
    // Before the challenge the window is hidden and activation steps are detached; ComeBack and
    // FActivateAttached below undo both.
    ClearFocus();
    HideOnTimer();
    FActivateAttached = false;
    const QString partner = PartnerCodeForName(TMainDM::RequireUserDB(), record->Name);
    // A name linked to a partner code loads that partner's rotated splash content for the screen
    // shown after unlocking.
    if (!partner.isEmpty()) {
        Model::SplashContent() = PartnerContent().LoadAndRotateSplashImages(partner);
        Model::ShowAfterUnlockForm = true;
    }
    // The callback captures copies of the values and a QPointer, so it touches neither record nor
    // a deleted window.
    const TBrowserValues values = opening.Browser;
    QPointer<TRecordsForm> self(this);
    // The after-unlock flag is cleared whatever the outcome; the browser opens only when passed is
    // true.
    ChallengeRunner().Run(this, [self, values, launched](bool passed) {
        Model::ShowAfterUnlockForm = false;
        if (!self)
            return;
        self->LoadUserSettings("ExecuteSelected");
        if (!passed)
            return;
        // only a passed challenge lets the endpoint serve this destination
        SetLaunchedDestination(launched);
        self->ShowBrowser(values);
    });
    // The window may be deleted while Run is going on; nothing more touches it then.
    if (!self)
        return;
    // Activation steps are attached again before ComeBack, so the next activation frees the kept
    // windows again.
    FActivateAttached = true;
    ComeBack();
}

void TRecordsForm::ShowBrowser(const TBrowserValues& values)
{
    ClearFocus();
    if (ChromePluginExists() && OpenUrlFromChrome(values.Url))
        return; // the extension asks the endpoint for the rest
    IInAppBrowserService& browser = InAppBrowser();
    browser.Prepare(values);
    HideOnTimer();
    // The in-app browser runs modally with activation detached; ComeBack then shows this window
    // again.
    ShowModalDetached([&browser, this] { browser.ShowModal(this); });
    ComeBack();
    ScrollToTop();
}

// ---- editing and creating ------------------------------------------------------------------

void TRecordsForm::EditSelectedSecure()
{
    LogFileAdd(QStringLiteral("EditSelectedSecure"));
    if (!ReselectCurrent())
        return;
    const int id = FList.IdOfRow(SelectedRow());
    if (id < 0) {
        EditSelected(); // an empty position: a new destination there
        return;
    }
    TPathRecord* record = GetRecord(id, true);
    if (!record)
        return;
    TIqueMode mode = imDef;
    try {
        TScriptParser parser;
        parser.ParseOperationsText(record->Command);
        mode = parser.ServiceInfo()->GetIqueMode();
    } catch (const std::exception& e) {
        // a damaged script still asks for the challenge before anyone edits it
        LogFileAdd(QStringLiteral("EditSelectedSecure: destination %1: %2").arg(id).arg(QString::fromUtf8(e.what())));
        mode = im33New;
    }
    // A destination whose mode asks for no challenge goes straight to the editor.
    if (!IqueModes::ApplyToSettings(mode, Model::CurrentSettings)) {
        EditSelected();
        return;
    }
    HideOnTimer();
    QPointer<TRecordsForm> self(this);
    ChallengeRunner().Run(this, [self](bool passed) {
        if (!self)
            return;
        self->ClearFocus();
        self->LoadUserSettings("EditSelectedSecure");
        if (passed)
            self->EditSelected();
    });
    if (self)
        ComeBack();
}

void TRecordsForm::EditSelected()
{
    if (!ReselectCurrent())
        return;
    const int row = SelectedRow();
    const int id = FList.IdOfRow(row);
    if (id < 0) {
        // Rows are positions counted from 1, so row 4 opens a new destination at position 5 of the
        // current group.
        CreateNewRecord(row + 1, FCurrentGroup);
        return;
    }
    TPathRecord* record = GetRecord(id, true);
    if (!record)
        return;
    if (FList.IsFailed(id)) {
        ShowErrorMessage(QStringLiteral("This destination cannot be edited: its data cannot be read."));
        return;
    }
    Model::CurrentPath().Assign(record);
    TRecordEditorRequest request;
    request.EditMode = emEdit;
    request.Pos = record->Pos;
    request.GroupIndex = FCurrentGroup;
    request.GroupId = record->GroupID;
    request.ExecuteDestination = FExecuteDestination;
    request.NeedBrowserNewTask = true;
    ClearFocus();
    HideOnTimer();
    // ShowEditor returns only once the editor has closed, so request outlives its use by reference
    // here.
    ShowModalDetached([&request, this] { RecordEditor().ShowEditor(this, request); });
    // The list is rebuilt after the editor, then FormActivate runs by hand, since activation was
    // detached while the editor was up.
    PreparePathsGrid();
    FormActivate();
    ComeBack();
    ScrollToTop();
}

void TRecordsForm::CreateNewRecord(int pos, int group, const QString& url, const QString& aname,
                                   const QString& login, const QString& email, const QString& pass,
                                   const QString& importFile)
{
    // A negative group, such as FCurrentGroup -1, falls back to group 0.
    const int groupIndex = group < 0 ? 0 : group;
    TGroupsManager& groups = Model::GroupManager();
    TRecordEditorRequest request;
    request.EditMode = emNew;
    request.GroupIndex = groupIndex;
    try {
        // A throwing lookup stops here, before CurrentPath is touched, so the editor does not
        // open.
        request.GroupId = groups.GetGroups(groupIndex).id;
        // pos -1 asks the groups manager for the group's first free position counting from 1.
        request.Pos = pos == -1 ? groups.GetFirstEmptyPos(groupIndex, 1) : pos;
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("CreateNewRecord error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QStringLiteral("The group of the new destination is not in the vault."));
        return;
    }
    request.Name = aname;
    request.Url = url;
    request.UserName = login;
    request.Email = email;
    request.Pass = pass;
    request.ExecuteDestination = FExecuteDestination;
    request.NeedBrowserNewTask = true;
    request.ImportFile = importFile;

    TPathRecord& current = Model::CurrentPath();
    // CurrentPath is reset to a fresh record so nothing of a destination edited earlier carries
    // into the new one.
    current = TPathRecord();
    current.IsNew = true;
    current.IsManual = true;
    current.Pos = request.Pos;
    current.GroupID = request.GroupId;

    ClearFocus();
    HideOnTimer();
    ShowModalDetached([&request, this] { RecordEditor().ShowEditor(this, request); });
    PreparePathsGrid();
    ComeBack();
}

void TRecordsForm::Rectangle21Click(const QString& importFile)
{
    ClearFocus();
    // The new-destination button never asks for the destination to be opened after saving.
    FExecuteDestination = false;
    CreateNewRecord(-1, FCurrentGroup, {}, {}, {}, {}, {}, importFile);
}

// ---- top bar, keys, leaving ---------------------------------------------------------------

void TRecordsForm::NavLeftLayoutClick()
{
    // The back arrow steps out one level: group mode first, then search, history or another group
    // back to group 0; only at group 0 does it ask to exit.
    if (FGroupMode) {
        ClearFocus();
        SetGroupMode(false);
        return;
    }
    if (FInSearch || FIsHistory || FCurrentGroup != 0) {
        SetCurrentGroup(0);
        return;
    }
    ClearFocus();
    ExitProgram();
}

bool TRecordsForm::AskExit()
{
    if (IsProgramExiting())
        return true;
    // Blocks a second question while the first is still open, for example a close event during the
    // message box.
    if (FExitAsked)
        return false; // the question is up already
    FExitAsked = true;
    const bool yes = YesNoMessage(QStringLiteral("Are you sure you want to exit?")) == mrYes;
    FExitAsked = false;
    return yes;
}

void TRecordsForm::ExitProgram()
{
    if (AskExit())
        done(mrOk);
}

void TRecordsForm::closeEvent(QCloseEvent* e)
{
    // A declined close keeps the window open by ignoring the event.
    if (!AskExit()) {
        e->ignore();
        return;
    }
    TBaseForm::closeEvent(e);
    done(mrOk);
}

// At group 0 outside search, history and group mode, Escape does nothing, and the base class never
// sees it, so the window is not closed by it.
void TRecordsForm::reject()
{
    // Escape steps back like the arrow, but never asks to exit
    if (FGroupMode || FInSearch || FIsHistory || FCurrentGroup != 0)
        NavLeftLayoutClick();
}

void TRecordsForm::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    // Arrow keys switch groups with wrap-around, as swipes do; F1 opens help.
    case Qt::Key_Left: SwipeLeft(); return;
    case Qt::Key_Right: SwipeRight(); return;
    case Qt::Key_F1: HelpImageClick(); return;
    default: TBaseForm::keyPressEvent(e);
    }
}

void TRecordsForm::keyReleaseEvent(QKeyEvent* e)
{
    // The Back key exits through ProgramExit unless the on-screen keyboard is up; then it goes on
    // to the base form.
    if (e->key() == Qt::Key_Back && !IsKeyboardShown()) {
        e->accept();
        ClearFocus();
        ProgramExit();
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

void TRecordsForm::SettingsBtnClick()
{
    if (FGroupMode) {
        // In group mode the settings button toggles the group menu, which PlaceOverlays positions
        // before it shows.
        PlaceOverlays();
        TGroupModeMenu* menu = GroupMenu();
        menu->setVisible(!menu->isVisible());
        if (menu->isVisible())
            menu->raise();
        return;
    }
    ShowFirstVideoForm();
}

// Fires once: it is stopped before acting.
void TRecordsForm::SettingsTimerTimer()
{
    FSettingsTimer->Stop();
    SettingsBtnClick();
}

void TRecordsForm::HelpImageClick() { OpenHelpForm(this, htmRecords); }

} // namespace qm
