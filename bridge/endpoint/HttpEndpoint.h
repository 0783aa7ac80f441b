#pragma once
#include "core/services/HttpEndpointService.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qm {

class TDestinationMatchIndex;
class TMainDM;

// The local HTTP endpoint of the companion browser extension: an HTTP
// server on the loopback addresses only (127.0.0.1 and [::1], one port),
// one request per connection (keep-alive off), bodies up to MaxBodyBytes
// (413 beyond). The main window's start-up switches it on,
// TMainDM::BeforeExit switches it off.
//
// The sockets are TEndpointListener's: a connection whose peer is not an
// established socket of this user on the loopback address (one sent and
// closed before it was accepted is not) is closed before anything of it is
// read, and never takes the place of this user's connections; a head line
// the HTTP parser would refuse gets 431 (414 for the request line) before
// it is parsed; a request head must arrive within the head limit and its
// body within the body limit (settings HeadTimeoutMsKey and
// BodyTimeoutMsKey), so slow clients cost no worker and never hold up
// switching off; no other program can listen on the port beside us.
//
// Every request then passes the gate (TEndpointGate: the endpoint's own
// Host, an extension's Origin or none), else 302 "Quillmere Reject
// Request". The method is taken without regard to case. GET and HEAD get
// the same 302; POST goes to HandleEndpointRequest with its body read as
// UTF-8 text, whatever its Content-Type says; any other method gets 200
// and an empty text, without an Access-Control header. Replies are
// "text/plain; charset=UTF-8". No body, reply or value is ever written to
// the log.
//
// Whole requests run on the listener's few worker threads; each thread
// works with a connection of its own to the vault
// (TMainDM::OpenUserConnection). SetActive(false) stops listening, closes
// the connections being read and waits at most StopWaitMs for the requests
// being served. A port that cannot be bound (another program has it, on
// either loopback address) is logged and told to the user through Notice()
// (which program holds it, as far as the system tells); the endpoint tries
// again every RetryMs (the UI clock's timer) and listens as soon as the
// port is free, until it is switched off.
//
// Firefox extensions are served once the user allowed them
// (TFirefoxApproval): an unknown one is refused and the question handed to
// the UI thread (FirefoxQuestion); no worker waits for it.
//
// This class needs cpp-httplib: the program takes it from the HTTP module
// (quillmere-http.so, through TModuleHttpEndpoint in HttpModule.h), so its
// start loads neither; the tests link it directly.
class THttpEndpoint final : public IHttpEndpoint {
public:
    static constexpr std::uint16_t DefaultPort = 19460;
    static constexpr std::size_t MaxBodyBytes = std::size_t(1) << 20;
    static constexpr int StopWaitMs = 50000;
    // Settings of the read limits, in milliseconds (100 to 60000; the
    // defaults otherwise).
    static constexpr const char* HeadTimeoutMsKey = "Endpoint/HeadTimeoutMs";
    static constexpr const char* BodyTimeoutMsKey = "Endpoint/BodyTimeoutMs";
    static constexpr int DefaultHeadTimeoutMs = 2000;
    static constexpr int DefaultBodyTimeoutMs = 5000;
    // How often a taken port is tried again.
    static constexpr int RetryMs = 2000;

    // Port 0 lets the system choose a free port (tests); index nullptr uses
    // TDestinationMatchIndex::Shared().
    explicit THttpEndpoint(TMainDM& dm, std::uint16_t port = DefaultPort, TDestinationMatchIndex* index = nullptr);
    ~THttpEndpoint() override;
    THttpEndpoint(const THttpEndpoint&) = delete;
    THttpEndpoint& operator=(const THttpEndpoint&) = delete;

    // Switched on, it listens now or as soon as its port is free.
    void SetActive(bool active) override;
    bool IsActive() const override;
    QString Notice() const override;
    void SetNoticeHandler(std::function<void()> handler) override;
    // The port listened on while active; 0 while off.
    std::uint16_t Port() const;
    // Whether [::1] is listened on too (false where the machine has no IPv6).
    bool ListensOnIPv6() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

} // namespace qm
