#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace qm {

TSharedLibrary::TSharedLibrary(const char* fileName) : FFileName(fileName)
{
    FHandle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!FHandle)
        Fail(dlerror());
}

void* TSharedLibrary::Symbol(const char* name)
{
    if (!FHandle)
        return nullptr;
    dlerror(); // a symbol may be null without an error; only a missing one sets one
    void* symbol = dlsym(FHandle, name);
    if (!symbol) {
        const char* reason = dlerror();
        Fail(reason ? reason : (std::string("no function ") + name).c_str());
    }
    return symbol;
}

void TSharedLibrary::Fail(const char* reason)
{
    FError = FFileName + " cannot be loaded: " + (reason ? reason : "unknown reason");
}

} // namespace qm
