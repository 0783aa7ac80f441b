/*
 * Builds the settings menu as a three-column grid of tiles, each running a lambda that opens a
 * child window, runs the challenge first, opens the in-app browser, or sets a follow-up flag and
 * closes the form. Tiles are stored in FEntries under their label text, which is how Entry,
 * ClickEntry and SetHiddenEntriesVisible find them. Child windows run through RunChild, which
 * hides the menu while they run and closes it with mrCancel when they return 8. Protected entries
 * go through WithChallenge first. When the menu shows and TVideoQuestion says the help-video
 * question is due, a timer asks it 200 ms later.
 */
#include "exchange/menu/UpdateForm.h"
#include "challenge/ChallengeModel.h"
#include "challenge/FacesWindowService.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/lock/ChallengeRunner.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/model/Model.h"
#include "core/services/FileTransferService.h"
#include "core/services/InAppBrowserService.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/MessageBox.h"
#include "core/ui/ModalRun.h"
#include "core/ui/ProgressForm.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "exchange/backup/ManualBackup.h"
#include "exchange/devices/RegForm.h"
#include "exchange/menu/AndroidPermissionForm.h"
#include "exchange/menu/EmailShareForm.h"
#include "exchange/menu/LogArchive.h"
#include "exchange/menu/MakerSettings.h"
#include "exchange/menu/ShowVideoDialogForm.h"
#include "records/cards/CardsForm.h"
#include "records/personal/PersonalInfoEditorForm.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QInputMethod>
#include <QRegularExpression>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace qm {

// Set by the constructor and cleared by the destructor only while it still points at that form.
// QPointer also becomes null by itself once the form is deleted.
QPointer<TUpdateForm> UpdateForm;

TMenuWindows& MenuWindows()
{
    // A function-local static, created on first use and shared by every menu. A member left empty
    // makes RunOwned show "not available in this version".
    static TMenuWindows w;
    return w;
}

namespace {
// Handled the same as Qt::Key_Back in keyReleaseEvent.
constexpr int kBackKey = 137;

// A tile of the grid: a picture over its label.
class TMenuTile : public QWidget {
public:
    // The action is moved in and run by Click. An empty action makes a click do nothing.
    TMenuTile(QWidget* parent, const QString& name, const QString& label, const QString& picture,
              std::function<void()> action)
        : QWidget(parent), FAction(std::move(action))
    {
        // The name first: the tile's style selects it by name.
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
        // The selector matches only this widget's object name, so the transparent background is
        // not applied to the picture and text labels inside it.
        setStyleSheet(QStringLiteral("QWidget#%1{background:transparent;}").arg(name));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(2, 6, 2, 6);
        column->setSpacing(4);
        auto* image = new QLabel(this);
        image->setAlignment(Qt::AlignCenter);
        image->setPixmap(UiPicture(picture, QSize(52, 52), 4.0));
        column->addWidget(image);
        auto* text = new QLabel(label, this);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setFont(Theme::DesignFont(12, true));
        text->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::Css(Theme::Ink)));
        column->addWidget(text);
    }
    void Click()
    {
        if (FAction)
            FAction();
    }

protected:
    // Taking the press is what brings the release here (the pictures and
    // texts inside pass their presses on).
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A release counts as a click only inside the tile, so pressing and then dragging off the
        // tile before releasing does nothing.
        if (rect().contains(e->position().toPoint()))
            Click();
    }

private:
    std::function<void()> FAction;
};

struct TEntrySpec {
    const char* Label;
    const char* Name;
    const char* Picture;
};
} // namespace

// Each label must match the text given to add in the constructor exactly, because
// SetHiddenEntriesVisible looks the labels up in FEntries. A label that is not found is skipped.
QStringList TUpdateForm::HiddenEntryLabels()
{
    return {QStringLiteral("Send Log"),     QStringLiteral("Permission"),   QStringLiteral("Update"),
            QStringLiteral("Destinations"), QStringLiteral("Challenges"),   QStringLiteral("Settings"),
            QStringLiteral("Add Faces"),    QStringLiteral("Share Faces"),  QStringLiteral("+ Dest"),
            QStringLiteral("Share Dest"),   QStringLiteral("Help")};
}

TUpdateForm::TUpdateForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("UpdateForm"))
{
    // Published as the live menu before any entry is built.
    UpdateForm = this;
    QWidget* page = BuildDesign(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(14, 14, 14, 14);
    auto* caption = new QLabel(QStringLiteral("Menu"), page);
    caption->setObjectName(QStringLiteral("CaptionLabel"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setFont(Theme::DesignFont(20, true));
    caption->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::Css(Theme::Ink)));
    column->addWidget(caption);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("Layout2"));
    grid->setSpacing(4);
    column->addLayout(grid);
    column->addStretch(1);

    // Counts calls to add, so the grid position follows call order: the sixth call, "Backup" with
    // index 5, lands in row 1, column 2.
    int i = 0;
    auto add = [&](const char* label, const char* picture, std::function<void()> action) {
        // The picture name gains ".svg", so "menu-personal" becomes "menu-personal.svg". The label
        // becomes a QString from UTF-8.
        AddEntry(grid, i++, QString::fromUtf8(label), QString::fromLatin1(picture) + QStringLiteral(".svg"),
                 std::move(action));
    };
    add("Personal Data", "menu-personal", [this] { PersonalLayoutClick(); });
    add("ID/Credit Cards", "menu-cards", [this] { CreditCardLayoutClick(); });
    add("Edit Cover", "menu-cover", [this] { RunOwned(MenuWindows().CoverEditor, QStringLiteral("The cover editor")); });
    add("Edit Partner", "menu-partner", [this] { RunOwned(MenuWindows().PartnerEditor, QStringLiteral("The partner editor")); });
    add("Privacy", "menu-privacy", [this] { OpenBrowser(MakerSettings::PrivacyUrl()); });
    // The Backup action passes its own tile, looked up by label, to BackupDB.
    add("Backup", "menu-backup", [this] { BackupDB(Entry(QStringLiteral("Backup")), this); });
    add("Sync", "menu-sync", [this] { SyncDevice(this); });
    add("Share App", "share-app", [this] { RunChild([this] {
            auto* form = new TEmailShareForm(this);
            const int r = form->exec();
            FreeForm(form);
            return r;
        }); });
    add("Register", "menu-register", [this] { RegisterDevice(this); });
    add("Restore", "menu-restore", [this] { RunOwned(MenuWindows().RestoreFlow, QStringLiteral("Restoring a backup")); });
    add("Share Places", "menu-places", [this] { RunOwned(MenuWindows().SharePlaces, QStringLiteral("Sharing places")); });
    add("FaceChallenge", "menu-challenge", [this] { FaceChallengeLayoutClick(); });
    add("eyeSpeed", "menu-eye", [this] { ShowBaseMainForm(QStringLiteral("SplashSettingsTab")); });
    add("Group Editor", "menu-groups", [this] {
        // Only records the follow-up and closes with mrOk; the caller of the menu reads FollowUps
        // to act on it.
        FFollowUps.GroupsNeed = true;
        done(mrOk);
    });
    // entries hidden at creation; their actions stay
    add("Send Log", "menu-log", [this] { SendLogs(); });
    add("Permission", "menu-permission", [this] {
        RunChild([this] {
            auto* form = new TAndroidPermissionForm(this);
            const int r = form->exec();
            // The flag is copied before FreeForm, while the form still exists.
            if (form->SettingsNeed())
                FFollowUps.SettingsNeed = true;
            FreeForm(form);
            return r;
        });
    });
    add("Update", "menu-update", [this] {
        // The regional update gives no result, so it is called directly rather than through
        // RunChild, and the menu stays visible while it runs.
        if (MenuWindows().RegionalUpdate)
            MenuWindows().RegionalUpdate(this);
        else
            ShowBaseHint(QStringLiteral("The regional update is not available in this version"));
    });
    add("Destinations", "menu-destinations", [this] { done(mrOk); });
    add("Challenges", "menu-challenge", [this] { ShowBaseMainForm(QStringLiteral("SplashSettingsTab")); });
    add("Settings", "menu-settings", [] {});
    add("Add Faces", "menu-add-faces", [this] { ShowBaseMainForm(QStringLiteral("AddTab")); });
    add("Share Faces", "menu-share-faces", [this] { ShowBaseMainForm(QStringLiteral("ImpExpTab")); });
    add("+ Dest", "menu-add-dest", [this] {
        // Two follow-ups for the caller: a new destination and showing this menu again afterwards.
        FFollowUps.NewNeed = true;
        FFollowUps.RestoreUpdateForm = true;
        done(mrOk);
    });
    add("Share Dest", "menu-share-dest", [this] { RunOwned(MenuWindows().ShareDestinations, QStringLiteral("Sharing destinations")); });
    add("Help", "menu-help", [this] { OpenHelpForm(this, htmNone); });
    // Hides the eleven tiles named by HiddenEntryLabels; their lambdas stay attached, so
    // ClickEntry still runs them.
    SetHiddenEntriesVisible(false);

    FVideoTimer = UiClock().CreateTimer();
    FVideoTimer->SetHandler([this] {
        // The timer stops itself before asking, so one Start leads to at most one question.
        FVideoTimer->Stop();
        TVideoQuestion::Ask(this);
    });

    TTopBar* bar = TopBar();
    bar->NavRigth()->setVisible(false);
    // The back arrow and the title picture both close through CloseByBack.
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { CloseByBack(); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { CloseByBack(); });
    FinishCreate();
}

TUpdateForm::~TUpdateForm()
{
    // Stopped first, so the handler cannot call Ask on a form that is being destroyed.
    FVideoTimer->Stop();
    if (UpdateForm == this)
        UpdateForm = nullptr;
}

QWidget* TUpdateForm::AddEntry(QGridLayout* grid, int index, const QString& label, const QString& picture,
                               std::function<void()> action)
{
    // The object name keeps only ASCII letters: "ID/Credit Cards" gives "IDCreditCardsLayout", and
    // "+ Dest" gives "DestLayout".
    const QString name = QString(label).remove(QRegularExpression(QStringLiteral("[^A-Za-z]"))) + QStringLiteral("Layout");
    auto* tile = new TMenuTile(grid->parentWidget(), name, label, picture, std::move(action));
    // Index 13 ("Group Editor") goes to row 4, column 1.
    grid->addWidget(tile, index / 3, index % 3);
    // QMap::insert replaces an earlier tile with the same label. That earlier tile stays in the
    // grid but can no longer be found by label.
    FEntries.insert(label, tile);
    return tile;
}

void TUpdateForm::ClickEntry(const QString& label)
{
    // The static_cast holds because AddEntry creates every FEntries value as a TMenuTile. An
    // unknown label yields null, and nothing happens.
    if (auto* tile = static_cast<TMenuTile*>(FEntries.value(label)))
        tile->Click();
}

void TUpdateForm::SetHiddenEntriesVisible(bool value)
{
    for (const QString& label : HiddenEntryLabels())
        if (QWidget* w = FEntries.value(label))
            w->setVisible(value);
}

int TUpdateForm::RunChild(const std::function<int()>& window)
{
    hide();
    const int result = window();
    // A child result of 8 closes the menu with mrCancel instead of showing it again. Any other
    // result brings the menu back. The result is returned either way.
    if (result == 8)
        done(mrCancel);
    else
        show();
    return result;
}

void TUpdateForm::RunOwned(const std::function<int(QWidget*)>& window, const QString& what)
{
    // An uninstalled window shows a hint built from what, for example "Restoring a backup is not
    // available in this version".
    if (!window) {
        ShowBaseHint(what + QStringLiteral(" is not available in this version"));
        return;
    }
    // Capturing by reference works here because RunChild calls the lambda before returning.
    RunChild([&] { return window(this); });
}

void TUpdateForm::WithChallenge(const std::function<void()> onPassed)
{
    // Focus goes back to the menu and the splash settings are reloaded whether or not the
    // challenge passed. onPassed runs only on a pass.
    ChallengeRunner().Run(this, [this, onPassed](bool passed) {
        setFocus();
        Model::LibraryManager().LoadUserSplashScreenSettings();
        if (passed)
            onPassed();
    });
}

void TUpdateForm::PersonalLayoutClick()
{
    WithChallenge([this] {
        RunChild([this] {
            auto* form = new TPersonalInfoEditorForm(this);
            form->IsStartFromSettings = true;
            const int r = form->exec();
            FreeForm(form);
            return r;
        });
    });
}

void TUpdateForm::CreditCardLayoutClick()
{
    // Set before the challenge, so these settings stay changed even when the challenge fails or
    // the window is never opened.
    Model::CurrentSettings.CountMode = iqm4x6;
    Model::CurrentSettings.UserImageCount = 3;
    WithChallenge([this] {
        RunChild([this] {
            auto* form = new TCardsForm(this);
            const int r = form->exec();
            FreeForm(form);
            return r;
        });
    });
}

void TUpdateForm::FaceChallengeLayoutClick()
{
    // Loaded before the challenge, and loaded again by WithChallenge afterwards.
    Model::LibraryManager().LoadUserSplashScreenSettings();
    WithChallenge([this] {
        hide();
        // The settings window's forward arrow goes on to the faces window's
        // challenge settings; the challenge was passed already.
        if (FacesWindow().ShowFaceChallengeForm() == mrContinue)
            ShowFacesWindowAt(QStringLiteral("SplashSettingsTab"));
        show();
    });
}

void TUpdateForm::ShowBaseMainForm(const QString& tab)
{
    // Only the splash-settings page resets CountMode, and it does so before the challenge runs.
    if (tab == QLatin1String("SplashSettingsTab"))
        Model::CurrentSettings.CountMode = iqmNone;
    WithChallenge([this, tab] {
        hide();
        ShowFacesWindowAt(tab);
        show();
    });
}

void TUpdateForm::ShowFacesWindowAt(const QString& tab)
{
    // The close-after-work flag is on only around ShowAtTab, so other openings of the faces window
    // do not inherit it.
    FacesWindow().SetNeedCloseAfterWork(true);
    FacesWindow().ShowAtTab(this, tab);
    FacesWindow().SetNeedCloseAfterWork(false);
    Model::LibraryManager().LoadUserSplashScreenSettings();
}

void TUpdateForm::OpenBrowser(const QString& url)
{
    // An empty or blank URL does nothing. The browser receives the trimmed text.
    if (url.trimmed().isEmpty())
        return;
    TBrowserValues values;
    values.Url = url.trimmed();
    values.NeedRefreshUrl = true;
    values.BrowseWithoutScript = true;
    InAppBrowser().Prepare(values);
    hide();
    InAppBrowser().ShowModal(this);
    show();
}

void TUpdateForm::SendLogs()
{
    const QString dir = AppPaths::DataSubFolder(QStringLiteral("QMLogs"));
    // Only files directly inside QMLogs count. With none, a message is shown and no archive is
    // built.
    if (QDir(dir).entryList(QDir::Files).isEmpty()) {
        RunModal(*MakeMessageBox(QMessageBox::Information, QStringLiteral("There are no logs to send")));
        return;
    }
    auto* progress = new TProgressForm(this);
    progress->ProgressLabel()->setText(QStringLiteral("Prepare Logs"));
    progress->show();
    TLogArchiveResult archive;
    // If building the archive throws, the progress window is freed first and the exception is then
    // passed on unchanged.
    try {
        archive = BuildLogArchive(dir, [progress](const QString& line) {
            progress->ProgressLabel()->setText(line);
            // Pumping events lets each new progress line repaint while the archive is built.
            QCoreApplication::processEvents();
        });
    } catch (...) {
        FreeForm(progress);
        throw;
    }
    FreeForm(progress);
    hide();
    SendFile(this, archive.ZipPath);
    show();
}

void TUpdateForm::CloseByBack()
{
    // Both controls are disabled and the video timer is stopped before events are processed, so
    // the form closes with neither of them still active.
    TopBar()->NavLeft()->setEnabled(false);
    TopBar()->TitleImage()->setEnabled(false);
    FVideoTimer->Stop();
    QCoreApplication::processEvents();
    // Closing by the back arrow or the title picture asks the caller for the settings follow-up.
    // The back key in keyReleaseEvent closes without setting it.
    FFollowUps.SettingsNeed = true;
    done(mrCancel);
}

void TUpdateForm::FormShow()
{
    TBaseForm::FormShow();
    // With no data module, the program is treated as not on its first start.
    const bool firstStart = TMainDM::Instance() && TMainDM::Instance()->IsFirstStartProgram();
    if (TVideoQuestion::ShouldAsk(firstStart))
        FVideoTimer->Start(200);
}

void TUpdateForm::keyReleaseEvent(QKeyEvent* e)
{
    // The back key closes the menu only while the on-screen keyboard is hidden. Otherwise the key
    // goes on to TBaseForm.
    if ((e->key() == Qt::Key_Back || e->key() == kBackKey) && !QGuiApplication::inputMethod()->isVisible()) {
        e->accept();
        done(mrCancel);
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

} // namespace qm
