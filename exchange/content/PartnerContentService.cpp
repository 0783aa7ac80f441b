#include "exchange/content/PartnerContentService.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/DatabaseHelpers.h"
#include "core/db/SqlError.h"
#include "exchange/content/PartnerRotation.h"
#include "exchange/content/Updater.h"

namespace qm {

TPartnerContentService::TPartnerContentService() = default;
TPartnerContentService::~TPartnerContentService() = default;

TSplashContent TPartnerContentService::LoadAndRotateSplashImages(const QString& partnerCode)
{
    TMainDM* dm = TMainDM::Instance();
    if (!dm || !dm->UserDB().IsOpen()) {
        LogFileAdd(QStringLiteral("LoadAndRotateSplashImages ERROR:the user database is not open"));
        return {};
    }
    return qm::LoadAndRotateSplashImages(dm->UserDB(), partnerCode);
}

std::shared_future<TSplashContent> TPartnerContentService::BeginLoadAndRotateSplashImages(const QString& partnerCode)
{
    TMainDM* dm = TMainDM::Instance();
    if (!dm || !dm->UserDB().IsOpen())
        return IPartnerContentService::BeginLoadAndRotateSplashImages(partnerCode); // logs why, when asked
    const QString vault = dm->UserDB().Path();
    return std::async(std::launch::async, [vault, partnerCode] {
               TSqliteConnection db;
               try {
                   db.Open(vault, TSqliteConnection::TOpenMode::ReadWrite);
               } catch (const TSqlError& e) {
                   LogFileAdd(QStringLiteral("LoadAndRotateSplashImages ERROR:") + e.Message());
                   return WithDefaultPictures({});
               }
               return qm::LoadAndRotateSplashImages(db, partnerCode);
           })
        .share();
}

QString TPartnerContentService::GetLastDateSplashimagesDownloadFromDB()
{
    return GetStrFromDB(QStringLiteral("LAST_DATE_SPLASHIMAGES_DOWNLOAD"), QStringLiteral("OPTIONS"));
}

QString TPartnerContentService::GetPartnerCodeFromDB()
{
    return GetStrFromDB(QStringLiteral("PARTNER_CODE"), QStringLiteral("OPTIONS"));
}

QStringList TPartnerContentService::GetPartnersFromDB(int kind)
{
    return GetStrListFromDB(QStringLiteral("CODE"), QStringLiteral("PARTNERS"), QStringLiteral("KIND = :KIND"),
                            {{QStringLiteral("KIND"), kind}});
}

TUpdater& TPartnerContentService::GetUpdater()
{
    if (!FUpdater)
        FUpdater = std::make_unique<TUpdater>();
    return *FUpdater;
}

void TPartnerContentService::StartUpdate(const QStringList& partnerCodes, std::function<void()> onFinish, bool quiet)
{
    TUpdater& updater = GetUpdater();
    if (!updater.IsRunning()) {
        updater.SetPartnerCodes(partnerCodes);
        updater.SetShowProgress(!quiet);
    }
    updater.Start(std::move(onFinish));
}

} // namespace qm
