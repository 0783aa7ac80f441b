// libcurl, loaded when the program first makes a request rather than at
// start: loading it (with the thirty libraries it brings: TLS, LDAP, SSH,
// Kerberos, IDN, ...) was a fifth of the time from exec to the lock screen,
// and a start needs no request. The program calls libcurl's functions as
// declared in <curl/curl.h>; these definitions forward each call to the
// library, which is opened on the first call (from any thread). Without
// it, no handle is made and every request fails as one that could not
// start.
#include <curl/curl.h>
#include <dlfcn.h>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

struct TCurlFunctions {
    bool Loaded = false;
    CURLcode (*GlobalInit)(long) = nullptr;
    CURL* (*EasyInit)() = nullptr;
    CURLcode (*EasySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*EasyPerform)(CURL*) = nullptr;
    CURLcode (*EasyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*EasyCleanup)(CURL*) = nullptr;
    const char* (*EasyStrerror)(CURLcode) = nullptr;
    curl_slist* (*SlistAppend)(curl_slist*, const char*) = nullptr;
    void (*SlistFreeAll)(curl_slist*) = nullptr;
};

template <class T>
bool Resolve(void* library, const char* name, T& target)
{
    target = reinterpret_cast<T>(dlsym(library, name));
    return target != nullptr;
}

const TCurlFunctions& Curl()
{
    static TCurlFunctions f;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "quillmere: libcurl cannot be loaded: %s\n", dlerror());
            return;
        }
        f.Loaded = Resolve(library, "curl_global_init", f.GlobalInit) && Resolve(library, "curl_easy_init", f.EasyInit) &&
                   Resolve(library, "curl_easy_setopt", f.EasySetopt) &&
                   Resolve(library, "curl_easy_perform", f.EasyPerform) &&
                   Resolve(library, "curl_easy_getinfo", f.EasyGetinfo) &&
                   Resolve(library, "curl_easy_cleanup", f.EasyCleanup) &&
                   Resolve(library, "curl_easy_strerror", f.EasyStrerror) &&
                   Resolve(library, "curl_slist_append", f.SlistAppend) &&
                   Resolve(library, "curl_slist_free_all", f.SlistFreeAll);
    });
    return f;
}

} // namespace

extern "C" {

CURLcode curl_global_init(long flags)
{
    return Curl().Loaded ? Curl().GlobalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) { return Curl().Loaded ? Curl().EasyInit() : nullptr; }

// One value follows the option; its type is given by the option's number
// range, as libcurl itself reads it.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    if (!Curl().Loaded)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = Curl().EasySetopt(curl, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = Curl().EasySetopt(curl, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = Curl().EasySetopt(curl, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = Curl().EasySetopt(curl, option, va_arg(args, curl_off_t));
    else
        result = Curl().EasySetopt(curl, option, va_arg(args, void*));
    va_end(args);
    return result;
}

CURLcode curl_easy_perform(CURL* curl) { return Curl().Loaded ? Curl().EasyPerform(curl) : CURLE_FAILED_INIT; }

// Every query stores its answer through one pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    if (!Curl().Loaded)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* target = va_arg(args, void*);
    va_end(args);
    return Curl().EasyGetinfo(curl, info, target);
}

void curl_easy_cleanup(CURL* curl)
{
    if (Curl().Loaded)
        Curl().EasyCleanup(curl);
}

const char* curl_easy_strerror(CURLcode code)
{
    return Curl().Loaded ? Curl().EasyStrerror(code) : "libcurl is not available";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    return Curl().Loaded ? Curl().SlistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    if (Curl().Loaded)
        Curl().SlistFreeAll(list);
}

} // extern "C"
