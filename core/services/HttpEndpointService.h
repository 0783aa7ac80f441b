#pragma once
#include <QString>
#include <atomic>

namespace qm {

// The local endpoint that serves the companion browser extension. The data
// module only switches it off at shutdown; the main window switches it on.
class IHttpEndpoint {
public:
    virtual ~IHttpEndpoint() = default;
    // Making an inactive endpoint inactive has no effect.
    virtual void SetActive(bool active) = 0;
    virtual bool IsActive() const = 0;
};

// The destination being launched, for the extension's sign-in requests.
// The main window writes ID and Counter on the UI thread when a destination
// has passed its challenge; the endpoint's threads read and reset them, so
// both are atomic. Url is the endpoint's own, used under UILock.
struct TCurrentScriptRecord {
    std::atomic<int> ID{-1}; // -1: none
    QString Url;
    std::atomic<int> Counter{0};
};

} // namespace qm
