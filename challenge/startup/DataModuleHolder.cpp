#include "challenge/startup/DataModuleHolder.h"
#include "core/MainDM.h"

#include <memory>

namespace qm {
namespace {
std::unique_ptr<TMainDM>& MainDMHolder()
{
    static std::unique_ptr<TMainDM> dm;
    return dm;
}
} // namespace

bool EnsureDataModule()
{
    if (TMainDM::Instance())
        return true;
    auto& dm = MainDMHolder();
    dm = std::make_unique<TMainDM>();
    if (dm->DataModuleCreate())
        return true;
    return false;
}

void FreeDataModule() { MainDMHolder().reset(); }

} // namespace qm
