#pragma once
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <future>
#include <memory>

namespace qm {

// What the core and the lock need of partner content: the rotation of
// lock-screen pictures and messages, and the partner codes kept in OPTIONS
// and PARTNERS. The content subsystem (exchange/content/) installs the real
// service.
struct TSplashContent {
    QImage SplashImage1;  // start picture
    QImage SplashImage2;  // thank-you picture; null until needed when it is the default one
    bool SplashPresent1 = false;
    bool SplashPresent2 = false;
    QString SplashText;
    QString PartnerNameText;

    // The thank-you picture as shown: SplashImage2, or the default picture
    // when none was set. The thank-you picture is shown only after unlock,
    // so a start whose start picture came from the vault does not decode the
    // default file for it.
    QImage ThankyouPicture() const;
};

// The default lock-screen picture (images/defsplash/def1.png of the program
// folder), decoded on the first call and shared afterwards (any thread);
// null, and the failure logged, when the file cannot be decoded.
QImage DefaultSplashPicture();

class IPartnerContentService {
public:
    virtual ~IPartnerContentService() = default;
    // partnerCode empty: the general rotation (KIND = 0 rows); otherwise the
    // rotation of that partner.
    virtual TSplashContent LoadAndRotateSplashImages(const QString& partnerCode) = 0;
    // The same rotation begun at once on a thread of its own (with a
    // connection of its own to the vault), for a start that builds its
    // window meanwhile; the result is taken on the UI thread. By default the
    // rotation runs when its result is asked for, on the asking thread.
    virtual std::shared_future<TSplashContent> BeginLoadAndRotateSplashImages(const QString& partnerCode);
    virtual QString GetLastDateSplashimagesDownloadFromDB() = 0; // "yy.mm.dd" or empty
    virtual QString GetPartnerCodeFromDB() = 0;
    virtual QStringList GetPartnersFromDB(int kind) = 0; // CODE values of that KIND
    // One refresh of partner content. It returns at once: the refresh goes
    // on in the background and onFinish is called exactly once, on the UI
    // thread, when it has ended (or given up). A quiet refresh (the one behind
    // the start) shows no progress window.
    virtual void StartUpdate(const QStringList& partnerCodes, std::function<void()> onFinish, bool quiet = false) = 0;
};

IPartnerContentService& PartnerContent();
// Installs the service (app/InstallServices.cpp; tests install fakes). None
// given: no partner content (the default lock-screen picture for both
// pictures, a refresh that ends at once).
void SetPartnerContentService(std::unique_ptr<IPartnerContentService> service);

} // namespace qm
