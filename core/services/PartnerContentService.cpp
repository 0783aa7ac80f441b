#include "core/services/PartnerContentService.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqlError.h"

namespace qm {
namespace {
std::unique_ptr<IPartnerContentService>& Slot()
{
    static std::unique_ptr<IPartnerContentService> s = std::make_unique<TLocalPartnerContentService>();
    return s;
}

QString OptionText(const char* column)
{
    TMainDM* dm = TMainDM::Instance();
    if (!dm || !dm->UserDB().IsOpen())
        return {};
    try {
        return dm->UserDB().QueryValue(QStringLiteral("SELECT %1 FROM OPTIONS").arg(QLatin1String(column))).toString();
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("GetPartnerCodeFromDB error: ") + e.Message());
        return {};
    }
}
} // namespace

IPartnerContentService& PartnerContent() { return *Slot(); }
void SetPartnerContentService(std::unique_ptr<IPartnerContentService> service) { Slot() = std::move(service); }

TSplashContent TLocalPartnerContentService::LoadAndRotateSplashImages(const QString&)
{
    TSplashContent c;
    const QImage def(AppPaths::ProgramFile(QStringLiteral("images/defsplash/def1.png")));
    if (def.isNull()) {
        LogFileAdd(QStringLiteral("LoadAndRotateSplashImages ERROR: cannot decode images/defsplash/def1.png"));
        return c;
    }
    c.SplashImage1 = def;
    c.SplashImage2 = def;
    return c;
}

QString TLocalPartnerContentService::GetLastDateSplashimagesDownloadFromDB()
{
    return OptionText("LAST_DATE_SPLASHIMAGES_DOWNLOAD");
}

QString TLocalPartnerContentService::GetPartnerCodeFromDB() { return OptionText("PARTNER_CODE"); }

QStringList TLocalPartnerContentService::GetPartnersFromDB(int kind)
{
    QStringList codes;
    TMainDM* dm = TMainDM::Instance();
    if (!dm || !dm->UserDB().IsOpen())
        return codes;
    try {
        auto st = dm->UserDB().Prepare(QStringLiteral("SELECT CODE FROM PARTNERS WHERE KIND = :KIND"));
        st.BindInt(QStringLiteral("KIND"), kind);
        while (st.Next())
            codes << st.Text(0);
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("GetPartnersFromDB error: ") + e.Message());
    }
    return codes;
}

void TLocalPartnerContentService::StartUpdate(const QStringList&, std::function<void()> onFinish)
{
    if (onFinish)
        onFinish();
}

} // namespace qm
