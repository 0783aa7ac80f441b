/*
 * Keeps the data module in a function-local owner. EnsureDataModule makes and opens one only when
 * TMainDM::Instance() reports none, and FreeDataModule destroys only the module this holder made.
 */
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

bool EnsureDataModule(bool libraryAside)
{
    if (TMainDM::Instance())
        return true;
    auto& dm = MainDMHolder();
    dm = std::make_unique<TMainDM>();
    return dm->DataModuleCreate(libraryAside ? TMainDM::TLibraryOpening::Aside : TMainDM::TLibraryOpening::Now);
}

bool DataModuleLibraryReady()
{
    TMainDM* dm = TMainDM::Instance();
    return dm && dm->LibraryReady();
}

void FreeDataModule() { MainDMHolder().reset(); }

} // namespace qm
