// Reads arbitrary input as what the content server hands over for partner
// content: a folder listing (first byte even), whose entries become local
// file names and are read by the partner-content name grammar; or a partner
// archive (first byte odd: the bytes as the archive, or, with the second
// byte odd too, an archive made of the input as its first destination
// file), whose partner name is read out of it.
// A listed name never leaves its folder and is read back by the grammar as
// that partner's; what the grammar accepts is
// one kind of content with the parts of its kind; an archive gives a name
// or nothing, and never reads past the size of a destination file.
#include "FuzzSupport.h"
#include "core/zip/Zip.h"
#include "exchange/content/ContentServer.h"
#include "exchange/content/PartnerContentUrl.h"
#include "exchange/content/PartnerNameFromArchive.h"
#include "records/destfile/DestinationFile.h"

#include <QLocale>
#include <cstdlib>

namespace {

using namespace qm;

// What the grammar says of a name holds together.
void CheckGrammar(const TPartnerContentUrl& url)
{
    if (url.IsImage() + url.IsMessage() + url.IsScript() > 1)
        std::abort();
    if (url.IsImage()
        && (url.Type() != QLatin1String("qmi")
            || !QStringList{QStringLiteral("full"), QStringLiteral("logo"), QStringLiteral("temp")}.contains(url.Kind())))
        std::abort();
    if (url.IsMessage()
        && (url.Type() != QLatin1String("qmm")
            || !QStringList{QStringLiteral("text"), QStringLiteral("temp")}.contains(url.Kind())))
        std::abort();
    if ((url.IsImage() || url.IsMessage()) && url.Kind() == QLatin1String("temp") && !url.Date().isValid())
        std::abort();
    if (url.IsValidName() != (url.IsImage() || url.IsMessage() || url.IsScript()))
        std::abort();
    if (url.IsPermanent() && url.IsExpired())
        std::abort();
    const QString code = url.Code();
    if (!code.isEmpty() && code != QLatin1String("season") && code.size() != 6)
        std::abort();
}

void ReadListing(const QByteArray& bytes)
{
    const QString page = QString::fromUtf8(bytes);
    static const QStringList extensions{QStringLiteral("txt"), QStringLiteral("png"), QStringLiteral("bmp"),
                                        QStringLiteral("jpg"), QStringLiteral("jpeg")};
    const QStringList names = ListOfFilesFromPage(page, extensions);
    if (names.size() > page.size())
        std::abort();
    for (const QString& name : names) {
        if (!IsSafeContentName(name) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
            || name.startsWith(QLatin1Char('.')))
            std::abort();
        // The address the refresh fetches it from, read back.
        const TPartnerContentUrl url(QStringLiteral("abc123"), name, QStringLiteral("https://content.example/"));
        CheckGrammar(url);
        if (!url.Name().isEmpty() && url.Code() != QLatin1String("abc123"))
            std::abort();
        const TPartnerContentUrl season(QStringLiteral("season"), name, QStringLiteral("https://content.example/"));
        if (!season.Name().isEmpty() && season.Code() != QLatin1String("season"))
            std::abort();
        // The listing's time of the entry, as the partner window compares it.
        const QString when = GetDateTime(page, name);
        StringToDateTime(when);
        IsFileNewer(page, name, when);
        GetFileName(page, name);
    }
    // The page as one address, and line by line as names.
    CheckGrammar(TPartnerContentUrl(page.left(512)));
    for (const QString& line : page.left(4096).split(QLatin1Char('\n')))
        CheckGrammar(TPartnerContentUrl(line));
}

void ReadArchive(const QByteArray& bytes, bool asFirstFile)
{
    const QString archive = fuzz::Home() + QStringLiteral("/abc123.qma");
    QFile::remove(archive);
    if (asFirstFile) {
        TZip zip = TZip::CreateZipper();
        zip.CanLogging = false;
        if (!zip.Open(archive, AppSettings::DestinationArchivePassword()))
            return;
        zip.AddStream(QStringLiteral("qmifull1.png"), QByteArray("not read"));
        zip.AddStream(QStringLiteral("Shop.path"), bytes);
        zip.AddStream(QStringLiteral("Other.qid"), EncodeDestinationFile(QStringLiteral("Other"), QString()));
        if (!zip.Close())
            return;
    } else {
        fuzz::WriteFile(QStringLiteral("abc123.qma"), bytes);
    }
    const QString name = GetPartnerNameFromArchive(archive);
    if (name.size() > MaxDestinationFileBytes)
        std::abort();
    // The plain file the archive was made of gives its own name.
    if (asFirstFile) {
        TDestinationFileContent content;
        if (DecodeDestinationFile(bytes, content) && name != content.Name)
            std::abort();
    }
    // A file not named by a partner code is no partner archive.
    const QString other = fuzz::Home() + QStringLiteral("/abc12.qma");
    QFile::remove(other);
    QFile::copy(archive, other);
    if (!GetPartnerNameFromArchive(other).isEmpty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qm;
    fuzz::Home();
    static const bool clockSet = [] {
        TPartnerContentUrl::SetClock([] { return QDateTime(QDate(2025, 6, 1), QTime(12, 0)); });
        return true;
    }();
    (void)clockSet;
    if (size == 0 || data[0] % 2 == 0) {
        ReadListing(QByteArray(reinterpret_cast<const char*>(data) + (size > 0), qsizetype(size - (size > 0))));
        return 0;
    }
    const bool asFirstFile = size > 1 && data[1] % 2 == 1;
    ReadArchive(QByteArray(reinterpret_cast<const char*>(data) + 1 + (size > 1), qsizetype(size - 1 - (size > 1))),
                asFirstFile);
    return 0;
}
