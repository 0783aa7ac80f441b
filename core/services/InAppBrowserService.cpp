#include "core/services/InAppBrowserService.h"
#include "core/services/BrowserStandInForm.h"

namespace qm {
namespace {
std::unique_ptr<IInAppBrowserService>& Holder()
{
    static std::unique_ptr<IInAppBrowserService> service = std::make_unique<TBrowserStandInService>();
    return service;
}
} // namespace

QString AutoLoginText(bool autoLogin) { return autoLogin ? QStringLiteral("true") : QStringLiteral("fasle"); }

IInAppBrowserService& InAppBrowser() { return *Holder(); }

void SetInAppBrowserService(std::unique_ptr<IInAppBrowserService> service)
{
    Holder() = service ? std::move(service) : std::make_unique<TBrowserStandInService>();
}

} // namespace qm
