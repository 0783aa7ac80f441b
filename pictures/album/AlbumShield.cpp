/*
 * The album window builds a fixed 360x527 design centred on the page. It holds Seasonal and
 * Personal selectors with pick counts, two grid views over one shared TAlbumModel, six tool
 * buttons, three closing buttons and a help button. Loading runs once, from a timer started at the
 * first show, and fills Personal and then Seasonal while the counts update after each row. Grid
 * taps, tool buttons and closing requests go to the model, after which RefreshAfterPicks repaints
 * both grids and the selectors. ShowPreview and Ask are static function objects that can be
 * replaced, so preview and yes/no questions need not open dialogs.
 */
#include "pictures/album/AlbumShield.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/afterunlock/AfterUnlockForm.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/services/FileTransferService.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/HelpForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiClock.h"
#include "pictures/album/AlbumGridView.h"
#include "pictures/album/ListSelector.h"
#include "pictures/faces/PageButton.h"
#include "pictures/packs/FacePackExport.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace qm {

namespace {
constexpr int kGridTop = 56;
constexpr int kGridHeight = 336;
constexpr int kColumnWidth = 160;
// A release farther than this from its press, in grid pixels, is taken as a drag and not as a tap.
constexpr double kTapDistance = 10;
} // namespace

// The default preview opens a modal after-unlock form that shows the picture.
std::function<void(const QImage&)> TAlbumShield::ShowPreview = [](const QImage& picture) {
    TAfterUnlockForm preview(nullptr, false);
    preview.PreviewImage = picture;
    preview.exec();
};

std::function<int(QWidget*, const QString&)> TAlbumShield::Ask = [](QWidget*, const QString& question) {
    return ShowDialogYesNo({}, nullptr, question, {});
};

TAlbumShield::TAlbumShield(TAlbumSource source, QWidget* parent)
    : TBaseForm(parent, QStringLiteral("AlbumShield")),
      FModel(std::make_unique<TAlbumModel>(TMainDM::RequireUserDB(), std::move(source)))
{
    setWindowTitle(QStringLiteral("Quillmere"));
    FCustomTimer = UiClock().CreateTimer();
    FCustomTimer->SetHandler([this] { LoadTimer(); });
    try {
        // A failure is only logged; the grids then draw picks without a tick, because they skip a
        // null tick image.
        Model::LibraryManager().PrepareAddFaceImages(); // the tick
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TAlbumShield.FormCreate: ") + QString::fromUtf8(e.what()));
    }

    FPage = BuildDesign(true);
    FRoot = new QWidget(FPage);
    FRoot->setObjectName(QStringLiteral("DesignLayout"));
    FRoot->resize(360, 527);
    // The form watches the page's resizes so that eventFilter keeps FRoot centred.
    FPage->installEventFilter(this);

    FSeasonalSelector = new TListSelector(FRoot, QStringLiteral("Rectangle12"), QString(), [this] { SeasonalRadioLayoutClick(); });
    FSeasonalSelector->setGeometry(12, 10, kColumnWidth, 40);
    FPersonalSelector = new TListSelector(FRoot, QStringLiteral("Rectangle13"), QString(), [this] { PersonalRadioLayoutClick(); });
    FPersonalSelector->setGeometry(188, 10, kColumnWidth, 40);
    auto caption = [](QWidget* selector, const QString& text, const char* name) {
        QLabel* l = NewDesignLabel(selector, text, 13, true, Theme::Ink);
        l->setObjectName(QLatin1String(name));
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The caption covers the selector's left part and leaves 56 pixels on the right for the
        // count label, which sits at width - 46 and is 34 wide.
        l->setGeometry(12, 0, selector->width() - 56, selector->height() - 4);
        return l;
    };
    caption(FSeasonalSelector, QStringLiteral("Seasonal"), "LeftLabel");
    FRightLabel = caption(FPersonalSelector, QStringLiteral("Personal"), "RightLabel");
    auto count = [](QWidget* selector, const char* name) {
        QLabel* l = NewDesignLabel(selector, QStringLiteral("0"), 15, true, Theme::Ink);
        l->setObjectName(QLatin1String(name));
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setGeometry(selector->width() - 46, 0, 34, selector->height() - 4);
        return l;
    };
    FSeasonalCount = count(FSeasonalSelector, "SeasonalCountLabel");
    FPersonalCount = count(FPersonalSelector, "PersonalCountLabel");
    FModeLabel = NewDesignLabel(FRoot, QString(), 12, false, Theme::Ink);
    FModeLabel->setObjectName(QStringLiteral("ModeLabel"));
    FModeLabel->hide(); // the form keeps it hidden

    auto panel = [this](int x, const char* name) {
        auto* w = new QWidget(FRoot);
        w->setObjectName(QLatin1String(name));
        w->setAttribute(Qt::WA_StyledBackground);
        w->setStyleSheet(QStringLiteral("#%1{background:white;border:1px solid %2;}")
                             .arg(QLatin1String(name), Theme::Css(Theme::CardLine)));
        w->setGeometry(x, kGridTop, kColumnWidth, kGridHeight);
        return w;
    };
    FSeasonalGrid = new TAlbumGridView(panel(12, "SeasonalPanel"), *FModel, cgSeasonal, QStringLiteral("SeasonalGrid"));
    FGrid = new TAlbumGridView(panel(188, "PersonalPanel"), *FModel, cgPersonal, QStringLiteral("Grid"));
    for (TCurrentGrid which : {cgSeasonal, cgPersonal}) {
        TAlbumGridView* grid = Grid(which);
        // The grid is inset by 1 inside its panel so the panel's 1-pixel border stays visible.
        grid->setGeometry(1, 1, kColumnWidth - 2, kGridHeight - 2);
        // The grids read the several-at-once state at paint time to decide whether to draw the
        // tick.
        grid->SelectionMode = [this] { return FModel->SelectFacesPressed(); };
        grid->OnPress = [this, which](const QPointF& p) { GridMouseDown(which, p); };
        grid->OnRelease = [this, which](const QPointF& p) { GridMouseUp(which, p); };
    }

    struct TButton {
        const char* name;
        const char* picture;
        const char* caption;
        std::function<void()> run;
    };
    const TButton tools[] = {
        {"SelectFacesBtn", "face-select.svg", "Select", [this] { SelectFacesBtnClick(); }},
        {"AddTabSelectAllBtn", "face-select-all.svg", "All", [this] { AddTabSelectAllBtnClick(); }},
        {"PrewRectangle", "preview.svg", "Preview", [this] { PrewRectangleClick(); }},
        {"AddTabShareBtn", "pack-export.svg", "Share", [this] { AddTabShareBtnClick(); }},
        {"DeleteButton", "face-bin.svg", "Delete", [this] { DeleteButton1Click(); }},
        {"CancelButton", "undo.svg", "Undo", [this] { CancelButton1Click(); }},
    };
    // Six 52-wide buttons share the 336 span from x 12, with a pitch of (336 - 52) / 5 = 56.8
    // rounded per button, so the last button starts at 12 + 284 = 296.
    const double pitch = (336 - 52) / 5.0;
    for (int i = 0; i < 6; ++i) {
        const TButton& b = tools[i];
        auto* button = new TPageButton(FRoot, QLatin1String(b.name), QLatin1String(b.picture), QLatin1String(b.caption));
        button->setGeometry(12 + int(std::lround(i * pitch)), 402, 52, 57);
        connect(button, &QAbstractButton::clicked, this, b.run);
        FButtons << button;
    }
    // This overlay on the All button shows while the whole current list is picked; it lets mouse
    // events through, so the button still gets its clicks.
    FChooseRectangle = new QWidget(Button(QStringLiteral("AddTabSelectAllBtn")));
    FChooseRectangle->setObjectName(QStringLiteral("ChooseRectangle"));
    FChooseRectangle->setAttribute(Qt::WA_TransparentForMouseEvents);
    FChooseRectangle->setStyleSheet(QStringLiteral("background:rgba(201,225,238,160);border-radius:4px;"));
    FChooseRectangle->setGeometry(0, 0, 52, 57);
    FChooseRectangle->hide();

    const struct {
        const char* name;
        const char* caption;
        int tag;
        int x;
    } bottom[] = {{"AddTabUndoBtn", "Back", 2, 60}, {"AddTabEditBtn", "Edit", 1, 145}, {"AddTabSaveBtn", "Done", 1, 230}};
    for (const auto& b : bottom) {
        auto* button = new TPageButton(FRoot, QLatin1String(b.name), QString(), QLatin1String(b.caption));
        button->setGeometry(b.x, 478, 71, 28);
        const int tag = b.tag;
        connect(button, &QAbstractButton::clicked, this, [this, tag] { CloseButtonsClick(tag); });
        FButtons << button;
    }
    auto* help = new TPageButton(FRoot, QStringLiteral("HelpImage"), QStringLiteral("question.svg"), QString());
    help->setGeometry(318, 478, 28, 28);
    connect(help, &QAbstractButton::clicked, this, [this] { HelpImageClick(); });
    FButtons << help;

    TTopBar* bar = TopBar();
    // The left arrow of the top bar closes forward like Done, and the title closes back.
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { CloseButtonsClick(1); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { CloseButtonsClick(2); });
    bar->NavRigth()->hide();

    // the page is up already: its design is shown once it is complete
    FRoot->show();
    ApplyMode();
    SetCurrentGrid(cgSeasonal);
    FinishCreate();
    help->show(); // the base window hides every help button; the album offers its own
}

// The timer is stopped first so its handler, which uses this form, does not run again.
TAlbumShield::~TAlbumShield() { FCustomTimer->Stop(); }

// Searches every created button by object name and gives nullptr for an unknown name.
QWidget* TAlbumShield::Button(const QString& name) const
{
    for (TPageButton* b : FButtons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

bool TAlbumShield::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == FPage && e->type() == QEvent::Resize)
        FRoot->move((FPage->width() - FRoot->width()) / 2, std::max(0, (FPage->height() - FRoot->height()) / 2));
    return TBaseForm::eventFilter(watched, e);
}

void TAlbumShield::FormShow()
{
    TBaseForm::FormShow();
    // Only the first show starts the loading timer.
    if (FShown)
        return;
    FShown = true;
    FCustomTimer->Start(LoadDelayMs);
}

QSize TAlbumShield::CellPixels() const
{
    // reduced for the device pixels of a cell, with room for a sharp zoom
    const qreal scale = std::max<qreal>(1.0, devicePixelRatioF()) * 2;
    return {int(std::lround((kColumnWidth - 2 - 3) * scale)), int(std::lround((RowHeight - 3) * scale))};
}

void TAlbumShield::LoadTimer()
{
    // The timer is used once, so it is stopped before the long load begins.
    FCustomTimer->Stop();
    LoadList(cgPersonal);
    // Seasonal is not loaded when a close was asked for during the Personal load.
    if (!FModel->WantToClose())
        LoadList(cgSeasonal);
    // A close asked for during loading is carried out now, and done ends the window with the
    // model's result.
    if (FModel->FinishLoading())
        done(FModel->ModalResult());
}

void TAlbumShield::LoadList(TCurrentGrid grid)
{
    TAlbumGridView* view = Grid(grid);
    QLabel* label = CountLabel(grid);
    label->setText(QStringLiteral("0"));
    view->SetRowCount(0);
    FModel->LoadList(grid, CellPixels(), [this, view, label, grid] {
        const int n = int(FModel->List(grid).size());
        view->SetRowCount(n);
        label->setText(QString::number(n));
        // Events are processed after each row so the window stays responsive and the closing
        // buttons can be pressed. A close asked for then stops the model's loop, and this row's
        // repaint is skipped.
        QApplication::processEvents();
        if (!FModel->WantToClose())
            view->update();
    });
    // The final counts are set after loading; this also covers a list with no rows, where afterRow
    // never ran.
    view->SetRowCount(int(FModel->List(grid).size()));
    label->setText(QString::number(FModel->List(grid).size()));
}

void TAlbumShield::ApplyMode()
{
    const bool restricted = FModel->IsRestricted();
    // A restricted album hides Delete and Undo, and its model refuses both anyway.
    Button(QStringLiteral("DeleteButton"))->setVisible(!restricted);
    Button(QStringLiteral("CancelButton"))->setVisible(!restricted);
    FModeLabel->setText(restricted ? QStringLiteral("Partner Album") : QStringLiteral("Shield Album"));
    FRightLabel->setText(restricted ? QStringLiteral("Partner") : QStringLiteral("Personal"));
}

void TAlbumShield::SetCurrentGrid(TCurrentGrid grid)
{
    FModel->SetCurrentGrid(grid);
    FSeasonalSelector->SetCurrent(grid == cgSeasonal);
    FPersonalSelector->SetCurrent(grid == cgPersonal);
}

void TAlbumShield::RefreshAfterPicks()
{
    ApplyMode();
    // The selectors are set again from the model, because Tap can change the current grid.
    SetCurrentGrid(FModel->CurrentGrid());
    FGrid->update();
    FSeasonalGrid->update();
    update();
}

void TAlbumShield::SeasonalRadioLayoutClick() { SetCurrentGrid(cgSeasonal); }
void TAlbumShield::PersonalRadioLayoutClick() { SetCurrentGrid(cgPersonal); }

void TAlbumShield::GridMouseDown(TCurrentGrid grid, const QPointF& pos)
{
    // A press only records where it started; the release decides whether it was a tap.
    Q_UNUSED(grid);
    FStart = pos;
}

void TAlbumShield::GridMouseUp(TCurrentGrid grid, const QPointF& pos)
{
    const QPointF d = pos - FStart;
    if (std::hypot(d.x(), d.y()) > kTapDistance)
        return;
    const int index = Grid(grid)->IndexAt(pos);
    // IndexAt gives -1 for empty space, which Tap refuses, so the focused row stays as it was.
    if (FModel->Tap(grid, index)) {
        // The tapped row becomes the focused row that PickAll reads.
        Grid(grid)->SetFocusedRow(index);
        RefreshAfterPicks();
    }
}

void TAlbumShield::SelectFacesBtnClick()
{
    FModel->ToggleSelectFaces();
    // When several-at-once is switched off, every pick is cleared, so the all-picked overlay goes
    // away.
    if (!FModel->SelectFacesPressed())
        FChooseRectangle->hide();
    RefreshAfterPicks();
}

void TAlbumShield::AddTabSelectAllBtnClick()
{
    // Pick all works from the focused row of the current list. An empty list or a grid that takes
    // no taps gives none, and the overlay then stays as it was.
    const std::optional<bool> all = FModel->PickAll(Grid(FModel->CurrentGrid())->FocusedRow());
    if (all)
        FChooseRectangle->setVisible(*all);
    RefreshAfterPicks();
}

void TAlbumShield::DeleteButton1Click()
{
    const TCurrentGrid grid = FModel->CurrentGrid();
    const int failed = FModel->DeletePicked();
    // The row count and the label follow the list, which still holds the pictures whose delete
    // failed.
    const int n = int(FModel->List(grid).size());
    Grid(grid)->SetRowCount(n);
    CountLabel(grid)->setText(QString::number(n));
    FChooseRectangle->hide();
    RefreshAfterPicks();
    if (failed > 0)
        ShowErrorMessage(failed == 1 ? QStringLiteral("A picture could not be deleted; it stays in the album.")
                                     : QStringLiteral("%1 pictures could not be deleted; they stay in the album.").arg(failed));
}

void TAlbumShield::CancelButton1Click()
{
    const TAlbumModel::TUndoResult result = FModel->Undo();
    // The restored row is shown by reloading the whole list it came from.
    if (result == TAlbumModel::TUndoResult::urRestored)
        LoadList(FModel->UndoGrid());
    else if (result == TAlbumModel::TUndoResult::urFailed)
        ShowErrorMessage(QStringLiteral("The deleted picture could not be put back."));
    RefreshAfterPicks();
}

void TAlbumShield::AddTabShareBtnClick()
{
    QList<TPackItem> items;
    TSqliteConnection& db = TMainDM::RequireUserDB();
    // Only the picks of the current list are shared. Each item loads its full picture from the
    // database when the export asks for it.
    for (const TSplashImage& p : FModel->List(FModel->CurrentGrid()))
        if (p.Selected) {
            const int id = p.ID;
            items.append({id, QString(), [&db, id] { return LoadSplashBitmapFromDB(db, id); }});
        }
    TPackExportHooks hooks;
    hooks.AskYesNo = [this](const QString& q) { return Ask(this, q) == mrYes; };
    hooks.ShowMessage = [](const QString& text) { ShowPlainMessage(text); };
    // The album is hidden while the file is sent and shown again afterwards.
    hooks.SendFile = [this](const QString& path) {
        hide();
        SendFile(Button(QStringLiteral("AddTabShareBtn")), path);
        show();
    };
    ExportFacePack(TPackKind::pkAlbum, items, QStringLiteral("No images selected"), hooks);
}

void TAlbumShield::PrewRectangleClick()
{
    // The preview uses the remembered picture at full size from the database, not the reduced cell
    // bitmap.
    const QImage picture = FModel->RememberedPicture();
    if (picture.isNull()) {
        ShowBaseHint(QStringLiteral("Pick a picture to preview"));
        return;
    }
    if (ShowPreview)
        ShowPreview(picture);
}

void TAlbumShield::HelpImageClick()
{
    THelpForm help;
    help.SetHTMLMode(htmNone);
    help.exec();
}

void TAlbumShield::CloseButtonsClick(int tag)
{
    // While a list is loading, the model keeps the wish and the window stays open until LoadTimer
    // finishes.
    if (FModel->RequestClose(tag))
        done(FModel->ModalResult());
}

} // namespace qm
