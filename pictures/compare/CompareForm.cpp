/*
 * Builds the duplicate finder's window and keeps it in step with TCompareModel. The constructor
 * lays out the heading, the two side panels, the status labels, the progress bar, the similarity
 * slider and the work button. It then connects the clicks to the model's handlers and the model's
 * ViewChanged to UpdateView, which copies the model's TCompareView into the widgets. The model
 * does the search; the form passes input on and repaints. Leaving through done or FormClose runs
 * CleanWork first, so the model's workers are stopped before the window goes.
 */
#include "pictures/compare/CompareForm.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/LayoutScaling.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "pictures/compare/ComparePicture.h"
#include "pictures/compare/CompareWindow.h"
#include "pictures/compare/CompareTrackBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace qm {

namespace {
const QColor kWorkFill(0x22, 0xB2, 0x8C);  // #FF22B28C
const QColor kWorkHover(0xF1, 0xB6, 0x4D); // #FFF1B64D, while the pointer is over it
const QColor kDeleteFill(0xC4, 0x4F, 0x47);
constexpr int kBackKey = 137; // the hardware back key of phones

// With the space kept while hidden, showing or hiding the progress row, the work button or a
// side's buttons never moves the widgets around them.
void RetainSpace(QWidget* w)
{
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
}

// Makes the fixed 70 x 30 buttons under each picture, Delete and Differ/Undo. They keep their
// place when hidden.
TQMRectangle* SmallButton(QWidget* parent, const QString& name, const QString& text, const QColor& fill)
{
    auto* button = new TQMRectangle(parent, text);
    button->setObjectName(name);
    button->SetFill(fill);
    button->setFont(Theme::DesignFont(13, true));
    button->setFixedSize(70, 30);
    RetainSpace(button);
    return button;
}
} // namespace

// Delegates with the shared library manager from Model::LibraryManager, so both constructors build
// the window the same way.
TCompareForm::TCompareForm(QWidget* parent)
    : TCompareForm(Model::LibraryManager(), parent)
{
}

TCompareForm::TCompareForm(TLibraryManager& library, QWidget* parent)
    : TBaseForm(parent, QStringLiteral("CompareForm"))
    , FModel(std::make_unique<TCompareModel>(library))
{
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setObjectName(QStringLiteral("MainLayout"));
    column->setContentsMargins(18, 12, 18, 14);
    column->setSpacing(0);

    // heading with the help button at its right
    auto* heading = new QHBoxLayout;
    // This spacing is as wide as the 34-pixel help button on the right, so the stretched title has
    // equal room on both sides.
    heading->addSpacing(34);
    QLabel* title = NewDesignLabel(page, QStringLiteral("Duplicates"), 22, true, Theme::Ink);
    title->setObjectName(QStringLiteral("TitleLabel"));
    heading->addWidget(title, 1);
    FHelp = new TClickArea(page);
    FHelp->setObjectName(QStringLiteral("SettingsBtn"));
    FHelp->setFixedSize(34, 34);
    FHelp->SetPicture(UiPicture(QStringLiteral("question.svg"), QSize(30, 30), 4.0));
    FHelp->setCursor(Qt::PointingHandCursor);
    ExpandTarget(FHelp, 10, 10, 10, 10);
    heading->addWidget(FHelp);
    column->addLayout(heading);
    QLabel* note = NewDesignLabel(page, QStringLiteral("Faces that look alike, side by side"), 13, false, Theme::Muted);
    column->addWidget(note);
    column->addSpacing(12);

    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    // Numbers 1 and 2 give the object names their suffixes. FSides[0] is the left side and
    // FSides[1] the right, matching cmpLeft and cmpRight in the handlers.
    pair->addWidget(BuildSide(page, 1, FSides[0]));
    pair->addWidget(BuildSide(page, 2, FSides[1]));
    column->addLayout(pair);
    column->addSpacing(10);

    FDialogLabel = NewDesignLabel(page, QString(), 16, true, Theme::Ink);
    FDialogLabel->setObjectName(QStringLiteral("DialogLabel"));
    FDialogLabel->setFixedHeight(24);
    column->addWidget(FDialogLabel);
    column->addSpacing(4);
    FProgressLabel = NewDesignLabel(page, QString(), 12, false, Theme::Muted);
    FProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    FProgressLabel->setFixedHeight(18);
    RetainSpace(FProgressLabel);
    column->addWidget(FProgressLabel);
    FProgressBar = new QProgressBar(page);
    FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // The range of 0 to 1000 lets UpdateView scale the model's ProgressPosition by the maximum.
    // For example, 0.4567 becomes lround(456.7) = 457.
    FProgressBar->setRange(0, 1000);
    FProgressBar->setTextVisible(false);
    FProgressBar->setFixedHeight(6);
    FProgressBar->setStyleSheet(QStringLiteral("QProgressBar{background:%1;border:none;border-radius:3px;}"
                                               "QProgressBar::chunk{background:%2;border-radius:3px;}")
                                    .arg(Theme::Css(Theme::CardLine), Theme::Css(Theme::Accent)));
    RetainSpace(FProgressBar);
    column->addWidget(FProgressBar);
    column->addSpacing(14);

    // the similarity slider: 70 to 90, the search threshold is 100 minus it
    QLabel* similarity = NewDesignLabel(page, QStringLiteral("How alike"), 13, true, Theme::Ink);
    column->addWidget(similarity);
    FTrackBar = new TCompareTrackBar(page);
    FTrackBar->setObjectName(QStringLiteral("TrackBar"));
    // The range and starting value come from the model, so the form holds no threshold of its own.
    // Each change is passed on through SetSliderValue below.
    FTrackBar->setRange(TCompareModel::SliderMinimum, TCompareModel::SliderMaximum);
    FTrackBar->setSingleStep(1);
    FTrackBar->setPageStep(1);
    FTrackBar->setValue(TCompareModel::SliderDefault);
    FTrackBar->setFixedHeight(30);
    column->addWidget(FTrackBar);
    auto* ends = new QHBoxLayout;
    QLabel* similar = NewDesignLabel(page, QStringLiteral("Similar"), 12, false, Theme::Muted);
    QLabel* same = NewDesignLabel(page, QStringLiteral("Nearly the same"), 12, false, Theme::Muted);
    similar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    same->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ends->addWidget(similar);
    ends->addWidget(same);
    column->addLayout(ends);
    column->addStretch(1);

    FWorkButton = new TQMRectangle(page);
    FWorkButton->setObjectName(QStringLiteral("WorkButton"));
    FWorkButton->SetFill(kWorkFill);
    FWorkButton->SetHoverFill(kWorkHover);
    FWorkButton->setFont(Theme::DesignFont(17, true));
    FWorkButton->setFixedHeight(46);
    RetainSpace(FWorkButton);
    column->addWidget(FWorkButton);

    TTopBar* bar = TopBar();
    // The right navigation picture is hidden, but all three top-bar areas, the right one included,
    // still lead to TopBGImageClick.
    bar->NavRigth()->Picture()->hide();
    for (TClickArea* area : {bar->TitleImage(), bar->NavLeft(), bar->NavRigth()})
        connect(area, &TClickArea::Clicked, this, [this] { TopBGImageClick(); });
    connect(FHelp, &TClickArea::Clicked, this, [this] { HelpImageClick(); });
    connect(FWorkButton, &QAbstractButton::clicked, this, [this] { WorkButtonClick(); });
    connect(FSides[0].Delete, &QAbstractButton::clicked, this, [this] { DeleteRectange1Click(); });
    connect(FSides[1].Delete, &QAbstractButton::clicked, this, [this] { DeleteRectange2Click(); });
    connect(FSides[0].Undo, &QAbstractButton::clicked, this, [this] { UndoRectangle1Click(); });
    connect(FSides[1].Undo, &QAbstractButton::clicked, this, [this] { UndoRectangle2Click(); });
    connect(FTrackBar, &QSlider::valueChanged, this, [this](int value) { FModel->SetSliderValue(value); });

    connect(FModel.get(), &TCompareModel::ViewChanged, this, [this] { UpdateView(); });
    connect(FModel.get(), &TCompareModel::HintRequested, this, [this](const QString& text) { ShowBaseHint(text); });
    // The callback captures nothing from the form, so reloading faces after a delete does not
    // depend on the window still existing.
    FModel->OnFaceDeleted = [](TImageObjectType kind) { ReloadFacesAfterDelete(kind); };
    // The repaint happens at once rather than being queued, so the model can show its state before
    // it blocks this thread. It does nothing while the window is hidden or has no scaled area.
    FModel->FlushDisplay = [this] {
        // paint what changed now, before a long step on this thread
        if (isVisible() && ScaledArea())
            ScaledArea()->viewport()->repaint();
    };

    // The widgets are filled from the model's first view before FinishCreate and before Start lets
    // the model begin work.
    UpdateView();
    FinishCreate();
    // cleans up and prepares 1 ms later, once the window stands
    FModel->Start();
}

TCompareForm::~TCompareForm()
{
    // the model's end stops and waits for its workers
    disconnect(FModel.get(), nullptr, this, nullptr);
    FModel->FlushDisplay = nullptr;
}

QWidget* TCompareForm::BuildSide(QWidget* page, int number, TSide& side)
{
    auto* box = new QWidget(page);
    box->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    side.Kind = NewDesignLabel(box, QString(), 14, true, Theme::Ink);
    side.Kind->setObjectName(QStringLiteral("CompareLabel%1").arg(number));
    side.Kind->setFixedHeight(20);
    column->addWidget(side.Kind);
    side.ID = NewDesignLabel(box, QString(), 12, false, Theme::Muted);
    side.ID->setObjectName(QStringLiteral("CompareIDLabel%1").arg(number));
    side.ID->setFixedHeight(16);
    column->addWidget(side.ID);
    column->addSpacing(4);
    side.Picture = new TComparePicture(box);
    side.Picture->setObjectName(QStringLiteral("CompareImage%1").arg(number));
    side.Picture->setFixedSize(150, 150);
    column->addWidget(side.Picture, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    side.Delete = SmallButton(box, QStringLiteral("DeleteRectange%1").arg(number), QStringLiteral("Delete"), kDeleteFill);
    side.Undo = SmallButton(box, QStringLiteral("UndoRectangle%1").arg(number), QStringLiteral("Differ"), Theme::Ink);
    buttons->addStretch(1);
    buttons->addWidget(side.Delete);
    buttons->addWidget(side.Undo);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return box;
}

void TCompareForm::UpdateSide(TSide& side, const TCompareSideView& view)
{
    side.Kind->setText(view.Kind);
    // An empty ID leaves the label blank rather than showing "ID " alone.
    side.ID->setText(view.ID.isEmpty() ? QString() : QStringLiteral("ID %1").arg(view.ID));
    side.Picture->SetPicture(view.Picture, view.Flagged);
    // the buttons belong to a shown face; they keep their place meanwhile
    const bool pairShown = FModel->State() == cmsPairShown;
    // Both buttons are shown only when the side holds a face.
    side.Delete->setVisible(!view.IsEmpty());
    side.Undo->setVisible(!view.IsEmpty());
    // Delete is enabled only while a pair is shown and this face is not already flagged. Undo
    // stays usable so a flag can be taken back; the button reads Undo on a flagged face and Differ
    // otherwise.
    side.Delete->setEnabled(pairShown && !view.Flagged);
    side.Undo->setEnabled(pairShown);
    side.Undo->setText(view.Flagged ? QStringLiteral("Undo") : QStringLiteral("Differ"));
}

void TCompareForm::UpdateView()
{
    const TCompareView& view = FModel->View();
    FDialogLabel->setText(view.DialogText);
    FWorkButton->setText(view.WorkText);
    FWorkButton->setVisible(view.WorkButtonVisible);
    FProgressLabel->setVisible(view.ProgressVisible);
    FProgressBar->setVisible(view.ProgressVisible);
    FProgressLabel->setText(view.ProgressText);
    FProgressBar->setValue(int(std::lround(view.ProgressPosition * FProgressBar->maximum())));
    UpdateSide(FSides[0], view.Left);
    UpdateSide(FSides[1], view.Right);
    // The slider is locked while the model is busy, so the threshold cannot change in the middle
    // of a step.
    FTrackBar->setEnabled(!FModel->IsBusy());
}

void TCompareForm::HelpImageClick()
{
    // Help is ignored while the model is busy.
    if (!FModel->IsBusy())
        OpenHelpForm(this, htmNone);
}

void TCompareForm::TopBGImageClick()
{
    // When the model refuses to close, the click does nothing. Back keys and Escape take this same
    // path.
    if (FModel->CanClose())
        done(mrCancel);
}

void TCompareForm::WorkButtonClick() { FModel->WorkButtonClick(); }

void TCompareForm::CleanWork()
{
    FModel->CleanWork();
}

void TCompareForm::done(int result)
{
    // however the window is left: stop the workers, wait for them and
    // delete the flagged faces before it goes
    CleanWork();
    TBaseForm::done(result);
}

// Escape is routed through TopBGImageClick so it obeys CanClose instead of closing at once.
void TCompareForm::reject() { TopBGImageClick(); }

void TCompareForm::FormClose()
{
    TBaseForm::FormClose();
    // The close path runs the same cleanup, after the base form's own close handling.
    CleanWork();
}

void TCompareForm::keyReleaseEvent(QKeyEvent* e)
{
    // Both back keys are accepted so they go no further. Any other key goes on to the base form.
    if (e->key() == kBackKey || e->key() == Qt::Key_Back) {
        e->accept();
        TopBGImageClick();
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

} // namespace qm
