#include "challenge/lock/ChallengeRunner.h"
#include "challenge/afterunlock/AfterUnlockForm.h"
#include "challenge/afterunlock/SplashContentModel.h"
#include "challenge/engine/DefaultIque.h"
#include "core/services/PartnerContentService.h"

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
        return form.exec();
    }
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
