#pragma once
#include <QString>
#include <atomic>
#include <functional>

namespace qm {

// The local endpoint that serves the companion browser extension. The data
// module only switches it off at shutdown; the main window switches it on.
// UI thread.
class IHttpEndpoint {
public:
    virtual ~IHttpEndpoint() = default;
    // Making an inactive endpoint inactive has no effect.
    virtual void SetActive(bool active) = 0;
    // Whether it listens.
    virtual bool IsActive() const = 0;
    // What the user must be told while the endpoint is switched on but
    // cannot serve the extension (its port is held by another program);
    // empty while all is well and while it is switched off.
    virtual QString Notice() const { return {}; }
    // Called on the UI thread whenever Notice() may have changed; one
    // handler (the main window's), an empty one clears it.
    virtual void SetNoticeHandler(std::function<void()> handler) { (void)handler; }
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
