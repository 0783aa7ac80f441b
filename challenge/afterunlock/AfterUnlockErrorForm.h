#pragma once
#include "challenge/afterunlock/RetryCountdown.h"
#include "core/ui/BaseForm.h"

#include <QImage>
#include <QPointer>
#include <memory>

namespace qm {

class TBottomBar;
class TPictureBox;
class TTextBlock;

// The lock-out screen after a failed grid: a picture (images/Splash.bmp
// beside the program; none when it cannot be read), "Incorrect", "Sorry",
// "Authentication required for access" and a live countdown. The user
// cannot close it; the challenge engine ends it (AllowClose, hide, delete)
// when the lock-out is over. While it is up the challenge window is hidden.
class TAfterUnlockErrorForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TAfterUnlockErrorForm(QWidget* parent = nullptr);
    ~TAfterUnlockErrorForm() override;

    // Milliseconds of lock-out left; set before the window is shown.
    int currentTextCounter = 0;
    QImage SplashBitmap;

    void AllowClose() { FAllowClose = true; }
    QString CountdownText() const;
    TTextBlock* Layout5() const { return FLayout5; }
    QWidget* SplashImage() const;
    IUiTimer& CustomTimer() { return *FCustomTimer; }
    void CustomTimerTimer();
    // Esc and the close button: only when the window may be left.
    void reject() override;

protected:
    void FormShow() override;
    void FormHide() override;
    void closeEvent(QCloseEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Relayout();

    QWidget* FRectangle1 = nullptr;
    TPictureBox* FSplashImage = nullptr;
    TTextBlock* FLayout5 = nullptr;
    TBottomBar* FImage58 = nullptr;
    std::unique_ptr<IUiTimer> FCustomTimer;
    TRetryCountdown FCountdown;
    bool FAllowClose = false;
};

// The lock-out screen while one exists.
extern QPointer<TAfterUnlockErrorForm> AfterUnlockErrorForm;

} // namespace qm
