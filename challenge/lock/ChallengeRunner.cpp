#include "challenge/lock/ChallengeRunner.h"
#include "challenge/afterunlock/AfterUnlockForm.h"
#include "challenge/afterunlock/SplashContentModel.h"
#include "challenge/engine/DefaultIque.h"
#include "core/services/PartnerContentService.h"
#include "core/ui/ModalResults.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <memory>

namespace qm {
namespace {
// The challenge engine and its after-unlock screen.
class TEngineChallengeRunner final : public IChallengeRunner {
public:
    ~TEngineChallengeRunner() override
    {
        // Past the application's end (the process ending) a window can no
        // longer be deleted.
        if (!QCoreApplication::instance()) {
            (void)FPrepared.release();
            (void)FShownAhead.release();
        }
    }

    void Run(QWidget*, std::function<void(bool)> onResult) override { ShowDefaultIque(onResult); }

    int ShowPartnerPicture(QWidget*, const TSplashContent& content) override
    {
        // A picture shown ahead is the one shown: its window is up already.
        const bool shownAhead = FShownAhead != nullptr;
        std::unique_ptr<TAfterUnlockForm> form;
        int result = mrNone;
        bool ended = false;
        if (shownAhead) {
            form = std::move(FShownAhead);
            QObject::disconnect(FAheadEnd);
            result = FAheadResult;
            ended = FAheadEnded;
        } else {
            Model::SplashContent() = content;
            form = FPrepared ? std::move(FPrepared) : NewPicture();
        }
        // Shown without modality, in a loop of its own: a modal picture
        // would block the lock screen behind it, and once the user has
        // minimised the picture, that lock screen would stand in sight
        // ignoring every click and slide.
        FPicture = form.get();
        QEventLoop loop;
        QObject::connect(form.get(), &QDialog::finished, &loop, [&](int r) {
            result = r;
            ended = true;
            loop.quit();
        });
        if (!shownAhead)
            form->show();
        if (!ended)
            loop.exec(QEventLoop::DialogExec);
        FPicture = nullptr;
        return result;
    }

    void PreparePartnerPicture() override
    {
        if (FPrepared || FShownAhead)
            return;
        FPrepared = NewPicture();
        FPrepared->CreateWindowAhead();
    }

    void ShowPartnerPictureAhead(const TSplashContent& content) override
    {
        if (FShownAhead)
            return;
        Model::SplashContent() = content;
        FShownAhead = FPrepared ? std::move(FPrepared) : NewPicture();
        FAheadEnded = false;
        FAheadResult = mrNone;
        // Slid away (or ended by the lock screen) before its showing waits
        // for it: the showing then gives this result at once.
        FAheadEnd = QObject::connect(FShownAhead.get(), &QDialog::finished, FShownAhead.get(), [this](int r) {
            FAheadResult = r;
            FAheadEnded = true;
        });
        FPicture = FShownAhead.get();
        FShownAhead->show();
    }

    bool EndPartnerPicture() override
    {
        if (!FPicture)
            return false;
        FPicture->done(mrOk);
        return true;
    }

private:
    static std::unique_ptr<TAfterUnlockForm> NewPicture() { return std::make_unique<TAfterUnlockForm>(nullptr, false); }

    QPointer<TAfterUnlockForm> FPicture;
    std::unique_ptr<TAfterUnlockForm> FPrepared; // made ahead, not yet shown
    // shown ahead, waiting for the showing that runs its loop
    std::unique_ptr<TAfterUnlockForm> FShownAhead;
    QMetaObject::Connection FAheadEnd;
    bool FAheadEnded = false;
    int FAheadResult = mrNone;
};

std::unique_ptr<IChallengeRunner>& ChallengeRunnerSlot()
{
    static std::unique_ptr<IChallengeRunner> runner;
    return runner;
}
} // namespace

IChallengeRunner& ChallengeRunner()
{
    auto& slot = ChallengeRunnerSlot();
    if (!slot)
        slot = std::make_unique<TEngineChallengeRunner>();
    return *slot;
}

void SetChallengeRunner(std::unique_ptr<IChallengeRunner> runner) { ChallengeRunnerSlot() = std::move(runner); }

} // namespace qm
