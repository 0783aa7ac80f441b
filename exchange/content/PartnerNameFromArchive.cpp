#include "exchange/content/PartnerNameFromArchive.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/zip/Zip.h"
#include "exchange/content/PartnerCode.h"
#include "records/destfile/DestinationFile.h"

#include <QBuffer>
#include <QFileInfo>

namespace qm {

QString GetPartnerNameFromArchive(const QString& fileName)
{
    if (GetPartnerCodeFromFileName(fileName).isEmpty())
        return {};
    TZip zip = TZip::CreateUnzipper();
    if (!zip.Open(fileName, AppSettings::DestinationArchivePassword()))
        return {};
    QString entry;
    for (const QString& name : zip.FileList()) {
        const QString ext = QFileInfo(name).suffix().toLower();
        if (ext == QLatin1String("pathmob") || ext == QLatin1String("path") || ext == QLatin1String("qid")) {
            entry = name;
            break;
        }
    }
    if (entry.isEmpty())
        return {};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!zip.ExtractStream(entry, &buffer)) {
        LogFileAdd(QStringLiteral("GetPartnerNameFromArchive: cannot read the first destination of ") + fileName);
        return {};
    }
    TDestinationFileContent content;
    QString reason;
    if (ReadDestinationData(buffer.data(), content, &reason) != dfrOk) {
        LogFileAdd(QStringLiteral("GetPartnerNameFromArchive: ") + reason);
        return {};
    }
    return content.Name;
}

} // namespace qm
