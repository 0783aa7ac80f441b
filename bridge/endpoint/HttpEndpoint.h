#pragma once
#include "core/services/HttpEndpointService.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qm {

class TDestinationMatchIndex;
class TMainDM;

// The local HTTP endpoint of the companion browser extension: an HTTP
// server on 127.0.0.1 only, one request per connection (keep-alive off),
// bodies up to MaxBodyBytes (413 beyond). The main window's start-up
// switches it on, TMainDM::BeforeExit switches it off.
//
// Every request first passes the gate (TEndpointGate: a peer of this user
// on 127.0.0.1, the endpoint's own Host, an extension's Origin or none),
// else 302 "Quillmere Reject Request". GET and HEAD get the same 302; POST
// goes to HandleEndpointRequest with its body read as UTF-8; any other
// method gets 200 and an empty text, without an Access-Control header.
// Replies are "text/plain; charset=UTF-8". A method the server does not
// know, a lower-case "post" among them, is answered 400 by the server
// itself. No body, reply or value is ever written to the log.
//
// Requests run on the server's pool of threads; each thread works with a
// connection of its own to the vault (TMainDM::OpenUserConnection).
// SetActive(false) stops listening and returns when the requests under way
// have been answered. A port that cannot be bound (another program has it)
// is logged and the endpoint stays off; the program goes on without it.
class THttpEndpoint final : public IHttpEndpoint {
public:
    static constexpr std::uint16_t DefaultPort = 19460;
    static constexpr std::size_t MaxBodyBytes = std::size_t(1) << 20;

    // Port 0 lets the system choose a free port (tests); index nullptr uses
    // TDestinationMatchIndex::Shared().
    explicit THttpEndpoint(TMainDM& dm, std::uint16_t port = DefaultPort, TDestinationMatchIndex* index = nullptr);
    ~THttpEndpoint() override;
    THttpEndpoint(const THttpEndpoint&) = delete;
    THttpEndpoint& operator=(const THttpEndpoint&) = delete;

    void SetActive(bool active) override;
    bool IsActive() const override;
    // The port listened on while active; 0 while off.
    std::uint16_t Port() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

} // namespace qm
