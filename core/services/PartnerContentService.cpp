#include "core/services/PartnerContentService.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"

namespace qm {
namespace {

// What the program shows while no content service is installed (the lower
// folders' own tests): the default lock-screen picture for both pictures,
// no partners, and a refresh that ends at once.
class TNoPartnerContentService final : public IPartnerContentService {
public:
    TSplashContent LoadAndRotateSplashImages(const QString&) override
    {
        TSplashContent c;
        const QImage def(AppPaths::ProgramFile(QStringLiteral("images/defsplash/def1.png")));
        if (def.isNull()) {
            LogFileAdd(QStringLiteral("LoadAndRotateSplashImages ERROR:cannot read images/defsplash/def1.png"));
            return c;
        }
        c.SplashImage1 = def;
        c.SplashImage2 = def;
        return c;
    }
    QString GetLastDateSplashimagesDownloadFromDB() override { return {}; }
    QString GetPartnerCodeFromDB() override { return {}; }
    QStringList GetPartnersFromDB(int) override { return {}; }
    void StartUpdate(const QStringList&, std::function<void()> onFinish, bool) override
    {
        LogFileAdd(QStringLiteral("StartUpdate: no partner content service is installed"));
        if (onFinish)
            onFinish();
    }
};

std::unique_ptr<IPartnerContentService>& PartnerContentServiceSlot()
{
    static std::unique_ptr<IPartnerContentService> s = std::make_unique<TNoPartnerContentService>();
    return s;
}

} // namespace

IPartnerContentService& PartnerContent() { return *PartnerContentServiceSlot(); }

void SetPartnerContentService(std::unique_ptr<IPartnerContentService> service)
{
    PartnerContentServiceSlot() = service ? std::move(service) : std::make_unique<TNoPartnerContentService>();
}

} // namespace qm
