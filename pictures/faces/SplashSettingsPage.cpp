/*
 * Builds the challenge settings page at fixed positions: the layout tiles with their averages, the
 * overall and score cards, the lock-period combo, a status label that grows when shown, and four
 * action buttons. Tile clicks go to FTiles, which holds the chosen mode and the tile colours the
 * tiles read when they paint. The lock period moves between the combo and Model::CurrentSettings
 * and is stored in the user database. The Restore button also runs the reset of all statistics on
 * a long press or with Ctrl held, and the figure cards open the log on a double click. Figures
 * arrive through SetFigures and are blanked by ClearFigures, which runs after most actions.
 */
#include "pictures/faces/SplashSettingsPage.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/ImageObject.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/settings/FaceChallengeForm.h"
#include "challenge/settings/ModeTileButton.h"
#include "challenge/settings/SplashScreenSettings.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/model/Model.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/LogForm.h"
#include "core/ui/Theme.h"
#include "pictures/faces/PageButton.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QVariantAnimation>

namespace qm {
namespace {
// These arrays run in parallel by tile index; index 0 is the "none" tile, which has no averages
// label and mode 0.
const char* const kTileNames[] = {"BGNoneRectangle", "BG3x3Rectangle", "BG4x4Rectangle", "BG4x6Rectangle",
                                  "BG5x3Rectangle"};
const char* const kApcNames[] = {"", "APC3x3Label", "APC4x4Label", "APC4x6Label", "APC5x3Label"};
const int kModes[] = {0, 33, 44, 46, 335};

QLabel* Text(QWidget* parent, const QString& name, const QString& text, qreal size, bool bold, const QColor& color)
{
    QLabel* label = NewDesignLabel(parent, text, size, bold, color);
    label->setObjectName(name);
    return label;
}

// A white card that reacts to a double click (the figures open the log).
class TFigureCard : public QWidget {
public:
    TFigureCard(QWidget* parent, const QString& name, std::function<void()> onDouble)
        : QWidget(parent), FOnDouble(std::move(onDouble))
    {
        setObjectName(name);
        setAttribute(Qt::WA_StyledBackground);
        // The selector uses the object name, so the border and background apply to the card only,
        // not to the labels inside it.
        setStyleSheet(QStringLiteral("#%1{background:white;border:1px solid %2;border-radius:8px;}")
                          .arg(name, Theme::Css(Theme::CardLine)));
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        // A card made without a handler ignores double clicks.
        if (FOnDouble)
            FOnDouble();
    }

private:
    std::function<void()> FOnDouble;
};
} // namespace

TSplashSettingsPage::TSplashSettingsPage(QWidget* parent, QWidget* host)
    : QWidget(parent), FHost(host)
{
    setObjectName(QStringLiteral("SplashSettingsPage"));
    resize(360, 527);

    QLabel* heading = Text(this, QStringLiteral("Label2"), QStringLiteral("eyeSpeed"), 22, true, Theme::Ink);
    heading->setGeometry(0, 6, 360, 30);
    QLabel* note = Text(this, QStringLiteral("Label3"), QStringLiteral("How fast you pick your faces, per layout"),
                        12, false, Theme::Muted);
    note->setGeometry(0, 34, 360, 18);

    // the four layouts in a square, each with its averages below
    const QPoint places[] = {{0, 0}, {30, 56}, {166, 56}, {30, 210}, {166, 210}};
    for (int i = 0; i < 5; ++i) {
        const bool none = i == 0;
        // The colour lambda reads FTiles at paint time, so changing the colours and repainting is
        // enough to recolour a tile.
        auto* tile = new TModeTileButton(this, ChallengeSettings::TileCaption(i), QString(),
                                         SettingsTileGrid(i), none ? 38 : 98,
                                         [this, i] { return FTiles.BGRectColors[size_t(i)]; }, none ? 5 : 0);
        tile->setObjectName(QLatin1String(kTileNames[i]));
        // The tile index is turned into its count mode before FTiles gets it.
        connect(tile, &QAbstractButton::clicked, this, [this, i] { ChangeBGRectangle(ChallengeSettings::CountModeOfTile(i)); });
        FTileButtons[size_t(i)] = tile;
        // The "none" tile is smaller (38 against 98) and sits apart, at the top right.
        if (none) {
            tile->move(292, 56);
            tile->setToolTip(QStringLiteral("No challenge"));
            continue;
        }
        tile->move(places[i]);
        QLabel* apc = Text(this, QLatin1String(kApcNames[i]), QString(), 10.5, false, Theme::Ink);
        // The averages label is 12 wider than the tile on each side, so a 98-wide tile gets a
        // 122-wide label just below it.
        apc->setGeometry(places[i].x() - 12, places[i].y() + tile->height() - 2, tile->width() + 24, 30);
    }

    // overall average and score
    auto* formula = new TFigureCard(this, QStringLiteral("FormulaRec"), [this] { ShowLog(); });
    formula->setGeometry(30, 372, 150, 56);
    NewFigure(formula, QStringLiteral("FormulaLabel1"))->setGeometry(0, 4, 150, 28);
    Text(formula, QStringLiteral("FormulaCaption"), QStringLiteral("art"), 11, false, Theme::Muted)->setGeometry(0, 32, 150, 18);
    auto* score = new TFigureCard(this, QStringLiteral("FPCRectangle"), [this] { ShowLog(); });
    score->setGeometry(180, 372, 150, 56);
    NewFigure(score, QStringLiteral("FPCLabel"))->setGeometry(0, 4, 150, 28);
    Text(score, QStringLiteral("FPCCaption"), QStringLiteral("box score"), 11, false, Theme::Muted)->setGeometry(0, 32, 150, 18);

    // the idle-lock period
    QLabel* splash = Text(this, QStringLiteral("SplashLabel"), QStringLiteral("Time to splash"), 13, true, Theme::Ink);
    splash->setGeometry(30, 436, 120, 30);
    // The splash label is hidden, and "Lock after" takes its place.
    splash->hide();
    QLabel* period = Text(this, QStringLiteral("PeriodLabel"), QStringLiteral("Lock after"), 13, true, Theme::Ink);
    period->setGeometry(30, 436, 110, 30);
    FSplashTimerCB = new QComboBox(this);
    FSplashTimerCB->setObjectName(QStringLiteral("SplashTimerCB"));
    FSplashTimerCB->addItems(ChallengeSettings::LockPeriodCaptions());
    FSplashTimerCB->setFont(Theme::DesignFont(13, true));
    FSplashTimerCB->setGeometry(150, 436, 90, 30);
    FSplashTimerCB->setStyleSheet(
        QStringLiteral("QComboBox{background:white;color:%1;border:1px solid %2;border-radius:6px;padding-left:10px;}"
                       "QComboBox::drop-down{border:none;width:20px;}")
            .arg(Theme::Css(Theme::Ink), Theme::Css(Theme::CardLine)));

    FStatus = Text(this, QStringLiteral("SplashSettingsTabChallengesLabel"), QStringLiteral("Challenges"), 10, true,
                   Theme::Accent);
    FStatus->setGeometry(244, 436, 80, 30);
    FStatusAnimation = new QVariantAnimation(this);
    FStatusAnimation->setObjectName(QStringLiteral("SplashSettingsTabChallengesLabelAnimation"));
    // Each start grows the status font from 10 to 19 over 500 ms.
    FStatusAnimation->setStartValue(10.0);
    FStatusAnimation->setEndValue(19.0);
    FStatusAnimation->setDuration(500);
    connect(FStatusAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { FStatus->setFont(Theme::DesignFont(v.toDouble(), true)); });

    // the actions
    struct TAction {
        const char* name;
        const char* picture;
        const char* caption;
    };
    const TAction actions[] = {{"PreviewSettingsBtn", "preview.svg", "Preview"},
                               {"RestoreSettingsBtn", "reload.svg", "Restore"},
                               {"Rectangle4", "reset.svg", "Reset"},
                               {"Rectangle10", "log.svg", "Log"}};
    int x = 30;
    // The buttons step 76 apart, so their left edges are 30, 106, 182 and 258.
    for (const TAction& a : actions) {
        auto* button = new TPageButton(this, QLatin1String(a.name), QLatin1String(a.picture), QLatin1String(a.caption));
        button->setGeometry(x, 472, 69, 50);
        x += 76;
        const QString name = QLatin1String(a.name);
        if (name == QStringLiteral("PreviewSettingsBtn")) {
            connect(button, &QAbstractButton::clicked, this, [this] { PreviewBtnClick(); });
        } else if (name == QStringLiteral("RestoreSettingsBtn")) {
            button->SetLongPressMs(800);
            // Ctrl held at click time turns Restore into the reset of all statistics; without a
            // CtrlHeld hook it is an ordinary restore.
            connect(button, &QAbstractButton::clicked, this, [this] { CompandBtnImageClick(CtrlHeld && CtrlHeld()); });
            connect(button, &TPageButton::LongPressed, this, [this] { DeleteAllActs(); });
        } else if (name == QStringLiteral("Rectangle4")) {
            connect(button, &QAbstractButton::clicked, this, [this] { DeleteAllActs(); });
        } else {
            connect(button, &QAbstractButton::clicked, this, [this] { ShowLog(); });
        }
    }
    // Every label ClearFigures clears is created above, and it dereferences each one without a
    // check.
    ClearFigures();
}

QLabel* TSplashSettingsPage::NewFigure(QWidget* parent, const QString& name)
{
    return Text(parent, name, QString(), 17, true, Theme::Ink);
}

// findChild searches recursively, so labels inside the figure cards are found too.
QLabel* TSplashSettingsPage::Label(const QString& name) const { return findChild<QLabel*>(name); }

void TSplashSettingsPage::ChangeBGRectangle(TIqueCountMode mode)
{
    FTiles.ChangeBGRectangle(mode);
    // Every tile repaints, because choosing one can change the colours of the others.
    for (auto* tile : FTileButtons)
        tile->update();
}

void TSplashSettingsPage::UpdateUserSplashScreen()
{
    // The blocker keeps the combo's change signals quiet while it is filled from the settings.
    const QSignalBlocker block(FSplashTimerCB);
    FSplashTimerCB->setCurrentIndex(Model::CurrentSettings.SplashTimer);
}

bool TSplashSettingsPage::StoreUserSplashScreenSettings()
{
    const int index = FSplashTimerCB->currentIndex();
    QString error;
    bool stored = false;
    try {
        // Failure can come as false with an error text or as an exception; both reach the same
        // report below.
        stored = ChallengeSettings::StoreSplashTimer(LibraryUserDB(), index, &error);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!stored) {
        LogFileAdd(QStringLiteral("TBaseMainForm.StoreUserSplashScreenSettings error: ") + error);
        ShowErrorMessage(QStringLiteral("The lock period was not saved: %1").arg(error));
        return false;
    }
    // The current settings take the new index only after the store succeeds.
    Model::CurrentSettings.SplashTimer = index;
    return true;
}

bool TSplashSettingsPage::SaveBtnClick()
{
    // Every tile goes back to the plain colour and the figures are blanked before the store is
    // attempted.
    FTiles.BGRectColors.fill(TilePlainColor);
    for (auto* tile : FTileButtons)
        tile->update();
    ClearFigures();
    if (!StoreUserSplashScreenSettings()) {
        // On failure the status is emptied rather than animated.
        SetStatusText(QString());
        return false;
    }
    SetStatusText(QStringLiteral("Saved"));
    FStatusAnimation->start();
    return true;
}

void TSplashSettingsPage::CompandBtnImageClick(bool ctrlHeld)
{
    // With Ctrl held this only resets the statistics; nothing is reloaded.
    if (ctrlHeld) {
        DeleteAllActs();
        return;
    }
    // "Restored" is shown before the load, so it appears even when loading fails.
    SetStatusText(QStringLiteral("Restored"));
    FStatusAnimation->start();
    try {
        Model::LibraryManager().LoadUserSplashScreenSettings();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TBaseMainForm.CompandBtnImageClick error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QStringLiteral("The settings could not be read: %1").arg(QString::fromUtf8(e.what())));
    }
    // The combo is refilled whether or not the load succeeded.
    UpdateUserSplashScreen();
    ClearFigures();
}

void TSplashSettingsPage::DeleteAllActs()
{
    const QString question = QStringLiteral("Are you sure... all cumulative times as well as your Score will be reset "
                                            "to zero. Continue:");
    // Without an Ask hook, or for any answer but 6, nothing is reset.
    if (!Ask || Ask(question) != 6)
        return;
    try {
        TChallengeStats::DeleteAllActs(LibraryUserDB());
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TBaseMainForm.DeleteAllActs error: ") + QString::fromUtf8(e.what()));
        ShowErrorMessage(QStringLiteral("The statistics were not reset: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // The figures are blanked only after a successful reset.
    ClearFigures();
}

void TSplashSettingsPage::PreviewBtnClick()
{
    // The chosen mode is written into the current settings even when no preview handler is set.
    ChallengeSettings::SetCountMode(Model::CurrentSettings, FTiles.ChosenMode());
    if (TFaceChallengeForm::PreviewHandler)
        TFaceChallengeForm::PreviewHandler(FHost, Model::CurrentSettings);
}

void TSplashSettingsPage::ShowLog()
{
    // shown over the faces window (hiding a window that runs modally would
    // end its showing)
    TLogForm log(Model::LogList());
    log.exec();
}

void TSplashSettingsPage::SetFigures(const TActFigures& figures)
{
    Label(QStringLiteral("FormulaLabel1"))->setText(figures.Overall);
    Label(QStringLiteral("FPCLabel"))->setText(figures.Score);
    for (int i = 1; i < 5; ++i) {
        // A mode missing from PerMode gives an empty label; "\r\n" line breaks become "\n".
        const auto it = figures.PerMode.find(kModes[i]);
        QString text = it == figures.PerMode.end() ? QString() : it->second;
        Label(QLatin1String(kApcNames[i]))->setText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
}

void TSplashSettingsPage::ClearFigures()
{
    for (const char* name : {"FormulaLabel1", "APC5x3Label", "APC3x3Label", "APC4x4Label", "APC4x6Label", "FPCLabel"})
        Label(QLatin1String(name))->clear();
}

QString TSplashSettingsPage::StatusText() const { return FStatus->text(); }
void TSplashSettingsPage::SetStatusText(const QString& text) { FStatus->setText(text); }

} // namespace qm
