/*
 * Extracts a partner's display name by opening a downloaded archive with the destination archive
 * password, taking the first entry whose extension is pathmob, path or qid, reading it into memory
 * under a size cap, and parsing it as destination data whose Name is returned.
 */
#include "exchange/content/PartnerNameFromArchive.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/zip/Zip.h"
#include "exchange/content/PartnerCode.h"
#include "records/destfile/BoundedBuffer.h"
#include "records/destfile/DestinationFile.h"

#include <QFileInfo>

namespace qm {

QString GetPartnerNameFromArchive(const QString& fileName)
{
    // Files whose name yields no partner code are never opened.
    if (GetPartnerCodeFromFileName(fileName).isEmpty())
        return {};
    TZip zip = TZip::CreateUnzipper();
    if (!zip.Open(fileName, AppSettings::DestinationArchivePassword()))
        return {};
    QString entry;
    // The first matching entry in the zip's listing order wins; the extension test ignores case.
    for (const QString& name : zip.FileList()) {
        const QString ext = QFileInfo(name).suffix().toLower();
        if (ext == QLatin1String("pathmob") || ext == QLatin1String("path") || ext == QLatin1String("qid")) {
            entry = name;
            break;
        }
    }
    if (entry.isEmpty())
        return {};
    // Never more than a destination file may hold: the archive comes from
    // the content server.
    QByteArray data;
    bool tooLarge = false;
    // tooLarge separates an oversized entry from other read failures in the log, which states the
    // cap in MiB (bytes shifted right by 20).
    if (!ReadZipEntry(zip, entry, MaxDestinationFileBytes, data, &tooLarge)) {
        LogFileAdd(QStringLiteral("GetPartnerNameFromArchive: cannot read the first destination of ") + fileName
                   + (tooLarge ? QStringLiteral(": it is longer than the %1 MiB a destination file may hold")
                                     .arg(MaxDestinationFileBytes >> 20)
                               : QString()));
        return {};
    }
    TDestinationFileContent content;
    QString reason;
    if (ReadDestinationData(data, content, &reason) != dfrOk) {
        LogFileAdd(QStringLiteral("GetPartnerNameFromArchive: ") + reason);
        return {};
    }
    return content.Name;
}

} // namespace qm
