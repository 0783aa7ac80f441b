// The Add page of the faces window: the two grids, their buttons, the drag
// of a face across the page and the changes of the lists.
#include "pictures/faces/BaseMainForm.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/PictureKind.h"
#include "core/ui/Theme.h"
#include "core/ui/UiClock.h"
#include "pictures/faces/FaceGridView.h"
#include "pictures/faces/PageButton.h"
#include "pictures/impexp/ImpExpPage.h"
#include "pictures/tags/TagEditorForm.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace qm {
namespace {
// Fill of the active selector, and the outline of both selectors while no drop is pending.
const QColor kAddTabSelectorOn = QColor::fromRgba(0xFFC9E1EE);
// Outline, 3 px wide, of the selector that a dragged face would drop on.
const QColor kDropStroke = QColor::fromRgba(0xFF22B28C);
// Design coordinates of the Add page. The panels start at y 46 and end at 46 + 296 = 342.
constexpr int kAddGridLeft = 32;
constexpr int kAddGridTop = 46;
constexpr int kAddGridHeight = 296;
constexpr int kKindNoteHeight = 46; // the lists give way to the note
// Ink of the note's text and border; BuildAddTab gives the note its own light fill.
const QColor kKindNoteInk{0xC2, 0x41, 0x0C};

// A selector of the Add page: a caption and the list's count; a click
// chooses the list. During a drag it is the other list's drop target.
class TSelector : public QWidget {
public:
    // onClick runs on a release inside the widget, and name becomes the object name.
    TSelector(QWidget* parent, const QString& name, const QString& caption, std::function<void()> onClick)
        : QWidget(parent), FCaption(caption), FOnClick(std::move(onClick))
    {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
    }
    // Right-aligned count label. BuildAddTab makes and places it, not the constructor, so it is
    // null until then.
    QLabel* Count = nullptr;
    // Set by SetCurrentAddTabMode. It fills the box and picks the caption font.
    bool Active = false;
    // Set by SetDragStroke while a dragged face is over this selector. It swaps the thin outline
    // for the 3 px drop outline.
    bool DropStroke = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(DropStroke ? QPen(kDropStroke, 3) : QPen(kAddTabSelectorOn, 1.5));
        p.setBrush(Active ? kAddTabSelectorOn : QColor(Qt::white));
        // The rect is inset by 1.5 so that a pen up to 3 wide, centred on the edge, stays inside
        // the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
        p.setPen(Theme::Ink);
        p.setFont(Theme::DesignFont(13, Active));
        // The caption starts at x 10 in a width of width-46, leaving the right side to the count
        // label. On the 140-wide selectors that is 94 px.
        p.drawText(QRectF(10, 0, width() - 46, height()), Qt::AlignVCenter | Qt::AlignLeft, FCaption);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Fires only if the release lands inside the widget, so pressing and then sliding off
        // cancels the click.
        if (rect().contains(e->position().toPoint()) && FOnClick)
            FOnClick();
    }

private:
    QString FCaption;
    std::function<void()> FOnClick;
};

// Unchecked cast. Pass only the two selector widgets made in BuildAddTab.
TSelector* AsSelector(QWidget* w) { return static_cast<TSelector*>(w); }
} // namespace

// Builds every child of the Add page at fixed design coordinates. It must run before the other
// methods here, which use the grids, panels, selectors, FRemoveBtn, FChooseRectangle and the
// kind-check members it creates.
void TBaseMainForm::BuildAddTab(QWidget* page)
{
    // the two lists' selectors
    auto* personal = new TSelector(page, QStringLiteral("PersonalRadioLayout"), QStringLiteral("Familiar"),
                                   [this] { PersonalRadioLayoutClick(); });
    // The selectors sit side by side at y 6, each 140 wide with a 6 px gap: one at x 32, the other
    // at x 178.
    personal->setGeometry(kAddGridLeft, 6, 140, 34);
    auto* community = new TSelector(page, QStringLiteral("CommunityRadioLayout"), QStringLiteral("LookALikes"),
                                    [this] { CommunityRadioLayoutClick(); });
    community->setGeometry(kAddGridLeft + 146, 6, 140, 34);
    FPersonalSelector = personal;
    FCommunitySelector = community;
    for (TSelector* s : {personal, community}) {
        s->Count = new QLabel(s);
        s->Count->setObjectName(s == personal ? QStringLiteral("PersonalCountLabel") : QStringLiteral("CommunityCountLabel"));
        s->Count->setFont(Theme::DesignFont(15, true));
        s->Count->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(Theme::Ink)));
        s->Count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The count fills the selector's height from x width-42 = 98 and is 32 wide, so it ends 10
        // px before the right edge.
        s->Count->setGeometry(s->width() - 42, 0, 32, s->height());
    }
    FPersonalCountLabel = personal->Count;
    FCommunityCountLabel = community->Count;

    // the grids in their panels
    auto newPanel = [&](const char* name, int columns) {
        auto* panel = new QWidget(page);
        panel->setObjectName(QLatin1String(name));
        panel->setAttribute(Qt::WA_StyledBackground);
        panel->setStyleSheet(QStringLiteral("#%1{background:white;border:1px solid %2;}")
                                 .arg(QLatin1String(name), Theme::Css(Theme::CardLine)));
        // The panel is columns times TFaceGridModel::RowHeight plus 4 wide, which leaves a 2 px
        // inset on each side. It is centred in the 360-wide page: 4 columns for the Familiar list,
        // 2 for the LookALikes list.
        const int width = columns * TFaceGridModel::RowHeight + 4;
        panel->setGeometry((360 - width) / 2, kAddGridTop, width, kAddGridHeight);
        return panel;
    };
    FPersonalPanel = newPanel("PersonalRectangle", 4);
    FCommunityPanel = newPanel("CommunityRectangle", 2);
    // The views draw the models that FPage.Grid returns. The rest of the form changes those models
    // and then repaints the views.
    FPersonalGrid = new TFaceGridView(FPersonalPanel, FPage.Grid(catPersonal), QStringLiteral("PersonalGrid"));
    FCommunityGrid = new TFaceGridView(FCommunityPanel, FPage.Grid(catCommunity), QStringLiteral("CommunityGrid"));
    for (TFaceGridView* grid : {FPersonalGrid, FCommunityGrid}) {
        // The grid fills its panel inside the 2 px inset. ShowKindNote later resizes both panels
        // and grids by the same scheme.
        grid->setGeometry(2, 2, grid->parentWidget()->width() - 4, kAddGridHeight - 4);
        // Read on each call, so toggling FSelectFacesPressed takes effect without rewiring.
        grid->SelectionMode = [this] { return FSelectFacesPressed; };
        // Positions arrive in grid-local coordinates. The handlers turn them into page coordinates
        // with PagePoint.
        grid->OnPress = [this](TFaceGridView* g, QMouseEvent* e) { GridMouseDown(g, e->position()); };
        grid->OnMove = [this](TFaceGridView* g, QMouseEvent* e) { GridMouseMove(g, e->position()); };
        grid->OnRelease = [this](TFaceGridView* g, QMouseEvent* e) { GridMouseUp(g, e->position()); };
        // Leaving a grid while dragging ends the drag with no drop and no delete.
        grid->OnLeave = [this](TFaceGridView*) {
            if (Dragging())
                HideBGMoveArea();
        };
        grid->OnPinch = [this](TFaceGridView* g, double start, double now) { GridPinch(g, start, now); };
    }

    // the note that the own faces stand out, below the lists while it shows
    FKindNote = new QLabel(QStringLiteral("Your photographs stand out: every decoy is a drawing. Add look-alike "
                                          "photographs from a face pack, or with INTERNET in the face editor."),
                           page);
    FKindNote->setObjectName(QStringLiteral("KindNoteLabel"));
    FKindNote->setWordWrap(true);
    FKindNote->setAlignment(Qt::AlignCenter);
    FKindNote->setFont(Theme::DesignFont(11, true));
    FKindNote->setStyleSheet(QStringLiteral("color:%1;background:#FFF4EC;border:1px solid %1;border-radius:6px;"
                                            "padding:2px 6px;")
                                 .arg(Theme::Css(kKindNoteInk)));
    // Covers the panels' bottom 46 px. It starts at y 46 + 296 - 46 + 4 = 300 and is 42 high, from
    // x 24 across 312.
    FKindNote->setGeometry(kAddGridLeft - 8, kAddGridTop + kAddGridHeight - kKindNoteHeight + 4, 296 + 16,
                           kKindNoteHeight - 4);
    // Hidden until the kind check asks for it. ShowKindNote shrinks the panels when the note
    // appears.
    FKindNote->hide();
    // Single-shot by hand: the handler stops the timer before checking, and
    // UpdateCountLabelFromAddTab starts it only when it is idle.
    FKindTimer = UiClock().CreateTimer();
    FKindTimer->SetHandler([this] {
        FKindTimer->Stop();
        CheckFaceKinds();
    });
    // Owned by the form. Its finished signal brings the worker's answer back to the form's thread.
    FKindCheck = new QFutureWatcher<bool>(this);
    connect(FKindCheck, &QFutureWatcher<bool>::finished, this, [this] {
        // A future that ends without a result leaves the note as it is.
        if (FKindCheck->future().resultCount() > 0)
            ShowKindNote(FKindCheck->result());
    });

    // the buttons: two rows of five
    struct TButton {
        const char* name;
        const char* picture;
        const char* caption;
        std::function<void()> run;
    };
    // Array order sets the layout: rows[r][c] goes to row r, column c.
    const TButton rows[2][5] = {
        {{"Image27", "face-add.svg", "Add", [this] { AddPersonalImage(); }},
         {"SelectFacesBtn", "face-select.svg", "Select", [this] { SelectFacesBtnClick(); }},
         {"AddTabSelectAllBtn", "face-select-all.svg", "All", [this] { AddTabSelectAllBtnClick(); }},
         {"AddTabSaveRectangle", "face-tag.svg", "Tag", [this] { AddTabSaveRectangleClick(); }},
         {"AddTabShareBtn", "send-ink.svg", "Share", [this] { AddTabShareBtnClick(); }}},
        {{"Image12", "face-zoom.svg", "Zoom", [this] { Image12Click(); }},
         {"AddTabEditBtn", "face-edit.svg", "Edit", [this] { AddTabEditBtnClick(); }},
         {"AddTabFilterRectangle", "face-filter.svg", "Filter", [this] { AddTabFilterRectangle1Click(); }},
         {"AddTabRecoverBtn", "face-restore.svg", "Restore", [this] { AddTabDragHereRectangleClick(); }},
         {"AddTabRemoveBtn", "face-bin.svg", "Delete", [this] { AddTabRemoveBtnClick(); }}}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) {
            const TButton& b = rows[r][c];
            auto* button = new TPageButton(page, QLatin1String(b.name), QLatin1String(b.picture), QLatin1String(b.caption));
            // Five 57 px buttons spread over 296 px. The pitch is (296-57)/4 = 59.75, so lround
            // gives column offsets 0, 60, 120, 179 and 239, and the last button ends at 32 + 239 +
            // 57 = 328. Rows sit at y 352 and 416.
            const double pitch = (296 - 57) / 4.0;
            button->setGeometry(kAddGridLeft + int(std::lround(c * pitch)), 352 + r * 64, 57, 57);
            connect(button, &QAbstractButton::clicked, this, b.run);
            // Buttons are found by name. The delete button doubles as the drag's bin (FRemoveBtn);
            // held for 800 ms, it asks to delete the whole list.
            if (QLatin1String(b.name) == QLatin1String("AddTabRemoveBtn")) {
                FRemoveBtn = button;
                button->SetLongPressMs(800);
                connect(button, &TPageButton::LongPressed, this, [this] { AddTabDragHereRectangleGesture(); });
            }
            if (QLatin1String(b.name) == QLatin1String("AddTabSelectAllBtn")) {
                // This overlay on the All button marks that everything is selected. It ignores the
                // mouse, so the button still gets its clicks.
                FChooseRectangle = new QWidget(button);
                FChooseRectangle->setObjectName(QStringLiteral("ChooseRectangle"));
                FChooseRectangle->setAttribute(Qt::WA_TransparentForMouseEvents);
                FChooseRectangle->setStyleSheet(QStringLiteral("background:rgba(201,225,238,160);border-radius:4px;"));
                FChooseRectangle->setGeometry(0, 0, 57, 57);
                FChooseRectangle->hide();
            }
        }

    // the bottom row: both run the back arrow
    const char* bottom[][2] = {{"AddTabUndoBtn", "Back"}, {"AddTabSaveBtn", "Done"}};
    for (int i = 0; i < 2; ++i) {
        auto* button = new TPageButton(page, QLatin1String(bottom[i][0]), QString(), QLatin1String(bottom[i][1]));
        // These are the same places as the editor page's Cancel and Save buttons.
        button->setGeometry(i == 0 ? 96 : 193, 488, 71, 28);
        connect(button, &QAbstractButton::clicked, this, [this] { NavLeftBtnClick(false); });
    }
}

// Any mode other than catPersonal maps to the community grid.
TFaceGridView* TBaseMainForm::GridOf(TCurrentAddTabMode mode) const
{
    return mode == catPersonal ? FPersonalGrid : FCommunityGrid;
}

// Any pointer other than FPersonalGrid, null included, counts as the community grid.
TCurrentAddTabMode TBaseMainForm::ModeOfGrid(const TFaceGridView* grid) const
{
    return grid == FPersonalGrid ? catPersonal : catCommunity;
}

void TBaseMainForm::RepaintGrids()
{
    FPersonalGrid->update();
    FCommunityGrid->update();
}

// Counts come first, which also schedules the face-kind check; then both lists are refilled.
void TBaseMainForm::PrepareAddTab()
{
    FPersonalGrid->update();
    UpdateCountLabelFromAddTab();
    LoadPersonalImage();
    LoadCommunityImage();
}

void TBaseMainForm::LoadPersonalImage()
{
    FPage.Refill(catPersonal);
    FPersonalGrid->SetScrollPosition(FPersonalGrid->ScrollPosition());
    FPersonalGrid->update();
}

void TBaseMainForm::LoadCommunityImage()
{
    FPage.Refill(catCommunity);
    FCommunityGrid->SetScrollPosition(FCommunityGrid->ScrollPosition());
    FCommunityGrid->update();
}

// Every list change in this file ends here, so this is also where the face-kind check gets
// scheduled.
void TBaseMainForm::UpdateCountLabelFromAddTab()
{
    TLibraryManager& library = Model::LibraryManager();
    FCommunityCountLabel->setText(QString::number(library.GetCommunityCount()));
    FPersonalCountLabel->setText(QString::number(library.GetPersonalCount()));
    // once the lists have drawn (and so decoded) their faces
    if (FKindTimer && !FKindTimer->IsActive())
        FKindTimer->Start(KindCheckDelayMs);
}

// The library sample is taken on the UI thread and the classification runs on a worker, so the
// window does not wait for it. The lambda holds its own copy of the sample.
void TBaseMainForm::CheckFaceKinds()
{
    // Null before BuildAddTab has run.
    if (!FKindCheck)
        return;
    const PictureKind::TSample sample = PictureKind::SampleOf(Model::LibraryManager());
    // Setting a new future makes the watcher follow only the newest check.
    FKindCheck->setFuture(QtConcurrent::run([sample] { return PictureKind::PhotographsAmongDrawings(sample); }));
}

void TBaseMainForm::ShowKindNote(bool show)
{
    // Does nothing when the note is already in the wanted state. isVisibleTo keeps this test
    // correct while the page itself is hidden.
    if (!FKindNote || FKindNote->isVisibleTo(FKindNote->parentWidget()) == show)
        return;
    // When shown, panels become 250 high and grids 246, ending at y 296 above the note at 300.
    // When hidden, they go back to 296 and 292.
    const int height = show ? kAddGridHeight - kKindNoteHeight : kAddGridHeight;
    for (QWidget* panel : {FPersonalPanel, FCommunityPanel}) {
        panel->resize(panel->width(), height);
        for (TFaceGridView* grid : {FPersonalGrid, FCommunityGrid})
            if (grid->parentWidget() == panel)
                grid->resize(grid->width(), height - 4);
    }
    FKindNote->setVisible(show);
    FKindNote->raise();
}

// Only shrinks: a row height above the default goes back to the default, and a smaller one is
// kept. One-column view is turned off.
void TBaseMainForm::DefaultSizeGrids()
{
    for (TFaceGridView* grid : {FPersonalGrid, FCommunityGrid}) {
        if (grid->RowHeight() > TFaceGridModel::RowHeight)
            grid->SetRowHeight(TFaceGridModel::RowHeight);
        if (grid->OneColumnView())
            grid->SetOneColumnView(false);
    }
}

// Shows only the chosen list's panel and marks its selector active. The list contents are not
// touched.
void TBaseMainForm::SetCurrentAddTabMode(TCurrentAddTabMode value)
{
    FCurrentAddTabMode = value;
    const bool personal = value == catPersonal;
    FPersonalPanel->setVisible(personal);
    FCommunityPanel->setVisible(!personal);
    AsSelector(FPersonalSelector)->Active = personal;
    AsSelector(FCommunitySelector)->Active = !personal;
    FPersonalSelector->update();
    FCommunitySelector->update();
}

void TBaseMainForm::CommunityRadioLayoutClick()
{
    if (FCurrentAddTabMode != catCommunity)
        SetCurrentAddTabMode(catCommunity);
    // Only this selector clears FNeedCloseAfterWork; the Familiar selector leaves it as it is.
    FNeedCloseAfterWork = false;
    update();
}

void TBaseMainForm::PersonalRadioLayoutClick()
{
    // one list is shown at a time here, so the Familiar selector brings its
    // list back
    if (FCurrentAddTabMode != catPersonal)
        SetCurrentAddTabMode(catPersonal);
    update();
}

// Comes only from the shown list, through its model's SelectedForCommands.
TImageObject* TBaseMainForm::GetSelectedImage() { return FPage.Grid(FCurrentAddTabMode).SelectedForCommands(); }

// Turning selection mode off drops every selection in both lists and hides the All overlay.
// Turning it on keeps whatever is selected.
void TBaseMainForm::SelectFacesBtnClick()
{
    const bool wasOn = FSelectFacesPressed;
    FSelectFacesPressed = !FSelectFacesPressed;
    if (wasOn) {
        FPage.Grid(catPersonal).SetAllSelected(false);
        FPage.Grid(catCommunity).SetAllSelected(false);
        FChooseRectangle->hide();
    }
    RepaintGrids();
}

void TBaseMainForm::AddTabSelectAllBtnClick()
{
    FSelectFacesPressed = true;
    FCurrentGrid = GridOf(FCurrentAddTabMode);
    TFaceGridModel& model = FPage.Grid(FCurrentAddTabMode);
    // One cell decides for the whole shown list: the current cell, or (1, 0) when there is none.
    // Example: if that cell is selected, value is false, so all faces are cleared and the overlay
    // is hidden. Selection mode stays on either way.
    const QPoint cell = model.HasCurrentRow() ? model.CurrentCell() : QPoint(1, 0);
    const bool value = !model.IsSelected(cell.x(), cell.y());
    FChooseRectangle->setVisible(value);
    model.SetAllSelected(value);
    RepaintGrids();
}

void TBaseMainForm::AddTabFilterRectangle1Click()
{
    TLibraryManager& library = Model::LibraryManager();
    TTagEditorForm dialog;
    dialog.SetTag(library.CurrentTagFilter());
    dialog.SetAName(library.CurrentNameFilter());
    RunTagDialog(dialog);
    // the dialog's values apply whatever its result
    if (!FPage.ApplyFilter(dialog.Tag(), dialog.AName()))
        ShowFailure(FPage.LastError());
    // Counts and grids refresh even when applying the filter fails.
    UpdateCountLabelFromAddTab();
    RepaintGrids();
}

void TBaseMainForm::AddTabSaveRectangleClick()
{
    TFaceGridModel& model = FPage.Grid(FCurrentAddTabMode);
    // Acts on the current cell, not on the selection; with no current cell it only shows a hint.
    TImageObject* face = model.HasCurrentRow() ? model.FaceAt(model.CurrentCell().x(), model.CurrentCell().y()) : nullptr;
    if (!face) {
        ShowBaseHint(QStringLiteral("Tap a face first"));
        return;
    }
    TTagEditorForm dialog;
    dialog.SetTag(face->ImageTag());
    dialog.SetAName(face->AName());
    // Stored only when the dialog returns 1. A failed store is reported, and the grids repaint
    // either way.
    if (RunTagDialog(dialog) == 1 && !FPage.SetTagAndName(face, dialog.Tag(), dialog.AName()))
        ShowFailure(FPage.LastError());
    RepaintGrids();
}

// ---- zoom ------------------------------------------------------------------------

void TBaseMainForm::Image12Click()
{
    // An animated zoom of the shown list, driven by FEffectTimer ticks into TimerGridZoom.
    // Restarting the timer restarts a zoom that is already running.
    FCurrentGrid = GridOf(FCurrentAddTabMode);
    FZoom.SetOneColumnView(FCurrentGrid->OneColumnView());
    FZoom.Start(FCurrentGrid->RowHeight(), FCurrentGrid->ScrollPosition());
    FEffectTimer->Stop();
    FEffectTimer->Start(TGridZoom::TickMs);
}

void TBaseMainForm::GridPinch(TFaceGridView* grid, double startDistance, double distance)
{
    // A pinch is ignored while a zoom animation runs.
    if (FEffectTimer->IsActive())
        return;
    FCurrentGrid = grid;
    FZoom.SetOneColumnView(grid->OneColumnView());
    // The timer starts only when StartPinch returns true.
    if (FZoom.StartPinch(grid->RowHeight(), grid->ScrollPosition(), startDistance, distance))
        FEffectTimer->Start(TGridZoom::TickMs);
}

void TBaseMainForm::TimerGridZoom()
{
    // Stops without ticking when no grid has been chosen.
    if (!FCurrentGrid) {
        FEffectTimer->Stop();
        return;
    }
    const bool running = FZoom.Tick();
    ApplyZoomToGrid();
    // On the last tick the final scroll position is set after the last row height has been
    // applied.
    if (!running) {
        FEffectTimer->Stop();
        FCurrentGrid->SetScrollPosition(FZoom.FinalScrollPosition());
    }
}

void TBaseMainForm::ApplyZoomToGrid()
{
    FCurrentGrid->SetOneColumnView(FZoom.OneColumnView());
    // nearbyint rounds to a whole pixel under the current rounding mode, which by default sends
    // ties to even: 52.5 gives 52.
    FCurrentGrid->SetRowHeight(std::nearbyint(FZoom.RowHeight()));
}

// ---- pointer on the grids ------------------------------------------------------------

QPointF TBaseMainForm::PagePoint(QWidget* w, const QPointF& p) const
{
    // Takes w's origin within FScaledPage, subtracts FPageRoot's position there, then adds p. This
    // makes points from different widgets comparable in one page space.
    return QPointF(w->mapTo(FScaledPage, QPoint(0, 0)) - FPageRoot->pos()) + p;
}

QPoint TBaseMainForm::DesignOrigin() const { return FPageRoot->pos(); }

qreal TBaseMainForm::PageScale() const { return LayoutScale(); }

// The drag state is simply whether FMoveArea is visible; there is no separate flag.
bool TBaseMainForm::Dragging() const { return !FMoveArea->isHidden(); }

void TBaseMainForm::GridMouseDown(TFaceGridView* grid, const QPointF& pos)
{
    // Records the press in page coordinates for the tap and slop tests. A drag is armed only on a
    // cell that holds a face, not on the add cell or empty space.
    FDragFace = nullptr;
    FCanDrag = false;
    FDummyPoint = PagePoint(grid, pos);
    const QPoint cell = grid->CellAt(pos);
    if (cell.x() < 0)
        return;
    if (TFaceGridModel::IsAddCell(cell.x(), cell.y()))
        return;
    TImageObject* face = grid->Model().FaceAt(cell.x(), cell.y());
    if (!face)
        return;
    FCanDrag = true;
    FDragFace = face;
    FMoveImage->setPixmap(QPixmap::fromImage(face->Image()));
    // Moved 32 px up and left, so the pointer sits 32 px into the dragged picture.
    FMoveImage->move((FDummyPoint - QPointF(32, 32)).toPoint());
}

void TBaseMainForm::GridMouseMove(TFaceGridView* grid, const QPointF& pos)
{
    const QPointF at = PagePoint(grid, pos);
    if (Dragging()) {
        BGMoveAreaMouseMove(at);
        return;
    }
    // A drag begins when the pointer moves more than TapSlop from the press on either axis.
    // FCanDrag is cleared first, so the drag begins only once.
    if (FCanDrag && (std::abs(at.x() - FDummyPoint.x()) > TFaceGridModel::TapSlop ||
                     std::abs(at.y() - FDummyPoint.y()) > TFaceGridModel::TapSlop)) {
        FCanDrag = false;
        // Shows the drag layer, which makes Dragging() true for later moves and for the release.
        ImageMouseDownTimer(grid);
        BGMoveAreaMouseMove(at);
    }
}

void TBaseMainForm::GridMouseUp(TFaceGridView* grid, const QPointF& pos)
{
    const QPointF at = PagePoint(grid, pos);
    // While dragging, the release is the drop. Otherwise it selects the list this grid shows, and
    // a tap acts on the cell.
    if (Dragging()) {
        BGMoveAreaMouseUp(at);
        return;
    }
    // FDummyPoint is overwritten with the release point, so the press point is kept here for the
    // tap test.
    const QPointF press = FDummyPoint;
    FDummyPoint = at;
    const TCurrentAddTabMode mode = ModeOfGrid(grid);
    if (mode != FCurrentAddTabMode)
        SetCurrentAddTabMode(mode);
    FCanDrag = false;
    if (!TFaceGridModel::IsTap(press, at))
        return;
    const QPoint cell = grid->CellAt(pos);
    if (cell.x() < 0)
        return;
    if (TFaceGridModel::IsAddCell(cell.x(), cell.y())) {
        // The add cell adds a face only when the tap hits its inner area, or anywhere on it in
        // one-column view.
        if (TFaceGridModel::InAddCellHitArea(grid->GridPoint(pos)) || grid->OneColumnView()) {
            if (mode == catPersonal)
                AddPersonalImage();
            else
                AddCommunityImage();
        }
        return;
    }
    TFaceGridModel& model = grid->Model();
    if (!model.FaceAt(cell.x(), cell.y()))
        return;
    // Toggles the face's selection. Outside selection mode every other face is cleared first.
    const bool value = !model.IsSelected(cell.x(), cell.y());
    if (!FSelectFacesPressed)
        model.SetAllSelected(false); // one face at a time
    model.SetSelected(cell.x(), cell.y(), value);
    // The current cell follows the face just selected, and becomes (-1, -1) when the tap deselects
    // it.
    model.SetCurrentCell(value ? cell : QPoint(-1, -1));
    grid->update();
}

// ---- drag ------------------------------------------------------------------------------

void TBaseMainForm::ImageMouseDownTimer(TFaceGridView* grid)
{
    // Starts the drag: selects the list of the grid it began in, stops FCustomTimer, and raises
    // the drag layer and picture above the page.
    const TCurrentAddTabMode mode = ModeOfGrid(grid);
    if (mode != FCurrentAddTabMode)
        SetCurrentAddTabMode(mode);
    FCustomTimer->Stop();
    FMoveArea->show();
    FMoveArea->raise();
    FMoveImage->show();
    FMoveImage->raise();
}

bool TBaseMainForm::InPanel(QWidget* panel, const QPointF& pagePos) const
{
    const QRectF r(PagePoint(panel, QPointF(0, 0)), QSizeF(panel->size()));
    // Hidden widgets never count, so the hidden list's area never takes a drop.
    return !panel->isHidden() && r.contains(pagePos);
}

void TBaseMainForm::SetDragStroke(QWidget* panel, bool on)
{
    auto* selector = AsSelector(panel);
    // Repaints only on a change, so calling this on every move triggers no repaint while the state
    // holds.
    if (selector->DropStroke != on) {
        selector->DropStroke = on;
        selector->update();
    }
}

void TBaseMainForm::BGMoveAreaMouseMove(const QPointF& pagePos)
{
    FMoveImage->move((pagePos - QPointF(32, 32)).toPoint());
    // the bin: the point and its four neighbours 10 away all inside
    const QRectF bin(PagePoint(FRemoveBtn, QPointF(0, 0)), QSizeF(FRemoveBtn->size()));
    const QPointF around[] = {pagePos, pagePos + QPointF(0, -10), pagePos + QPointF(0, 10), pagePos + QPointF(-10, 0),
                              pagePos + QPointF(10, 0)};
    bool inBin = true;
    for (const QPointF& p : around)
        inBin = inBin && bin.contains(p);
    if (inBin) {
        // The delete happens as soon as the face enters the bin, without waiting for the release.
        // IqueDelete ends the drag.
        IqueDelete();
        return;
    }
    QWidget* other = FCurrentAddTabMode == catPersonal ? FCommunitySelector : FPersonalSelector;
    QWidget* own = FCurrentAddTabMode == catPersonal ? FPersonalSelector : FCommunitySelector;
    // Only the other list's selector can light up as a target; the list's own selector is always
    // cleared.
    SetDragStroke(other, InPanel(other, pagePos));
    SetDragStroke(own, false);
}

void TBaseMainForm::BGMoveAreaMouseUp(const QPointF& pagePos)
{
    // FDragFace is read before HideBGMoveArea nulls it. The drag layer goes away on every drop
    // outcome.
    TImageObject* face = FDragFace;
    QWidget* other = FCurrentAddTabMode == catPersonal ? FCommunitySelector : FPersonalSelector;
    QWidget* ownPanel = FCurrentAddTabMode == catPersonal ? FPersonalPanel : FCommunityPanel;
    TFaceGridView* ownGrid = GridOf(FCurrentAddTabMode);
    HideBGMoveArea();
    if (!face)
        return;
    if (InPanel(other, pagePos)) {
        // Dropped on the other list's selector: the face moves to that list, and counts and grids
        // refresh even on failure.
        if (!FPage.MoveToOtherList(face))
            ShowFailure(FPage.LastError());
        UpdateCountLabelFromAddTab();
        RepaintGrids();
        return;
    }
    // Dropped back on its own list over the add cell's area: the face opens in that list's editor.
    // Anywhere else, nothing happens.
    if (InPanel(ownPanel, pagePos)) {
        // Converts the page point into the grid's local coordinates.
        const QPointF local = pagePos - PagePoint(ownGrid, QPointF(0, 0));
        if (TFaceGridModel::InAddCellHitArea(ownGrid->GridPoint(local))) {
            if (FCurrentAddTabMode == catPersonal)
                EditPersonalImage(face);
            else
                EditCommunityImage(face);
        }
    }
}

void TBaseMainForm::HideBGMoveArea()
{
    FMoveArea->hide();
    FMoveImage->hide();
    SetDragStroke(FPersonalSelector, false);
    SetDragStroke(FCommunitySelector, false);
    FCanDrag = false;
    FDragFace = nullptr;
}

void TBaseMainForm::IqueDelete()
{
    // Keeps the face before HideBGMoveArea forgets it. Counts and grids refresh even with no face
    // or on failure.
    TImageObject* face = FDragFace;
    HideBGMoveArea();
    if (face && !FPage.DeleteFace(face))
        ShowFailure(FPage.LastError());
    UpdateCountLabelFromAddTab();
    RepaintGrids();
}

// ---- buttons ------------------------------------------------------------------------------

void TBaseMainForm::AddTabEditBtnClick()
{
    TImageObject* face = GetSelectedImage();
    if (!face)
        return;
    // The editor follows the face's type, not the list it came from: iotCustom goes to the
    // community editor.
    if (face->AType() == iotCustom)
        EditCommunityImage(face);
    else
        EditPersonalImage(face);
}

void TBaseMainForm::AddTabRemoveBtnClick()
{
    // Uses the shown list's selection. DeleteSelected's result is not used; failure is judged by a
    // non-empty LastError.
    if (FPage.Grid(FCurrentAddTabMode).SelectedCount() == 0) {
        ShowBaseHint(QStringLiteral("Pick the faces to delete first"));
        return;
    }
    FPage.DeleteSelected(FCurrentAddTabMode);
    if (!FPage.LastError().isEmpty())
        ShowFailure(FPage.LastError());
    UpdateCountLabelFromAddTab();
    RepaintGrids();
}

void TBaseMainForm::AddTabDragHereRectangleClick()
{
    // Wired to the Restore button. Does nothing when FPage has nothing to restore, and restores
    // only when Ask returns 6.
    if (!FPage.CanRestore())
        return;
    if (Ask(this, QStringLiteral("Restore Image?")) != 6)
        return;
    if (!FPage.Restore())
        ShowFailure(FPage.LastError());
    UpdateCountLabelFromAddTab();
    RepaintGrids();
}

void TBaseMainForm::AddTabDragHereRectangleGesture()
{
    // Long press on the delete button: after confirmation it removes every face of the shown list.
    // In the Familiar list the focused widget first loses focus.
    const bool personal = FCurrentAddTabMode == catPersonal;
    if (personal)
        if (QWidget* focused = focusWidget())
            focused->clearFocus();
    if (Ask(this, personal ? QStringLiteral("Delete all Familiar Faces?") : QStringLiteral("Delete all LookALikes Faces?")) != 6)
        return;
    if (!FPage.DeleteAll(FCurrentAddTabMode))
        ShowFailure(FPage.LastError());
    UpdateCountLabelFromAddTab();
    RepaintGrids();
}

void TBaseMainForm::AddTabShareBtnClick()
{
    // Exports only the selected faces of the shown list.
    FImpExpPage->ExportViaEmail2(FCurrentAddTabMode, FPage.Grid(FCurrentAddTabMode).SelectedFaces());
}

} // namespace qm
