#include "challenge/lock/ChallengeRunner.h"
#include "challenge/afterunlock/AfterUnlockForm.h"
#include "challenge/afterunlock/SplashContentModel.h"
#include "challenge/engine/DefaultIque.h"
#include "core/services/PartnerContentService.h"
#include "core/ui/ModalResults.h"

#include <QEventLoop>
#include <QPointer>

namespace qm {
namespace {
// The challenge engine and its after-unlock screen.
class TEngineChallengeRunner final : public IChallengeRunner {
public:
    void Run(QWidget*, std::function<void(bool)> onResult) override { ShowDefaultIque(onResult); }

    int ShowPartnerPicture(QWidget*, const TSplashContent& content) override
    {
        Model::SplashContent() = content;
        TAfterUnlockForm form(nullptr, false);
        // Shown without modality, in a loop of its own: a modal picture
        // would block the lock screen behind it, and once the user has
        // minimised the picture, that lock screen would stand in sight
        // ignoring every click and slide.
        FPicture = &form;
        int result = mrNone;
        bool ended = false;
        QEventLoop loop;
        QObject::connect(&form, &QDialog::finished, &loop, [&](int r) {
            result = r;
            ended = true;
            loop.quit();
        });
        form.show();
        if (!ended)
            loop.exec(QEventLoop::DialogExec);
        FPicture = nullptr;
        return result;
    }

    bool EndPartnerPicture() override
    {
        if (!FPicture)
            return false;
        FPicture->done(mrOk);
        return true;
    }

private:
    QPointer<TAfterUnlockForm> FPicture;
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
