/*
 * Drives the program's start as a chain of timer steps, each of which stops its own timer first.
 * Showing the window starts a 100 ms timer; that step opens the data module, resets the stored
 * privacy answer and loads the picture library. A 10 ms timer then starts a background
 * partner-content refresh when it is due and goes straight on to create the main window and run
 * the first challenge. A passed challenge hides this window and shows the main window. The end of
 * that window, a failed challenge or the lack of a main window ends the program. The global
 * SplashForm is a QPointer, so it becomes null once this window is destroyed.
 */
#include "challenge/startup/SplashForm.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/lock/ChallengeRunner.h"
#include "challenge/lock/LockState.h"
#include "challenge/startup/BrandMark.h"
#include "challenge/startup/DataModuleHolder.h"
#include "challenge/startup/PartnerContentDue.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/ProgramExit.h"
#include "core/VaultCheck.h"
#include "core/db/SqlError.h"
#include "core/files/DataFolders.h"
#include "core/ui/DesignLabel.h"
#include "core/services/PartnerContentService.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"

#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <exception>

namespace qm {

QPointer<TSplashForm> SplashForm;
std::function<TBaseForm*()> TSplashForm::MainWindowFactory;

namespace {
void Log(const char* step) { LogFileAdd(QStringLiteral("TSplashForm.") + QLatin1String(step)); }
void LogFinish(const char* step) { LogFileAdd(QStringLiteral("TSplashForm.") + QLatin1String(step) + QStringLiteral(" finish")); }

QPixmap MarkPicture(int side)
{
    // The mark is drawn at twice its size with a device pixel ratio of 2, so it lays out at side x
    // side but stays sharp on dense screens.
    const qreal dpr = 2.0;
    QPixmap pm(QSize(side, side) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    PaintBrandMark(p, QRectF(0, 0, side, side), Theme::Ink);
    return pm;
}
} // namespace

TSplashForm::TSplashForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("SplashForm"))
{
    Log("FormCreate");
    SplashForm = this;

    QWidget* page = BuildDesign(true);
    page->setObjectName(QStringLiteral("Image1"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 0, 24, 26);
    column->setSpacing(0);
    column->addStretch(3);
    auto* mark = new QLabel(page);
    mark->setObjectName(QStringLiteral("bgImage"));
    mark->setAlignment(Qt::AlignCenter);
    mark->setPixmap(MarkPicture(112));
    column->addWidget(mark);
    column->addSpacing(22);
    column->addWidget(NewDesignLabel(page, QStringLiteral("Quillmere"), 30, true, Theme::Ink));
    column->addSpacing(8);
    column->addWidget(NewDesignLabel(page, QStringLiteral("Your faces are your key"), 14, false, Theme::Muted));
    column->addStretch(2);
    FStatusLabel = NewDesignLabel(page, QStringLiteral("Opening your vault\u2026"), 14, true, Theme::Accent);
    FStatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    column->addWidget(FStatusLabel);
    column->addStretch(1);
    QLabel* version = NewDesignLabel(page, QStringLiteral("Version: ") + AppVersion(), 12, false, Theme::Muted);
    version->setObjectName(QStringLiteral("VersionLabel"));
    column->addWidget(version);

    TopBar()->NavLeft()->hide(); // nothing to go back to
    TopBar()->NavRigth()->hide();

    IUiClock& clock = UiClock();
    FRefreshTimer = clock.CreateTimer();
    FRefreshTimer->SetHandler([this] { RefreshTimerTimer(); });
    FFirstTimer = clock.CreateTimer();
    FFirstTimer->SetHandler([this] { FirstTimerTimer(); });

    FinishCreate();
    LogFinish("FormCreate");
}

TSplashForm::~TSplashForm()
{
    Log("FormDestroy");
    // The QPointer is null if the main window was already deleted elsewhere, so only a live window
    // is deleted here.
    if (FRecordsForm)
        delete FRecordsForm.data();
    LogFinish("FormDestroy");
}

void TSplashForm::FormShow()
{
    TBaseForm::FormShow();
    // OnUpdaterFinish sets this flag around its show(), so that pass does not create the folders
    // again or restart the first timer.
    if (FSkipShowHandler)
        return;
    Log("FormShow");
    CreateDefaultDirs();
    FRefreshTimer->Start(RefreshIntervalMs);
    LogFinish("FormShow");
}

void TSplashForm::RefreshTimerTimer()
{
    Log("RefreshTimerTimer");
    FRefreshTimer->Stop();
    // If the program is exiting or the data module cannot be made, the chain stops here: the first
    // timer never starts and no challenge runs.
    if (!IsProgramExiting() && EnsureDataModule()) {
        ResetPrivacyNotice();
        // A failed library load is only logged; the start goes on.
        try {
            Model::LibraryManager().LoadAllFromDB();
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("TSplashForm.RefreshTimerTimer error: ") + QString::fromUtf8(e.what()));
        }
        FFirstTimer->Start(FirstIntervalMs);
    }
    LogFinish("RefreshTimerTimer");
}

void TSplashForm::ResetPrivacyNotice()
{
    // The usage-analytics consent is asked anew at every start: an answer
    // stored goes back to 0. Only an answer that is not 0 is written, and
    // only once the vault's check lets writes go on: the challenge never
    // waits for that check, and a start that changes nothing writes nothing.
    try {
        TSqliteConnection& vault = TMainDM::Instance()->UserDB();
        if (vault.QueryValue(QStringLiteral("SELECT COUNT(*) FROM OPTIONS WHERE PRIVACY_NOTICE IS NOT 0")).toInt() == 0)
            return;
        VaultCheck::WhenWritable(vault, [](TSqliteConnection& db) {
            db.Exec(QStringLiteral("UPDATE OPTIONS SET PRIVACY_NOTICE = 0 WHERE PRIVACY_NOTICE IS NOT 0"));
        });
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("TSplashForm.RefreshTimerTimer error: ") + e.Message());
    }
}

void TSplashForm::FirstTimerTimer()
{
    FFirstTimer->Stop();
    DownloadSplashImages();
}

void TSplashForm::DownloadSplashImages()
{
    Log("DownloadSplashImages");
    IPartnerContentService& content = PartnerContent();
    const QString last = content.GetLastDateSplashimagesDownloadFromDB();
    bool unreadable = false;
    const bool due = TPartnerContentDue::IsDue(last, QDate::currentDate(), &unreadable);
    if (unreadable)
        LogFileAdd(QStringLiteral("TSplashForm.DownloadSplashImages: unreadable last download date, refreshing"));
    if (due) {
        Log("download = true");
        // codes stays empty when no main data module exists, and the update then starts with an
        // empty list.
        QStringList codes;
        if (TMainDM* dm = TMainDM::Instance())
            codes = TPartnerContentDue::PartnerCodesForUpdate(content, dm->UserDB());
        // The refresh runs in the background: the challenge never waits for
        // the network. What it stores shows from the next rotation on; a
        // refresh that gives up leaves the content due for the next start.
        Log("Updater.Start");
        content.StartUpdate(codes, [] { Log("Updater.Finished in the background"); }, true);
        LogFinish("Updater.Start");
    }
    // Called whether or not a refresh started: the chain goes on at once and does not wait for the
    // updater's callback.
    OnUpdaterFinish();
    LogFinish("DownloadSplashImages");
}

void TSplashForm::OnUpdaterFinish()
{
    // The flag keeps a second call from making a second main window and running a second
    // challenge.
    if (FUpdaterFinished)
        return; // the chain runs once
    FUpdaterFinished = true;
    Log("Updater.OnUpdaterFinish");
    // show() triggers FormShow; the flag makes that pass return right after the base handling.
    FSkipShowHandler = true;
    show();
    FSkipShowHandler = false;
    ShowFirstForm();
    LogFinish("Updater.OnUpdaterFinish");
}

void TSplashForm::ShowFirstForm()
{
    Log("ShowFirstForm");
    if (IsProgramExiting()) {
        LogFinish("ShowFirstForm");
        return;
    }
    // Without a factory FRecordsForm is null, and FirstChallengeDone then ends the program even
    // after a passed challenge.
    FRecordsForm = MainWindowFactory ? MainWindowFactory() : nullptr;
    try {
        Model::LibraryManager().LoadUserSplashScreenSettings();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TSplashForm.ShowFirstForm error: ") + QString::fromUtf8(e.what()));
    }
    HideOnTimer();
    // Both model flags are meant for the first challenge only; FirstChallengeDone clears them
    // whatever the outcome.
    Model::ShowAfterUnlockForm = true;
    Model::DisableCancelAction = true;
    ChallengeRunner().Run(this, [this](bool passed) { FirstChallengeDone(passed); });
    LogFinish("ShowFirstForm");
}

void TSplashForm::FirstChallengeDone(bool passed)
{
    Log("FirstChallengeDone");
    // later challenges ask for themselves
    Model::ShowAfterUnlockForm = false;
    Model::DisableCancelAction = false;
    if (passed && FRecordsForm && !IsProgramExiting()) {
        SetLocked(false);
        hide();
        // The program ends when the main window finishes, whatever its result; the window itself
        // is deleted later through deleteLater.
        connect(FRecordsForm.data(), &QDialog::finished, this, [this] {
            if (FRecordsForm)
                FRecordsForm->deleteLater();
            ProgramExit();
        });
        FRecordsForm->show();
    } else {
        // After a failed challenge, during exit, or without a main window, any window that was
        // made is scheduled for deletion and the program ends.
        if (FRecordsForm)
            FRecordsForm->deleteLater();
        ProgramExit();
    }
    LogFinish("FirstChallengeDone");
}

void TSplashForm::keyReleaseEvent(QKeyEvent* e)
{
    // the back key ends the program unless an on-screen keyboard takes it
    if (e->key() == Qt::Key_Back && !IsKeyboardShown()) {
        e->accept();
        ProgramExit();
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

void TSplashForm::reject()
{
    // the splash window cannot be dismissed; it carries the start
}

} // namespace qm
