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
        if (!QCoreApplication::instance())
            (void)FPrepared.release();
    }

    void Run(QWidget*, std::function<void(bool)> onResult) override { ShowDefaultIque(onResult); }

    int ShowPartnerPicture(QWidget*, const TSplashContent& content) override
    {
        Model::SplashContent() = content;
        const std::unique_ptr<TAfterUnlockForm> form = FPrepared ? std::move(FPrepared) : NewPicture();
        // Shown without modality, in a loop of its own: a modal picture
        // would block the lock screen behind it, and once the user has
        // minimised the picture, that lock screen would stand in sight
        // ignoring every click and slide.
        FPicture = form.get();
        int result = mrNone;
        bool ended = false;
        QEventLoop loop;
        QObject::connect(form.get(), &QDialog::finished, &loop, [&](int r) {
            result = r;
            ended = true;
            loop.quit();
        });
        form->show();
        if (!ended)
            loop.exec(QEventLoop::DialogExec);
        FPicture = nullptr;
        return result;
    }

    void PreparePartnerPicture() override
    {
        if (FPrepared)
            return;
        FPrepared = NewPicture();
        FPrepared->CreateWindowAhead();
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
