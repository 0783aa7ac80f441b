#pragma once
#include "challenge/startup/IOSSplashForm.h"

namespace qm {

// The lock screen of a lock: a fresh copy of the lock-screen form with new
// partner pictures. With a partner start picture it shows that picture
// first; otherwise it waits for the slide. Then it asks for the challenge
// (no cancelling, thank-you screen after a pass) and ends with 1 when it
// was passed and 2 when it was not.
class TIOSSplashFormCopy : public TIOSSplashForm {
    Q_OBJECT
public:
    explicit TIOSSplashFormCopy(QWidget* parent = nullptr);
    ~TIOSSplashFormCopy() override;

    // The window that was active when the lock screen was made.
    QWidget* FForm() const { return FFormRef.data(); }
    IUiTimer& TimerIOS() const { return *FTimerIOS; }

    void TimerIOSTimer();
    void AfterUnlockFormShow();
    void TimerHelper();

protected:
    void FormShow() override;
    void AnimFinish() override;
    void reject() override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void RunChallenge();
    void ChallengeDone(bool passed);

    std::unique_ptr<IUiTimer> FTimerIOS;
    QPointer<QWidget> FFormRef;
    bool FChallengeStarted = false;
};

} // namespace qm
