#include "exchange/content/PartnerContentService.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/DatabaseHelpers.h"
#include "core/db/SqlError.h"
#include "core/db/WriteGate.h"
#include "exchange/content/PartnerRotation.h"
#include "exchange/content/Updater.h"

#include <future>
#include <system_error>

namespace qm {

TPartnerContentService::TPartnerContentService() = default;
TPartnerContentService::~TPartnerContentService()
{
    if (FRotation.joinable())
        FRotation.join();
}

TSplashContent TPartnerContentService::LoadAndRotateSplashImages(const QString& partnerCode)
{
    // A rotation begun before has saved its turn first.
    if (FRotation.joinable())
        FRotation.join();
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
    if (FRotation.joinable())
        FRotation.join();
    auto promise = std::make_shared<std::promise<TSplashContent>>();
    std::shared_future<TSplashContent> content = promise->get_future().share();
    try {
        FRotation = std::thread([vault, partnerCode, promise] {
            TSqliteConnection db;
            try {
                db.Open(vault, TSqliteConnection::TOpenMode::ReadWrite);
            } catch (const TSqlError& e) {
                LogFileAdd(QStringLiteral("LoadAndRotateSplashImages ERROR:") + e.Message());
                promise->set_value(WithDefaultPictures({}));
                return;
            }
            // The lock screen gets its content at once; the positions are
            // saved after it, once the vault's check lets writes go on. The
            // wait comes before the save: a commit would wait for the check
            // holding the vault's write lock, and would make a check that
            // is put off until the first windows show run at once, beside
            // their making.
            qm::LoadAndRotateSplashImages(db, partnerCode, [&promise, &vault](const TSplashContent& c) {
                promise->set_value(c);
                if (const std::shared_ptr<TWriteGate> gate = TWriteGate::Of(vault))
                    gate->WaitUnhurried();
            });
        });
    } catch (const std::system_error&) {
        promise->set_value(LoadAndRotateSplashImages(partnerCode));
    }
    return content;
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
