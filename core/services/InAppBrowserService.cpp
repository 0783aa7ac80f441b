#include "core/services/InAppBrowserService.h"
#include "core/LogFile.h"
#include "core/ui/ModalResults.h"

namespace qm {
namespace {

// In force while no browser is installed (tools and tests that need none):
// it keeps the values it is given and shows nothing.
class TNoInAppBrowser final : public IInAppBrowserService {
public:
    bool Exists() const override { return false; }
    void Prepare(const TBrowserValues& values) override { FValues = values; }
    TBrowserValues Values() const override { return FValues; }
    int ShowModal(QWidget*) override
    {
        LogFileAdd(QStringLiteral("InAppBrowser: no browser window is installed"));
        return mrNone;
    }
    void Free() override { FValues = TBrowserValues(); }
    bool IsKeyboardShown() const override { return false; }

private:
    TBrowserValues FValues;
};

std::unique_ptr<IInAppBrowserService>& InAppBrowserServiceHolder()
{
    static std::unique_ptr<IInAppBrowserService> service = std::make_unique<TNoInAppBrowser>();
    return service;
}
} // namespace

QString AutoLoginText(bool autoLogin) { return autoLogin ? QStringLiteral("true") : QStringLiteral("fasle"); }

IInAppBrowserService& InAppBrowser() { return *InAppBrowserServiceHolder(); }

void SetInAppBrowserService(std::unique_ptr<IInAppBrowserService> service)
{
    InAppBrowserServiceHolder() = service ? std::move(service) : std::make_unique<TNoInAppBrowser>();
}

} // namespace qm
