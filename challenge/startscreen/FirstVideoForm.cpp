/*
 * Builds the start screen's page in code: a heading, four start tiles in a two-by-two grid and the
 * version line. Each tile is bound to a member handler through a table of member pointers. The top
 * bar's arrows are hidden but still connected. Places, Settings and the arrows close the dialog
 * with a result code, while Faces runs the challenge and then opens the faces window at a tab.
 * FShowTimer starts on every show and is stopped by its own handler at its first tick, or earlier
 * by Settings.
 */
#include "challenge/startscreen/FirstVideoForm.h"
#include "challenge/ChallengeModel.h"
#include "challenge/FacesWindowService.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/lock/ChallengeRunner.h"
#include "challenge/startscreen/StartTile.h"
#include "core/LogFile.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <exception>

namespace qm {

// Global guarded pointer to the screen. It reads as null once the form is destroyed.
QPointer<TFirstVideoForm> FirstVideoForm;

TFirstVideoForm::TFirstVideoForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("FirstVideoForm"))
    , FShowTimer(UiClock().CreateTimer())
{
    // Stops the timer at its first tick, so each start lets it fire at most once.
    FShowTimer->SetHandler([this] { FShowTimer->Stop(); });

    QWidget* page = BuildDesign(true);
    page->setObjectName(QStringLiteral("Image1"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(26, 22, 26, 18);
    column->setSpacing(0);
    column->addWidget(NewDesignLabel(page, QStringLiteral("Welcome"), 24, true, Theme::Ink));
    column->addSpacing(6);
    column->addWidget(NewDesignLabel(page, QStringLiteral("Where would you like to start?"), 14, false, Theme::Muted));
    column->addSpacing(24);

    struct TTileDef {
        const char* name;
        TStartTile::TPicture picture;
        const char* caption;
        void (TFirstVideoForm::*click)();
    };
    // The order sets the grid: entry i goes to row i / 2, column i % 2, so Faces and Places form
    // the top row and Settings and Support the bottom row.
    const TTileDef defs[] = {
        {"FacesRectangle", TStartTile::tpFaces, "Faces", &TFirstVideoForm::FacesBtnLabelClick},
        {"PlacesRectangle", TStartTile::tpPlaces, "Places", &TFirstVideoForm::PlacesBtnLabelClick},
        {"SettingsRectangle", TStartTile::tpSettings, "Settings", &TFirstVideoForm::SettingsLabelBtnClick},
        {"SupportRectangle", TStartTile::tpSupport, "Support", &TFirstVideoForm::SupportLabelBtnClick},
    };
    auto* grid = new QGridLayout;
    grid->setSpacing(16);
    for (int i = 0; i < 4; ++i) {
        auto* tile = new TStartTile(page, defs[i].picture, QLatin1String(defs[i].caption));
        tile->setObjectName(QLatin1String(defs[i].name));
        tile->setFixedSize(138, 132);
        const auto click = defs[i].click;
        // The member pointer is copied into the lambda, so each tile calls its own handler on this
        // form.
        connect(tile, &QAbstractButton::clicked, this, [this, click] { (this->*click)(); });
        grid->addWidget(tile, i / 2, i % 2, Qt::AlignCenter);
    }
    column->addLayout(grid);
    column->addStretch(1);
    FVersionLabel = NewDesignLabel(page, QStringLiteral("Version: ") + AppVersion(), 12, false, Theme::Muted);
    FVersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    column->addWidget(FVersionLabel);

    TTopBar* bar = TopBar();
    bar->NavLeft()->setObjectName(QStringLiteral("NavLeftLayout"));
    bar->NavRigth()->setObjectName(QStringLiteral("NavRigthLayout"));
    // Hidden but connected: if shown and clicked, they close the screen with srNavLeft or
    // srNavRigth.
    bar->NavLeft()->hide();
    bar->NavRigth()->hide();
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { NavLeftLayoutClick(); });
    connect(bar->NavRigth(), &TClickArea::Clicked, this, [this] { NavRigthLayoutClick(); });

    FHelpAction = new QAction(this);
    FHelpAction->setObjectName(QStringLiteral("HelpAction"));
    FHelpAction->setShortcut(QKeySequence(Qt::Key_F1));
    // With WindowShortcut, F1 acts only while this window is active.
    FHelpAction->setShortcutContext(Qt::WindowShortcut);
    connect(FHelpAction, &QAction::triggered, this, [this] { HelpKey(); });
    addAction(FHelpAction);
    FinishCreate();
}

TFirstVideoForm::~TFirstVideoForm() = default;

// Looks a tile up by the object name given in the table, such as FacesRectangle.
TStartTile* TFirstVideoForm::Tile(const QString& name) const { return FindControl<TStartTile*>(name); }

void TFirstVideoForm::FormShow()
{
    TBaseForm::FormShow();
    // Restarted on every show, so the single tick happens again each time.
    FShowTimer->Start(ShowIntervalMs);
}

void TFirstVideoForm::FacesBtnLabelClick() { ShowBaseMainForm(QStringLiteral("AddTab")); }
void TFirstVideoForm::PlacesBtnLabelClick() { done(srPlaces); }

void TFirstVideoForm::SettingsLabelBtnClick()
{
    // The timer is stopped first, so it cannot fire after the dialog has ended with srSettings.
    FShowTimer->Stop();
    QCoreApplication::processEvents();
    done(srSettings);
}

void TFirstVideoForm::SupportLabelBtnClick() { OpenHelpForm(this, htmNone); }
void TFirstVideoForm::HelpKey() { OpenHelpForm(this, htmFirstStart); }
void TFirstVideoForm::NavLeftLayoutClick() { done(srNavLeft); }
void TFirstVideoForm::NavRigthLayoutClick() { done(srNavRigth); }

void TFirstVideoForm::ShowBaseMainForm(const QString& tab)
{
    // The stored mode, not one a preview may have left in memory (a
    // preview of "None" must not switch the challenge off for this screen).
    try {
        // Reloading from the database replaces the settings held in memory. A failure is only
        // logged, and the challenge then runs with whatever is in memory.
        Model::LibraryManager().LoadUserSplashScreenSettings();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TFirstVideoForm.ShowBaseMainForm error: ") + QString::fromUtf8(e.what()));
    }
    // The flags stay as they are: the challenge can be cancelled and no
    // thank-you screen follows.
    ChallengeRunner().Run(this, [this, tab](bool passed) { ChallengeDone(passed, tab); });
    if (!isVisible())
        show();
}

void TFirstVideoForm::ChallengeDone(bool passed, const QString& tab)
{
    // A failed or cancelled challenge leaves the screen as it is, without opening the faces
    // window.
    if (!passed)
        return;
    IFacesWindowService& faces = FacesWindow();
    // The close-after-work flag is set only around AddPersonalImage and ShowAtTab and is cleared
    // right after them.
    faces.SetNeedCloseAfterWork(true);
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    // Only AddTab starts adding a face first. Other tabs just open the faces window there.
    if (tab == QStringLiteral("AddTab"))
        faces.AddPersonalImage();
    faces.ShowAtTab(this, tab);
    faces.SetNeedCloseAfterWork(false);
}

} // namespace qm
