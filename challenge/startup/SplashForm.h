#pragma once
#include "core/ui/BaseForm.h"

#include <QPointer>
#include <functional>
#include <memory>

class QLabel;

namespace qm {

// The splash window: shown after the slide, it makes the data folders,
// loads the picture library, starts a background refresh of partner content
// when it is due (the chain never waits for it), creates the main window and
// runs the first challenge, which cannot be cancelled. A passed challenge shows the main window; when that closes,
// or when the challenge is refused, the program ends. The window then
// stays alive, hidden, for the whole run.
class TSplashForm : public TBaseForm {
    Q_OBJECT
public:
    static constexpr int RefreshIntervalMs = 100;
    static constexpr int FirstIntervalMs = 10;

    explicit TSplashForm(QWidget* parent = nullptr);
    ~TSplashForm() override;

    // Makes the main window (the program's destination list); the program
    // installs the records subsystem's, tests a small one. Without a
    // factory a passed start ends the program.
    static std::function<TBaseForm*()> MainWindowFactory;

    // The steps of the chain (the timers call them).
    void RefreshTimerTimer();
    void FirstTimerTimer();
    void DownloadSplashImages();
    void OnUpdaterFinish();
    void ShowFirstForm();

    IUiTimer& RefreshTimer() const { return *FRefreshTimer; }
    IUiTimer& FirstTimer() const { return *FFirstTimer; }
    TBaseForm* RecordsForm() const { return FRecordsForm.data(); }

protected:
    void FormShow() override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void reject() override;

private:
    void ResetPrivacyNotice();
    void FirstChallengeDone(bool passed);

    std::unique_ptr<IUiTimer> FRefreshTimer;
    std::unique_ptr<IUiTimer> FFirstTimer;
    QPointer<TBaseForm> FRecordsForm;
    QLabel* FStatusLabel = nullptr;
    bool FSkipShowHandler = false;
    bool FUpdaterFinished = false;
};

// The splash window while it exists.
extern QPointer<TSplashForm> SplashForm;

} // namespace qm
