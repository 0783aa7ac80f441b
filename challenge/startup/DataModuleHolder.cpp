#include "challenge/startup/DataModuleHolder.h"
#include "core/MainDM.h"

#include <memory>

namespace qm {
namespace {
std::unique_ptr<TMainDM>& Holder()
{
    static std::unique_ptr<TMainDM> dm;
    return dm;
}
} // namespace

bool EnsureDataModule()
{
    if (TMainDM::Instance())
        return true;
    auto& dm = Holder();
    dm = std::make_unique<TMainDM>();
    if (dm->DataModuleCreate())
        return true;
    return false;
}

void FreeDataModule() { Holder().reset(); }

} // namespace qm
