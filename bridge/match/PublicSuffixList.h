#pragma once
#include <QByteArray>

namespace qm {

// The Public Suffix List, through libpsl, which is opened when a site is
// first asked for rather than at start (with the libraries it brings it
// cost a measurable part of the start). The list is the newer of the one
// built into libpsl and the one the publicsuffix package installs; it is
// loaded once and kept for the program's life, and its lookups only read it,
// so any thread may ask.
class TPublicSuffixList {
public:
    // The program's list, from "libpsl.so.5", opened on the first call (from
    // any thread).
    static const TPublicSuffixList& Instance();

    // Opens the given library: what Instance() does with the program's own.
    explicit TPublicSuffixList(const char* libraryName);
    ~TPublicSuffixList();
    TPublicSuffixList(const TPublicSuffixList&) = delete;
    TPublicSuffixList& operator=(const TPublicSuffixList&) = delete;

    // False when the library or its list could not be loaded: then nothing
    // is a public suffix and nothing has a registrable domain, and callers
    // must treat every name as one whose site is unknown.
    bool IsLoaded() const { return FList != nullptr; }

    // Whether the name (lower case, UTF-8 or punycode) is itself a suffix
    // the list names, from either of its sections; the list's implicit "*"
    // rule does not count, so an unknown single label is not one.
    bool IsPublicSuffix(const QByteArray& name) const;

    // The registrable domain of the name; a null array when it has none.
    QByteArray RegistrableDomain(const QByteArray& name) const;

private:
    struct TFunctions;
    const TFunctions* FFunctions = nullptr;
    const void* FList = nullptr;
};

// Makes Instance() open the named library instead of "libpsl.so.5"; for
// tests of a machine without the library. Takes effect only before
// Instance() was first called: false when it came too late.
bool SetPublicSuffixLibraryName(const char* libraryName);

} // namespace qm
