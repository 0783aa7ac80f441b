#include "core/services/PartnerContentService.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/images/ImageDecode.h"

#include <QMutex>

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
        c.SplashImage1 = DefaultSplashPicture();
        c.SplashImage2 = c.SplashImage1;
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

QImage DefaultSplashPicture()
{
    // Keyed by the file, so that a changed program folder is read anew. A
    // failed decoding is not kept: the next call tries again.
    static QMutex mutex;
    static QString cachedFile;
    static QImage cached;
    const QMutexLocker lock(&mutex);
    const QString file = AppPaths::ProgramFile(QStringLiteral("images/defsplash/def1.png"));
    if (cached.isNull() || cachedFile != file) {
        cached = ImageDecode::DecodeFile(file).Image;
        cachedFile = file;
        if (cached.isNull())
            LogFileAdd(QStringLiteral("LoadAndRotateSplashImages ERROR:cannot read images/defsplash/def1.png"));
    }
    return cached;
}

std::shared_future<TSplashContent> IPartnerContentService::BeginLoadAndRotateSplashImages(const QString& partnerCode)
{
    return std::async(std::launch::deferred, [this, partnerCode] { return LoadAndRotateSplashImages(partnerCode); })
        .share();
}

QImage TSplashContent::ThankyouPicture() const { return SplashImage2.isNull() ? DefaultSplashPicture() : SplashImage2; }

IPartnerContentService& PartnerContent() { return *PartnerContentServiceSlot(); }

void SetPartnerContentService(std::unique_ptr<IPartnerContentService> service)
{
    PartnerContentServiceSlot() = service ? std::move(service) : std::make_unique<TNoPartnerContentService>();
}

} // namespace qm
