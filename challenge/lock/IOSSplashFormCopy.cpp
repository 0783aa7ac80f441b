#include "challenge/lock/IOSSplashFormCopy.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/afterunlock/SplashContentModel.h"
#include "challenge/lock/ChallengeRunner.h"
#include "challenge/lock/ScreenLock.h"
#include "challenge/lock/TrayController.h"
#include "challenge/startup/PictureView.h"
#include "core/LogFile.h"
#include "core/ui/ModalResults.h"

#include <QApplication>
#include <QMouseEvent>
#include <exception>

namespace qm {

TIOSSplashFormCopy::TIOSSplashFormCopy(QWidget* parent)
    : TIOSSplashForm(parent, TCopyTag{})
    , FTimerIOS(UiClock().CreateTimer())
{
    LogFileAdd(QStringLiteral("TIOSSplashFormCopy.FormCreate"));
    FSplashContent = PartnerContent().LoadAndRotateSplashImages(QString());
    Model::SplashContent() = FSplashContent;
    Image1()->SetPicture(FSplashContent.SplashImage1);
    FTimerIOS->SetHandler([this] { TimerIOSTimer(); });
    FTimerIOS->Start(1);
    if (!FSplashContent.SplashPresent1)
        PlaceSlideButton();
    try {
        Model::LibraryManager().LoadUserSplashScreenSettings();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TIOSSplashFormCopy.FormCreate error: ") + QString::fromUtf8(e.what()));
    }
    // the window to return to: the last active one of the list, else the last
    QWidget* chosen = nullptr;
    for (QWidget* w : FormList())
        if (w != this && !IsBackdrop(w)) {
            if (w->isActiveWindow())
                chosen = w;
            else if (!chosen || !chosen->isActiveWindow())
                chosen = w;
        }
    FFormRef = chosen;
    LogFileAdd(QStringLiteral("TIOSSplashFormCopy.FormCreate finish"));
}

TIOSSplashFormCopy::~TIOSSplashFormCopy() = default;

void TIOSSplashFormCopy::FormShow()
{
    // the lock screen has no show steps of its own
}

void TIOSSplashFormCopy::TimerIOSTimer()
{
    FTimerIOS->Stop();
    if (FSplashContent.SplashPresent1)
        AfterUnlockFormShow();
}

void TIOSSplashFormCopy::AfterUnlockFormShow()
{
    // the partner picture's own result does not matter: the challenge follows
    ChallengeRunner().ShowPartnerPicture(this, FSplashContent);
    RunChallenge();
}

void TIOSSplashFormCopy::AnimFinish()
{
    AfterUnLockBtn()->hide();
    FTimerIOS->Stop();
    FTimerIOS->SetHandler([this] { TimerHelper(); });
    FTimerIOS->Start(1);
}

void TIOSSplashFormCopy::TimerHelper()
{
    FTimerIOS->Stop();
    // The slide always leads to the challenge: a partner picture still up
    // (minimised by the user, this screen left in sight) ends as if slid,
    // and the challenge follows it.
    if (ChallengeRunner().EndPartnerPicture())
        return;
    RunChallenge();
}

void TIOSSplashFormCopy::mousePressEvent(QMouseEvent* e)
{
    // A click on the lock screen brings back a lock window the user
    // minimised (the partner picture, the grid); the slide area has its own
    // way in.
    TIOSSplashForm::mousePressEvent(e);
    if (TScreenLock* lock = TScreenLock::Instance(); lock && lock->Tray().IsAnyWindowMinimized())
        lock->Tray().AppRestore();
}

void TIOSSplashFormCopy::RunChallenge()
{
    if (FChallengeStarted)
        return;
    FChallengeStarted = true;
    Model::ShowAfterUnlockForm = true;
    Model::DisableCancelAction = true;
    HideOnTimer();
    ChallengeRunner().Run(this, [this](bool passed) { ChallengeDone(passed); });
}

void TIOSSplashFormCopy::ChallengeDone(bool passed)
{
    Model::ShowAfterUnlockForm = false;
    Model::DisableCancelAction = false;
    // The window hidden by the lock comes back through the lock, and only
    // after a pass: after a refusal nothing hidden may appear again.
    done(passed ? mrOk : mrCancel);
}

void TIOSSplashFormCopy::reject()
{
    // closing the lock screen refuses the challenge
    if (!FChallengeStarted)
        done(mrCancel);
}

} // namespace qm
