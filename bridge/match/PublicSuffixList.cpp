/*
 * Loads libpsl at run time through dlopen and dlsym, resolving four functions into a TFunctions
 * table, and answers the suffix and registrable-domain questions through it. Instance builds the
 * one list lazily from a library name that SetPublicSuffixLibraryName may change beforehand. A
 * flag set on that first build lets the setter report that it came too late. When any loading step
 * fails, the failure is logged and FList stays null, so IsLoaded is false and both lookups answer
 * false or a null array.
 */
#include "bridge/match/PublicSuffixList.h"

#include "core/LogFile.h"

#include <QString>

#include <dlfcn.h>
#include <libpsl.h>

#include <atomic>

namespace qm {

// Filled by dlsym, so libpsl is needed only when the list is first built.
struct TPublicSuffixList::TFunctions {
    const psl_ctx_t* (*Latest)(const char*) = nullptr;
    const psl_ctx_t* (*Builtin)() = nullptr;
    int (*IsPublicSuffix2)(const psl_ctx_t*, const char*, int) = nullptr;
    const char* (*RegistrableDomain)(const psl_ctx_t*, const char*) = nullptr;
};

namespace {

// Holds the caller's pointer, not a copy, so a name given to SetPublicSuffixLibraryName must stay
// valid until Instance first runs.
std::atomic<const char*> PslLibraryName{"libpsl.so.5"};
std::atomic<bool> PslOpened{false};

template <class T>
bool ResolvePslFunction(void* library, const char* name, T& target)
{
    target = reinterpret_cast<T>(dlsym(library, name));
    return target != nullptr;
}

const psl_ctx_t* PslContext(const void* list) { return static_cast<const psl_ctx_t*>(list); }

} // namespace

bool SetPublicSuffixLibraryName(const char* libraryName)
{
    PslLibraryName.store(libraryName);
    return !PslOpened.load();
}

const TPublicSuffixList& TPublicSuffixList::Instance()
{
    // A function-local static is made once, whichever thread comes first.
    static const TPublicSuffixList list([] {
        // Set before the name is read, so any later call of the setter returns false.
        PslOpened.store(true);
        return PslLibraryName.load();
    }());
    return list;
}

TPublicSuffixList::TPublicSuffixList(const char* libraryName)
{
    // The library stays open for the program's life: the list lives in it.
    void* library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        LogFileAdd(QStringLiteral("TPublicSuffixList: the Public Suffix List library cannot be loaded (") +
                   QString::fromLocal8Bit(dlerror()) + QStringLiteral("); no address has a site"));
        return;
    }
    // Kept only once every function resolves and a list is found; each failing path frees it and
    // leaves FFunctions and FList null.
    auto* f = new TFunctions;
    if (!(ResolvePslFunction(library, "psl_latest", f->Latest) && ResolvePslFunction(library, "psl_builtin", f->Builtin) &&
          ResolvePslFunction(library, "psl_is_public_suffix2", f->IsPublicSuffix2) &&
          ResolvePslFunction(library, "psl_registrable_domain", f->RegistrableDomain))) {
        LogFileAdd(QStringLiteral("TPublicSuffixList: ") + QString::fromLocal8Bit(libraryName) +
                   QStringLiteral(" lacks a function the program needs; no address has a site"));
        delete f;
        return;
    }
    // Latest, with no file name, is asked first; Builtin is the fallback when it gives no list.
    const psl_ctx_t* list = f->Latest(nullptr);
    if (!list)
        list = f->Builtin();
    if (!list) {
        LogFileAdd(QStringLiteral("TPublicSuffixList: no Public Suffix List is available; no address has a site"));
        delete f;
        return;
    }
    FFunctions = f;
    FList = list;
}

TPublicSuffixList::~TPublicSuffixList() { delete FFunctions; }

bool TPublicSuffixList::IsPublicSuffix(const QByteArray& name) const
{
    if (!IsLoaded())
        return false;
    // PSL_TYPE_ANY covers both the ICANN and the private section; any nonzero answer means a
    // suffix.
    return FFunctions->IsPublicSuffix2(PslContext(FList), name.constData(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

QByteArray TPublicSuffixList::RegistrableDomain(const QByteArray& name) const
{
    if (!IsLoaded())
        return {};
    // The result points into the name given.
    const char* registrable = FFunctions->RegistrableDomain(PslContext(FList), name.constData());
    // Copied at once, since the pointer lives only as long as the name's data.
    return registrable ? QByteArray(registrable) : QByteArray();
}

} // namespace qm
