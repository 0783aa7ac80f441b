#pragma once
#include <functional>
#include <memory>

class QWidget;

namespace qm {

struct TSplashContent;

// How the start-up chain, the lock screen and the start screen ask for the
// face challenge and show the partner start picture. The program installs
// the runner of the challenge engine; tests install one with a fixed
// outcome.
class IChallengeRunner {
public:
    virtual ~IChallengeRunner() = default;
    // Runs one challenge in the mode of Model::CurrentSettings, honouring
    // Model::ShowAfterUnlockForm and Model::DisableCancelAction. onResult is
    // called exactly once: true when the challenge was passed (or the mode
    // asks for none), false when it was cancelled. It may be called before
    // Run returns.
    virtual void Run(QWidget* caller, std::function<void(bool passed)> onResult) = 0;
    // Shows the partner start picture (the after-unlock screen without its
    // thank-you block) and gives its result: 1 when the user slid it away.
    // It is not modal: the lock screen behind it stays usable, so a picture
    // minimised by the user never leaves a dead lock screen in sight.
    virtual int ShowPartnerPicture(QWidget* caller, const TSplashContent& content) = 0;
    // Makes the partner picture's window ahead of its showing, while what
    // it will show is still being read: the next ShowPartnerPicture then
    // only fills and maps it.
    virtual void PreparePartnerPicture() {}
    // Shows the partner picture now, before the caller returns to the event
    // loop (the start maps it with the backdrop instead of one turn of the
    // loop later). The next ShowPartnerPicture waits for this picture,
    // whatever content it is given, and gives its result at once when it
    // was slid away meanwhile. It does nothing by default: that showing
    // then shows its own.
    virtual void ShowPartnerPictureAhead(const TSplashContent&) {}
    // Ends a partner start picture that is up as if the user had slid it
    // away (the lock screen's own slide); false when none is up.
    virtual bool EndPartnerPicture() { return false; }
};

// The runner in force; the challenge engine's unless one was set.
IChallengeRunner& ChallengeRunner();
// nullptr: back to the engine's runner.
void SetChallengeRunner(std::unique_ptr<IChallengeRunner> runner);

} // namespace qm
