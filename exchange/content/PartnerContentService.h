#pragma once
#include "core/services/PartnerContentService.h"

#include <memory>
#include <thread>

namespace qm {

class TUpdater;

// The program's partner content: the rotation of lock-screen pictures from
// SPLASHIMAGES, the partner keys of OPTIONS and PARTNERS, and the one
// updater that refreshes the content from the content server.
class TPartnerContentService final : public IPartnerContentService {
public:
    TPartnerContentService();
    ~TPartnerContentService() override;
    TSplashContent LoadAndRotateSplashImages(const QString& partnerCode) override;
    std::shared_future<TSplashContent> BeginLoadAndRotateSplashImages(const QString& partnerCode) override;
    QString GetLastDateSplashimagesDownloadFromDB() override;
    QString GetPartnerCodeFromDB() override;
    QStringList GetPartnersFromDB(int kind) override;
    void StartUpdate(const QStringList& partnerCodes, std::function<void()> onFinish, bool quiet = false) override;

    TUpdater& GetUpdater();

private:
    std::unique_ptr<TUpdater> FUpdater;
    // The rotation begun for the lock screen: it saves its positions after
    // handing the content over; ended before the next one and with the
    // service.
    std::thread FRotation;
};

} // namespace qm
