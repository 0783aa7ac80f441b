/*
 * Builds and drives the challenge page: a heading, one prebuilt grid widget per layout kind, a
 * frame behind the grid, a passed mark and a hint overlay. All of these hang under one page whose
 * resizes are caught by an event filter and passed to PlaceControls. The engine calls ShowGrid,
 * ShowPick, ShowPassed, ShowLockOut and EndLockOut, and cell clicks go back to it by index through
 * ImageClick. After each grid is shown, a background task checks the pictures and sets the
 * heading's kind warning when it ends. The window closes through done(): OK from the timer after a
 * pass, or Cancel from the top-bar picture or reject.
 */
#include "challenge/grid/IqueForm.h"
#include "challenge/ChallengeModel.h"
#include "challenge/afterunlock/AfterUnlockErrorForm.h"
#include "challenge/afterunlock/AfterUnlockForm.h"
#include "challenge/engine/ChallengeEngine.h"
#include "challenge/grid/ChallengeHeader.h"
#include "challenge/grid/GridCellButton.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/library/PictureKind.h"
#include "core/LogFile.h"
#include "core/ui/ModalResults.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"

#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

namespace qm {

// Set by the constructor; the QPointer turns null when the window is destroyed.
QPointer<TIqueForm> IqueForm;

namespace {
// Design size of the page; PlaceControls never makes the page smaller than this.
constexpr int kPageWidth = 360;
constexpr int kPageHeight = 527;
// Object names indexed by the TGridKind value, the same value BuildLayout uses to index them.
const char* const kLayoutNames[] = {"Layout3x3", "Layout4x4", "Layout4x6"};

// The frame behind the grid: a white panel with a soft edge.
class TGridFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Inset by 6 at the sides and 1 at the top and bottom, so the 1 px outline stays inside
        // the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(6, 1, -6, -1), 16, 16);
        p.fillPath(path, Qt::white);
        p.setPen(QPen(Theme::CardLine, 1));
        p.drawPath(path);
    }
};

// The mark after a passed challenge.
class TBusyMark : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // An 88 px circle, centred horizontally, with its centre 26 px above the middle; the label
        // goes 18 px below it.
        const QRectF circle(width() / 2.0 - 44, height() / 2.0 - 70, 88, 88);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::Accent);
        p.drawEllipse(circle);
        QPainterPath tick;
        tick.moveTo(circle.left() + 25, circle.top() + 46);
        tick.lineTo(circle.left() + 39, circle.top() + 60);
        tick.lineTo(circle.left() + 64, circle.top() + 31);
        p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        p.setPen(Theme::Ink);
        p.setFont(Theme::DesignFont(22, true));
        p.drawText(QRectF(0, circle.bottom() + 18, width(), 30), Qt::AlignCenter, QStringLiteral("Unlocked"));
    }
};

// The hint overlay: a veil with a white card near the bottom.
class THintOverlay : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Theme::Dim);
        // The card is 290 x 80, centred horizontally, with its top 160 px above the bottom edge.
        const QRectF box((width() - 290) / 2.0, height() - 160, 290, 80);
        QPainterPath path;
        path.addRoundedRect(box, 8, 8);
        p.fillPath(path, Qt::white);
        p.setPen(QPen(Theme::Outline, 3));
        p.drawPath(path);
        p.setPen(Theme::Ink);
        p.setFont(Theme::DesignFont(17, true));
        p.drawText(box.adjusted(8, 10, -8, -40), Qt::AlignCenter, QStringLiteral("Tap to Add Personal Face"));
        p.setFont(Theme::DesignFont(13));
        p.drawText(box.adjusted(8, 42, -8, -8), Qt::AlignCenter, QStringLiteral("Reminder remains till 12 faces."));
    }
    // Any press on the veil dismisses the overlay, and the press does not reach the cells beneath.
    void mousePressEvent(QMouseEvent*) override { hide(); }
};
} // namespace

TIqueForm::TIqueForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("IqueForm"))
{
    IqueForm = this;
    FPage = BuildDesign(true);

    FImage = new QWidget(FPage);
    FImage->setObjectName(QStringLiteral("Image"));
    FImage->setGeometry(0, 0, kPageWidth, kPageHeight);
    // Presses on FImage hide the hint, and resizes of FPage re-place the controls; both are
    // handled in eventFilter.
    FImage->installEventFilter(this);
    FImage->show(); // the page is already up inside its scaled area
    FPage->installEventFilter(this);

    FHeader = new TChallengeHeader(FImage);
    FHeader->setObjectName(QStringLiteral("HeaderLayout"));

    FBkgImage = new TGridFrame(FImage);
    FBkgImage->setObjectName(QStringLiteral("BkgImage"));
    // Mouse presses on the frame fall through to FImage, whose filter hides the hint.
    FBkgImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    FBkgImage->setGeometry(0, 10, 360, 506);

    // One widget per grid kind is built up front; ShowGrid only shows one of them and refills its
    // cells.
    for (int k = 0; k < 3; ++k)
        BuildLayout(TGridKind(k));

    // Created after the layouts so it stacks above them; ShowPassed also raises it.
    FBusy = new TBusyMark(FImage);
    FBusy->setObjectName(QStringLiteral("AniIndicator1"));
    FBusy->setGeometry(0, 0, kPageWidth, kPageHeight);
    FBusy->hide();

    // A child of FPage rather than FImage, so it covers the whole image area, including the
    // heading.
    FHint = new THintOverlay(FPage);
    FHint->setObjectName(QStringLiteral("Hint1Layout"));
    FHint->setGeometry(0, 0, kPageWidth, kPageHeight);
    FHint->hide();

    TTopBar* bar = TopBar();
    bar->NavLeft()->hide();
    bar->NavRigth()->hide();
    bar->installEventFilter(this);
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { TopBGImageClick(); });

    FOkTimer = UiClock().CreateTimer();
    FOkTimer->SetHandler([this] { OkTimerTimer(); });

    Model::LibraryManager().LoadEmptyImages();
    FinishCreate();
}

TIqueForm::~TIqueForm()
{
    FOkTimer->Stop();
    // Disconnecting drops the finished handler, which reads FHeader, so it cannot run against a
    // form being torn down.
    if (FKindCheck) {
        // the check reads copies of the pictures only; its end is not waited for
        FKindCheck->disconnect(this);
    }
    // The engine is told to stop calling into this view.
    if (FEngine)
        FEngine->SetView(nullptr);
}

void TIqueForm::BuildLayout(TGridKind kind)
{
    // The grid kind is mapped to the mode code that LayoutOf takes.
    const int mode = kind == gk3x3 ? iqm3x3 : kind == gk4x4 ? iqm4x4 : iqm4x6;
    const TChallengeLayout l = LayoutOf(mode);
    auto* layout = new QWidget(FImage);
    layout->setObjectName(QLatin1String(kLayoutNames[kind]));
    layout->resize(l.LayoutSize);
    // The leftover width is spread evenly between the columns. For example, LayoutSize width 300
    // with 3 columns of 90 gives a gap of 15 and cells at x 0, 105 and 210. A single column gets
    // gap 0, avoiding a division by zero.
    const qreal gapX = l.Columns > 1 ? qreal(l.LayoutSize.width() - l.Columns * l.CellSize) / (l.Columns - 1) : 0;
    const qreal gapY = l.Rows > 1 ? qreal(l.LayoutSize.height() - l.Rows * l.CellSize) / (l.Rows - 1) : 0;
    for (int i = 0; i < l.Cells(); ++i) {
        auto* cell = new TGridCellButton(layout, l.CellSize);
        cell->setObjectName(QStringLiteral("Cell%1").arg(i));
        const int col = i % l.Columns;
        // Cells go in row-major order, so index i matches the order in which CellsOf returns them.
        const int row = i / l.Columns;
        cell->move(qRound(col * (l.CellSize + gapX)), qRound(row * (l.CellSize + gapY)));
        // The cell index is captured for the engine, and every click also dismisses the hint.
        connect(cell, &QAbstractButton::clicked, this, [this, i] {
            if (FEngine)
                FEngine->ImageClick(i);
            FHint->hide();
        });
    }
    // Layouts start hidden; VisibleLayout relies on ShowGrid showing at most one at a time.
    layout->hide();
    FLayouts[size_t(kind)] = layout;
}

std::vector<TGridCellButton*> TIqueForm::CellsOf(TGridKind kind) const
{
    std::vector<TGridCellButton*> cells;
    // children() keeps creation order and the layout holds only cells, so the vector index equals
    // the cell index used in the click handlers.
    for (QObject* child : FLayouts[size_t(kind)]->children())
        if (auto* cell = qobject_cast<TGridCellButton*>(child))
            cells.push_back(cell);
    return cells;
}

QWidget* TIqueForm::VisibleLayout() const
{
    // Gives null before any grid has been shown and after ShowPassed hides them all.
    for (QWidget* l : FLayouts)
        if (!l->isHidden())
            return l;
    return nullptr;
}

void TIqueForm::SetNotProtected(bool notProtected)
{
    FNotProtected = notProtected;
    FHeader->SetWarning(notProtected);
    // Clearing the kind warning here holds, because neither StartKindCheck nor the finished
    // handler sets it while FNotProtected is true.
    if (notProtected)
        FHeader->SetKindWarning(false);
}

bool TIqueForm::KindWarningShown() const { return FHeader->KindWarning(); }

void TIqueForm::StartKindCheck(const std::vector<TGridCell>& cells)
{
    // No check runs while the challenge is marked as not protecting.
    if (FNotProtected)
        return;
    // the pictures at hand: the library's decoded ones and this grid's
    PictureKind::TSample sample = PictureKind::SampleOf(Model::LibraryManager());
    for (const TGridCell& cell : cells) {
        if (!cell.Picture || cell.Picture->Image().isNull())
            continue;
        if (cell.Picture->AType() == iotUser)
            sample.OwnFaces << cell.Picture->Image();
        else if (cell.Picture->AType() == iotMain || cell.Picture->AType() == iotCustom)
            sample.Decoys << cell.Picture->Image();
    }
    // One watcher is created and reused; setFuture moves it to the latest task, so its result
    // belongs to the grid shown last.
    if (!FKindCheck) {
        FKindCheck = new QFutureWatcher<bool>(this);
        connect(FKindCheck, &QFutureWatcher<bool>::finished, this, [this] {
            // Only a check that produced a result changes the warning, and only while protection
            // is on.
            if (!FNotProtected && FKindCheck->future().resultCount() > 0)
                FHeader->SetKindWarning(FKindCheck->result());
        });
    }
    // The sample is captured by value, so the worker thread reads its own copy.
    FKindCheck->setFuture(QtConcurrent::run([sample] { return PictureKind::PhotographsAmongDrawings(sample); }));
}

void TIqueForm::PlaceControls()
{
    // The page may be wider or taller than the design size but never smaller; the overlays follow
    // its size.
    const int pageW = std::max(kPageWidth, FPage->width());
    const int pageH = std::max(kPageHeight, FPage->height());
    FImage->setGeometry(0, 0, pageW, pageH);
    FBusy->setGeometry(0, 0, pageW, pageH);
    FHint->setGeometry(0, 0, pageW, pageH);
    if (!FHasGrid)
        return;
    const TChallengeLayout& layout = FShownLayout;
    QWidget* shown = FLayouts[size_t(layout.Kind)];
    // the frame sits low in the design height; the heading takes the room above it
    const QSize bkg = layout.Background.isValid() ? layout.Background : QSize(360, 506);
    const int bottomMargin = bkg.height() >= 480 ? 0 : 6;
    const int top = (pageH - kPageHeight) / 2;
    // With a 506-high frame and page height 527, top is 0 and frameTop 21. With page height 600,
    // top is 36 and frameTop is 36 + 527 - 506 = 57, which is under 60 and so switches the heading
    // to compact.
    const int frameTop = top + kPageHeight - bottomMargin - bkg.height();
    FBkgImage->setGeometry((pageW - bkg.width()) / 2, frameTop, bkg.width(), bkg.height());
    const QSize ls = shown->size();
    // The grid is centred horizontally on the page and vertically inside the frame.
    shown->move((pageW - ls.width()) / 2, frameTop + (bkg.height() - ls.height()) / 2);
    const int headerW = std::min(pageW, 380);
    // The heading fills the strip above the frame, at most 380 wide.
    FHeader->setGeometry((pageW - headerW) / 2, 0, headerW, frameTop);
    FHeader->SetCompact(frameTop < 60);
}

void TIqueForm::ShowGrid(const TChallengeLayout& layout, const std::vector<TGridCell>& cells, int gridIndex,
                         int gridsToPass)
{
    // Hiding every layout first leaves only this grid for VisibleLayout to find.
    for (QWidget* l : FLayouts)
        l->hide();
    FBusy->hide();
    QWidget* shown = FLayouts[size_t(layout.Kind)];

    // FShownLayout and FHasGrid must be set before PlaceControls, which reads them to place the
    // grid.
    FShownLayout = layout;
    FHasGrid = true;
    PlaceControls();
    FBkgImage->show();
    FHeader->SetWarning(FNotProtected);
    // Without an engine, the heading is given a selection count of 1.
    FHeader->SetState(FEngine ? FEngine->CurrentSelectImgCount() : 1, gridIndex, gridsToPass);
    FHeader->show();

    const std::vector<TGridCellButton*> widgets = CellsOf(layout.Kind);
    for (size_t i = 0; i < widgets.size(); ++i) {
        TGridCellButton* w = widgets[i];
        // Each cell is cleared first, which also drops its picked mark. Cells past the end of the
        // list, or without a picture, stay empty.
        w->ClearPicture();
        if (i >= cells.size() || !cells[i].Picture)
            continue;
        try {
            // GetImage may read the database and throw; that cell then stays empty and the failure
            // is logged.
            w->SetPicture(cells[i].Picture->GetImage());
            // A placeholder that has a picture shows the picture, because the mark is drawn only
            // on an empty cell.
            w->SetPlaceholder(cells[i].Picture->AType() == iotEmpty);
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("TIqueForm.ShowGrid: a picture could not be read: ") + QString::fromUtf8(e.what()));
        }
    }
    shown->show();
    StartKindCheck(cells);
    if (QLabel* count = TopBar()->CountLabel()) {
        count->setText(QStringLiteral("%1/%2").arg(gridIndex + 1).arg(gridsToPass));
        // The counter is shown only when there are several grids, e.g. "2/3" for the second of
        // three.
        count->setVisible(gridsToPass > 1);
    }
}

void TIqueForm::ShowPick(int cell)
{
    QWidget* shown = VisibleLayout();
    if (!shown)
        return;
    // The visible widget is matched back to its kind so the index maps to the right button; an
    // index out of range is ignored.
    for (int k = 0; k < 3; ++k)
        if (FLayouts[size_t(k)] == shown) {
            const auto cells = CellsOf(TGridKind(k));
            if (cell >= 0 && cell < int(cells.size()))
                cells[size_t(cell)]->SetPicked(true);
        }
}

void TIqueForm::ShowPassed(bool afterUnlock)
{
    for (QWidget* l : FLayouts)
        l->hide();
    FBkgImage->hide();
    FHeader->hide();
    FBusy->show();
    FBusy->raise();
    // Without afterUnlock the OK timer starts at once. With it, the thanks dialog runs modally
    // first, and the timer starts only after the dialog closes.
    if (!afterUnlock) {
        FOkTimer->Start(30);
        return;
    }
    {
        TAfterUnlockForm thanks(nullptr, true);
        thanks.exec();
    }
    FOkTimer->Start(30);
}

void TIqueForm::ShowLockOut(int ms)
{
    // A lock-out screen held by the global pointer is deleted before a new one is shown with the
    // remaining time.
    delete AfterUnlockErrorForm.data();
    auto* screen = new TAfterUnlockErrorForm(nullptr);
    screen->currentTextCounter = ms;
    screen->show();
}

void TIqueForm::EndLockOut()
{
    if (TAfterUnlockErrorForm* screen = AfterUnlockErrorForm.data()) {
        // The screen is allowed to close before it is hidden and deleted; this window is then
        // shown again.
        screen->AllowClose();
        screen->hide();
        delete screen;
    }
    show();
}

void TIqueForm::OkTimerTimer()
{
    FOkTimer->Stop();
    // FAllowClose is set before done() so closeEvent lets the close through even while cancelling
    // is disabled.
    FAllowClose = true;
    done(mrOk);
}

void TIqueForm::TopBGImageClick()
{
    FHint->hide();
    // While cancelling is disabled, a click on the top-bar picture only hides the hint.
    if (Model::DisableCancelAction)
        return;
    FAllowClose = true;
    done(mrCancel);
}

void TIqueForm::ShowHintOverlay()
{
    FHint->show();
    FHint->raise();
}

void TIqueForm::reject()
{
    if (!Model::DisableCancelAction) {
        FAllowClose = true;
        done(mrCancel);
    }
}

void TIqueForm::closeEvent(QCloseEvent* e)
{
    // A close is refused only while cancelling is disabled and no path through done() has set
    // FAllowClose.
    if (!FAllowClose && Model::DisableCancelAction) {
        e->ignore();
        return;
    }
    TBaseForm::closeEvent(e);
}

bool TIqueForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == FPage && e->type() == QEvent::Resize)
        PlaceControls();
    // Presses on the image area or the top bar dismiss the hint; the event is never consumed here
    // and still goes to the base filter.
    if (e->type() == QEvent::MouseButtonPress && (watched == FImage || watched == TopBar()))
        FHint->hide();
    return TBaseForm::eventFilter(watched, e);
}

} // namespace qm
