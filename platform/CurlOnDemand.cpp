// libcurl, loaded when the program first makes a request (or reads an
// address with its URL API) rather than at start: loading it (with the thirty libraries it brings: TLS, LDAP, SSH,
// Kerberos, IDN, ...) was a fifth of the time from exec to the lock screen,
// and a start needs no request. The program calls libcurl's functions as
// declared in <curl/curl.h>; these definitions forward each call to the
// library, which is opened on the first call (from any thread). Without
// it, no handle is made and every request fails as one that could not
// start.
#include "platform/SharedLibrary.h"

#include <curl/curl.h>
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
    CURLU* (*Url)() = nullptr;
    void (*UrlCleanup)(CURLU*) = nullptr;
    CURLUcode (*UrlGet)(CURLU*, CURLUPart, char**, unsigned int) = nullptr;
    CURLUcode (*UrlSet)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
    const char* (*UrlStrerror)(CURLUcode) = nullptr;
    void (*Free)(void*) = nullptr;
};

const TCurlFunctions& Curl()
{
    static TCurlFunctions f;
    static std::once_flag once;
    std::call_once(once, [] {
        qm::TSharedLibrary library("libcurl.so.4");
        f.Loaded = library.Resolve("curl_global_init", f.GlobalInit) && library.Resolve("curl_easy_init", f.EasyInit) &&
                   library.Resolve("curl_easy_setopt", f.EasySetopt) &&
                   library.Resolve("curl_easy_perform", f.EasyPerform) &&
                   library.Resolve("curl_easy_getinfo", f.EasyGetinfo) &&
                   library.Resolve("curl_easy_cleanup", f.EasyCleanup) &&
                   library.Resolve("curl_easy_strerror", f.EasyStrerror) &&
                   library.Resolve("curl_slist_append", f.SlistAppend) &&
                   library.Resolve("curl_slist_free_all", f.SlistFreeAll) && library.Resolve("curl_url", f.Url) &&
                   library.Resolve("curl_url_cleanup", f.UrlCleanup) && library.Resolve("curl_url_get", f.UrlGet) &&
                   library.Resolve("curl_url_set", f.UrlSet) && library.Resolve("curl_url_strerror", f.UrlStrerror) &&
                   library.Resolve("curl_free", f.Free);
        if (!f.Loaded)
            std::fprintf(stderr, "quillmere: %s\n", library.Error().c_str());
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

// The URL API: without the library no address can be read.
CURLU* curl_url(void) { return Curl().Loaded ? Curl().Url() : nullptr; }

void curl_url_cleanup(CURLU* handle)
{
    if (Curl().Loaded)
        Curl().UrlCleanup(handle);
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags)
{
    return Curl().Loaded ? Curl().UrlGet(handle, what, part, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags)
{
    return Curl().Loaded ? Curl().UrlSet(handle, what, part, flags) : CURLUE_BAD_HANDLE;
}

const char* curl_url_strerror(CURLUcode code)
{
    return Curl().Loaded ? Curl().UrlStrerror(code) : "libcurl is not available";
}

void curl_free(void* p)
{
    if (Curl().Loaded)
        Curl().Free(p);
}

} // extern "C"
