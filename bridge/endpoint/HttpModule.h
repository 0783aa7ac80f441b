#pragma once
#include "core/services/HttpEndpointService.h"

#include <QString>
#include <memory>

namespace qm {

class TMainDM;

// The endpoint's request handling (THttpEndpoint, which parses and answers
// requests with cpp-httplib) lives in a shared library of its own, the HTTP
// module, beside the program: the program starts without cpp-httplib and
// what it brings (TLS, compression libraries). The module is loaded when the
// endpoint is first switched on.
//
// The module's entry fills THttpModuleParts. The tests link THttpEndpoint
// directly instead.
struct THttpModuleParts {
    // Makes the endpoint on the default port, switched off.
    std::unique_ptr<IHttpEndpoint> (*MakeEndpoint)(TMainDM& dm) = nullptr;
};

// The entry every HTTP module exports under this name.
using THttpModuleEntry = void (*)(THttpModuleParts* parts);
inline constexpr const char* HttpModuleEntryName = "qm_http_module_install";

namespace HttpModule {

// The module file beside the program.
QString DefaultPath();

} // namespace HttpModule

// The endpoint the program runs with: switched off it holds nothing; the
// first switch-on loads the module at its path (once) and makes the
// module's endpoint, which it forwards to from then on. A module that is
// missing or cannot be loaded is logged, and the endpoint stays off for this
// run: the program goes on without the browser extension, as it does when
// the port is taken. UI thread only.
class TModuleHttpEndpoint final : public IHttpEndpoint {
public:
    TModuleHttpEndpoint(TMainDM& dm, QString modulePath);
    ~TModuleHttpEndpoint() override;
    TModuleHttpEndpoint(const TModuleHttpEndpoint&) = delete;
    TModuleHttpEndpoint& operator=(const TModuleHttpEndpoint&) = delete;

    void SetActive(bool active) override;
    bool IsActive() const override;
    QString Notice() const override;
    void SetNoticeHandler(std::function<void()> handler) override;
    // Whether the module was loaded and its endpoint made.
    bool IsLoaded() const { return FReal != nullptr; }

private:
    TMainDM& FDM;
    const QString FModulePath;
    bool FTried = false;
    std::function<void()> FNoticeHandler;
    std::unique_ptr<IHttpEndpoint> FReal;
};

} // namespace qm
