/*
 * Builds the challenge-settings window and routes its input into a TFaceChallengeModel that holds
 * the chosen tile and period. The constructor lays out five tiles, a period combo box, preview and
 * statistics buttons and the save/undo row, and then loads Model::CurrentSettings. A tile click
 * may go through the off question before the model changes. Storing writes the model's choice and
 * closes with a result only when it succeeds. Preview writes just the layout into
 * Model::CurrentSettings in memory.
 */
#include "challenge/settings/FaceChallengeForm.h"
#include "core/ui/DialogButtonRow.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/ImageObject.h"
#include "challenge/settings/ChallengeOffQuestion.h"
#include "challenge/settings/ModeTileButton.h"
#include "core/ErrorReporter.h"
#include "core/db/SqlError.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/RoundButton.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {

// A guarded pointer, so it reads null once the form it points to is destroyed.
QPointer<TFaceChallengeForm> FaceChallengeForm;
std::function<void(QWidget*, const TCurrentSettings&)> TFaceChallengeForm::PreviewHandler;

namespace {
// Object names in tile order, the same order as kTileModes, so index i names the tile of layout
// CountModeOfTile(i).
const char* const kTileNames[] = {"BGNoneRectangle", "BG3x3Rectangle", "BG4x4Rectangle", "BG4x6Rectangle",
                                  "BG5x3Rectangle"};

// The text colour is set through a style sheet with a transparent background, so the label does
// not paint over the page behind it.
QLabel* Caption(QWidget* parent, const QString& text, qreal size, bool bold, const QColor& color)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::DesignFont(size, bold));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Theme::Css(color)));
    return label;
}
} // namespace

TFaceChallengeForm::TFaceChallengeForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("FaceChallengeForm"))
{
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(22, 14, 22, 18);
    column->setSpacing(0);

    QLabel* heading = Caption(page, QStringLiteral("FaceChallenge"), 22, true, Theme::Ink);
    heading->setObjectName(QStringLiteral("Label2"));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    column->addSpacing(4);
    QLabel* note = Caption(page, QStringLiteral("How many panels of faces open your vault"), 13, false, Theme::Muted);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    column->addSpacing(10);

    auto* tiles = new QGridLayout;
    tiles->setHorizontalSpacing(4);
    tiles->setVerticalSpacing(8);
    for (int i = 0; i < 5; ++i) {
        // Each tile's colour lambda reads FModel.BGRectColors[i] through this and i, so a change
        // of choice is shown by changing the model and calling update() on the tiles.
        auto* tile = new TModeTileButton(page, ChallengeSettings::TileCaption(i), QString(), SettingsTileGrid(i), 98,
                                         [this, i] { return FModel.BGRectColors[size_t(i)]; });
        tile->setObjectName(QLatin1String(kTileNames[i]));
        connect(tile, &QAbstractButton::clicked, this, [this, i] { TileClick(i); });
        FTiles[size_t(i)] = tile;
    }
    // None, 1 Panel, 2 Panels above; 3 Panels, 5 Panels centred below
    tiles->addWidget(FTiles[0], 0, 0, 1, 2, Qt::AlignCenter);
    tiles->addWidget(FTiles[1], 0, 2, 1, 2, Qt::AlignCenter);
    tiles->addWidget(FTiles[2], 0, 4, 1, 2, Qt::AlignCenter);
    tiles->addWidget(FTiles[3], 1, 1, 1, 2, Qt::AlignCenter);
    tiles->addWidget(FTiles[4], 1, 3, 1, 2, Qt::AlignCenter);
    column->addLayout(tiles);
    column->addSpacing(12);

    // the idle-lock period
    auto* periodRow = new QHBoxLayout;
    FSplashLabel = Caption(page, QStringLiteral("Time to splash"), 14, true, Theme::Ink);
    FSplashLabel->setObjectName(QStringLiteral("SplashLabel"));
    QLabel* periodCaption = Caption(page, QStringLiteral("Lock after"), 14, true, Theme::Ink);
    FSplashTimerCB = new QComboBox(page);
    FSplashTimerCB->setObjectName(QStringLiteral("SplashTimerCB"));
    FSplashTimerCB->addItems(ChallengeSettings::LockPeriodCaptions());
    FSplashTimerCB->setFont(Theme::DesignFont(14, true));
    FSplashTimerCB->setFixedSize(110, 34);
    FSplashTimerCB->setStyleSheet(
        QStringLiteral("QComboBox{background:white;color:%1;border:1px solid %2;border-radius:6px;padding-left:12px;}"
                       "QComboBox::drop-down{border:none;width:22px;}")
            .arg(Theme::Css(Theme::Ink), Theme::Css(Theme::CardLine)));
    // Every user change of the combo box goes straight into FModel.PeriodIndex, which Chosen later
    // stores as SplashTimer.
    connect(FSplashTimerCB, &QComboBox::currentIndexChanged, this, [this](int index) { FModel.PeriodIndex = index; });
    periodRow->addStretch(1);
    periodRow->addWidget(periodCaption);
    periodRow->addSpacing(12);
    periodRow->addWidget(FSplashTimerCB);
    periodRow->addStretch(1);
    column->addLayout(periodRow);
    FSplashLabel->hide();
    column->addStretch(1);
    column->addSpacing(12);

    auto* actions = new QHBoxLayout;
    column->addLayout(actions);
    auto* preview = new TQMRectangle(page, QStringLiteral("Preview"));
    preview->setObjectName(QStringLiteral("Rectangle2"));
    preview->setFixedHeight(44);
    preview->SetFill(Theme::Ink);
    auto* statistics = new TQMRectangle(page, QStringLiteral("eyeSpeed"));
    statistics->setObjectName(QStringLiteral("Rectangle4"));
    statistics->setFixedHeight(44);
    actions->addWidget(preview);
    actions->addSpacing(12);
    actions->addWidget(statistics);
    column->addSpacing(16);

    const TDialogButtonRow buttons = TDialogButtonRow::Add(page, column, QStringLiteral("ActionRectangle"));
    TRoundButton* undo = buttons.Undo;
    TRoundButton* save = buttons.Save;

    TTopBar* bar = TopBar();
    bar->NavRigth()->Picture()->hide(); // the area still reacts
    // The title image closes with mrCancel and stores nothing.
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { done(mrCancel); });
    // The left nav and Save store and close with mrOk; the right nav and statistics store and
    // close with mrContinue.
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { StoreAndClose(mrOk); });
    connect(bar->NavRigth(), &TClickArea::Clicked, this, [this] { StoreAndClose(mrContinue); });
    connect(save, &QAbstractButton::clicked, this, [this] { StoreAndClose(mrOk); });
    connect(statistics, &QAbstractButton::clicked, this, [this] { StoreAndClose(mrContinue); });
    // Undo reloads Model::CurrentSettings into the model and closes with mrOk without storing
    // anything.
    connect(undo, &QAbstractButton::clicked, this, [this] {
        UpdateUserSplashScreen();
        done(mrOk);
    });
    connect(preview, &QAbstractButton::clicked, this, [this] { Preview(); });

    // Loading here makes the tiles and combo box show the settings in force from the start.
    UpdateUserSplashScreen();
    FinishCreate();
}

void TFaceChallengeForm::UpdateUserSplashScreen()
{
    // The model marks the tile of the layout in force and takes its period index. An index outside
    // 0..6 becomes -1, and setCurrentIndex(-1) leaves the combo box with nothing selected.
    FModel.UpdateUserSplashScreen(Model::CurrentSettings);
    // Blocks currentIndexChanged while the index is set from code, so the handler does not write
    // back into PeriodIndex.
    const QSignalBlocker block(FSplashTimerCB);
    FSplashTimerCB->setCurrentIndex(FModel.PeriodIndex);
    update();
    for (auto* tile : FTiles)
        tile->update();
}

void TFaceChallengeForm::TileClick(int tile)
{
    // CountModeOfTile maps the tile to its layout; an index outside 0..4 gives iqmNone.
    const TIqueCountMode mode = ChallengeSettings::CountModeOfTile(tile);
    // No keeps the choice shown before
    if (FModel.AsksBeforeChoosing(mode)) {
        if (!TChallengeOffQuestion::Ask(this, TChallengeOffQuestion::VaultText()))
            return;
        // Recording the confirmation means a later click on None in this window is not asked
        // again.
        FModel.ConfirmOff();
    }
    ChangeBGRectangle(mode);
}

void TFaceChallengeForm::ChangeBGRectangle(TIqueCountMode mode)
{
    FModel.ChangeBGRectangle(mode);
    for (auto* tile : FTiles)
        tile->update();
}

bool TFaceChallengeForm::StoreUserSplashScreenSettings()
{
    // The error text comes either from the model's store or from a TSqlError it throws, and both
    // paths end in the same message.
    QString error;
    try {
        if (FModel.StoreUserSplashScreenSettings(LibraryUserDB(), Model::CurrentSettings, &error))
            return true;
    } catch (const TSqlError& e) {
        error = e.Message();
    }
    // Returning false keeps the window open, because StoreAndClose calls done only on true.
    ShowErrorMessage(QStringLiteral("The challenge settings were not saved: %1").arg(error));
    return false;
}

void TFaceChallengeForm::StoreAndClose(int result)
{
    // The combo box popup is closed before storing, so the window does not close while the list is
    // still open.
    CorrectCloseCBox();
    if (StoreUserSplashScreenSettings())
        done(result);
}

void TFaceChallengeForm::CorrectCloseCBox()
{
    FSplashTimerCB->hidePopup();
    // Lets queued events, including those of the popup just hidden, be handled before the store or
    // close goes on.
    QCoreApplication::processEvents();
}

void TFaceChallengeForm::closeEvent(QCloseEvent* e)
{
    // Closing the window by other means also shuts the popup first.
    CorrectCloseCBox();
    TBaseForm::closeEvent(e);
}

void TFaceChallengeForm::Preview()
{
    // the layout of the chosen tile, in memory only; nothing is stored
    ChallengeSettings::SetCountMode(Model::CurrentSettings, FModel.ChosenMode());
    // SetCountMode also sets UserImageCount and leaves SplashTimer alone. For example, the 4x4
    // tile gives CountMode 44 and UserImageCount 2.
    if (PreviewHandler)
        PreviewHandler(this, Model::CurrentSettings);
    else
        ShowBaseHint(QStringLiteral("The preview is not available"));
}

} // namespace qm
