/*
 * Manages the partner codes stored as PARTNERS rows of KIND 0 and keeps FCodes in step with the
 * database as codes are added or deleted. A new code is checked locally by CheckCodeFormat, then
 * against the server's QMA/ listing by CheckCodeOnServer. DownloadAndImportArchives and
 * DownloadRegionalArchive first read the QMB/ listing in the background through FLookup, then hand
 * the chosen URLs to StartDownloads, which wires the downloader's events to OnFinish.
 * FDownloadedCode and FDateStringFromFTP carry state from the start of a run to OnFinish, and
 * IsDownloading keeps a second run from starting while one is under way.
 */
#include "exchange/content/PartnerEditor.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/db/DatabaseHelpers.h"
#include "core/db/SqliteConnection.h"
#include "core/files/FileRoutines.h"
#include "exchange/content/ContentServer.h"
#include "exchange/content/ContentSettings.h"
#include "exchange/content/FileDownloader.h"
#include "exchange/content/PartnerNameFromArchive.h"

#include <QFile>

namespace qm {

// The downloader exists from construction on, and StopDownloads replaces it rather than resetting
// it, so FFileDownloader is never null in this class.
TPartnerEditor::TPartnerEditor(TSqliteConnection& db, QObject* parent)
    : QObject(parent), FDb(db), FFileDownloader(std::make_unique<TFileDownloader>())
{
}

TPartnerEditor::~TPartnerEditor()
{
    // Ends the pending listing read, if any; its completion lambdas capture this.
    CancelLookup(FLookup); // the downloader detaches its threads on its own
}

// Maps each code check to the text shown to the user; ccOk has no text and yields an empty string.
QString TPartnerEditor::Notice(TCodeCheck check)
{
    switch (check) {
    case ccEmpty:
        return QStringLiteral("Please, enter partner code");
    case ccLength:
        return QStringLiteral("Incomplete Code. Please enter six symbols of code and try again.");
    case ccSymbols:
        return QStringLiteral("A partner code holds no blanks and none of / \\ . % ? #");
    case ccAlreadyAdded:
        return QStringLiteral("Partner is already added");
    case ccNoServer:
        return QStringLiteral("Unable to connect to server...");
    case ccIncorrect:
        return QStringLiteral("Incorrect Code. Please verify the code you received from the Promotional Partner and "
                              "try again. Thank You.");
    case ccOk:
        break;
    }
    return {};
}

// Only the length, symbol and server-rejection outcomes count as long; every other outcome, ccOk
// included, gives false.
bool TPartnerEditor::IsLongNotice(TCodeCheck check)
{
    return check == ccLength || check == ccIncorrect || check == ccSymbols;
}

QString TPartnerEditor::ArchiveFolder() { return AppPaths::DataSubFolder(QStringLiteral("QMPath")); }

// Reads the KIND 0 codes in ROWID order. With none stored, it falls back to the user's own code
// from OPTIONS.PARTNER_CODE, which is listed even when empty but inserted as a row only when not
// empty, with empty text and zero positions.
void TPartnerEditor::LoadFromDB()
{
    FCodes = GetStrListFromDB(FDb, QStringLiteral("CODE"), QStringLiteral("PARTNERS"),
                              QStringLiteral("KIND = 0 ORDER BY ROWID"));
    // Any stored code skips the fallback.
    if (!FCodes.isEmpty())
        return;
    const QString own = GetStrFromDB(FDb, QStringLiteral("PARTNER_CODE"), QStringLiteral("OPTIONS"));
    // An empty own code still becomes the single entry; AddCode recognises that lone empty entry
    // and replaces it.
    FCodes << own;
    if (!own.isEmpty())
        FDb.Exec(QStringLiteral("INSERT INTO PARTNERS (CODE, TXT, IMG1_INDEX, IMG2_INDEX, MSG_INDEX, KIND) "
                                "VALUES (:CODE, '', 0, 0, 0, 0)"),
                 {{QStringLiteral("CODE"), own}});
}

// The checks run in the order empty, length, symbols, duplicate, and only the first failure is
// reported. For example, "AB/" gives ccLength before its slash is examined, because its size is 3.
TPartnerEditor::TCodeCheck TPartnerEditor::CheckCodeFormat(const QString& code) const
{
    if (code.isEmpty())
        return ccEmpty;
    if (code.size() != 6)
        return ccLength;
    // Whitespace, control characters and the six listed symbols are rejected in any position; for
    // example, "ABC DE" fails here.
    for (const QChar c : code) {
        if (c.isSpace() || c.category() == QChar::Other_Control || QStringLiteral("/\\.%?#").contains(c))
            return ccSymbols;
    }
    // Duplicates match regardless of case, so "abc123" is refused when "ABC123" is listed, which
    // is the upper-case form AddCode stores.
    for (const QString& known : FCodes)
        if (known.compare(code, Qt::CaseInsensitive) == 0)
            return ccAlreadyAdded;
    return ccOk;
}

// Both texts are lower-cased, so the match ignores case. The name counts when it appears right
// before "\">" (the end of a quoted href) or between '>' and "</a>" (the link text). For example,
// <a href="ABC123.qma">ABC123.qma</a> matches both ways.
bool TPartnerEditor::ListingNames(const QString& page, const QString& name)
{
    const QString lower = page.toLower();
    const QString n = name.toLower();
    return lower.contains(QLatin1Char('"') + n + QStringLiteral("\">")) ||
           lower.contains(QLatin1Char('>') + n + QStringLiteral("</a>"));
}

// Fetches the QMA/ listing a second time unless the first read was cancelled. Only when both pages
// come back empty is the server reported as unreachable; the code is accepted when either page
// names code + ".qma".
TPartnerEditor::TCodeCheck TPartnerEditor::CheckCodeOnServer(const QString& code, const std::function<bool()>& cancel)
{
    const QString url = ContentSettings::Root() + QStringLiteral("QMA/");
    QString first, second;
    getURLContent(url, first, cancel);
    // A cancel function that is not set means the read is never cancelled.
    if (!cancel || !cancel())
        getURLContent(url, second, cancel);
    if (first.isEmpty() && second.isEmpty())
        return ccNoServer;
    const QString name = code + QStringLiteral(".qma");
    return ListingNames(first, name) || ListingNames(second, name) ? ccOk : ccIncorrect;
}

// Empty codes are ignored. The code is stored upper-cased as a KIND 0 row with empty text and zero
// positions, then listed.
void TPartnerEditor::AddCode(const QString& code)
{
    if (code.isEmpty())
        return;
    const QString upper = code.toUpper();
    FDb.Exec(QStringLiteral("INSERT INTO PARTNERS (CODE, TXT, IMG1_INDEX, IMG2_INDEX, MSG_INDEX, KIND) "
                            "VALUES (:CODE, '', 0, 0, 0, 0)"),
             {{QStringLiteral("CODE"), upper}});
    // The empty row stands only for "no partner yet": the first real code takes its
    // place, so the list shows "Partner 1" and the refresh gets no empty code.
    if (FCodes.size() == 1 && FCodes.first().isEmpty())
        FCodes.clear();
    FCodes << upper;
}

// Removes the partner's row and its SPLASHIMAGES rows, matching case-insensitively, then drops
// every matching entry from FCodes.
void TPartnerEditor::DeleteCode(const QString& code)
{
    const QVariantMap p{{QStringLiteral("CODE"), code}};
    FDb.Exec(QStringLiteral("DELETE FROM PARTNERS WHERE UPPER(CODE) = UPPER(:CODE)"), p);
    FDb.Exec(QStringLiteral("DELETE FROM SPLASHIMAGES WHERE UPPER(CODE) = UPPER(:CODE)"), p);
    // The loop walks backwards so that removeAt does not shift entries that are still to be
    // checked.
    for (int i = FCodes.size() - 1; i >= 0; --i)
        if (FCodes[i].compare(code, Qt::CaseInsensitive) == 0)
            FCodes.removeAt(i);
}

// Busy while the listing read is pending (FLookup set) or while the downloader reports work.
bool TPartnerEditor::IsDownloading() const { return FLookup || FFileDownloader->IsBusy(); }

void TPartnerEditor::StopDownloads()
{
    CancelLookup(FLookup);
    // Cleared after cancelling so that IsDownloading no longer counts the listing read.
    FLookup.reset();
    FFileDownloader->Stop();
    FFileDownloader = std::make_unique<TFileDownloader>(); // the old one's events go nowhere
}

QString TPartnerEditor::RegionalListingUrl() { return ContentSettings::Root() + QStringLiteral("QMB/"); }

// Both outputs are cleared first. A missing own code gives rcNoCode and an unfetched listing gives
// rcNoServer. The archive name is the own code's first three characters plus ".qmb"; for example,
// "XYZ789" gives "XYZ.qmb". That entry's listing date is kept in FDateStringFromFTP for OnFinish.
// An unsafe name, or one that is not newer than LAST_LOADED_PATH, gives rcLatest; otherwise url
// becomes the listing URL plus the name and the result is rcNewer.
TPartnerEditor::TRegionalCheck TPartnerEditor::RegionalArchiveUrl(const QString& ownCode, bool fetched,
                                                                  const QString& listing, QString& url)
{
    url.clear();
    FDateStringFromFTP.clear();
    if (ownCode.isEmpty())
        return rcNoCode;
    if (!fetched)
        return rcNoServer;
    const QString name = ownCode.left(3) + QStringLiteral(".qmb");
    FDateStringFromFTP = GetDateTime(listing, name);
    const QString last = GetStrFromDB(FDb, QStringLiteral("LAST_LOADED_PATH"), QStringLiteral("OPTIONS"));
    if (!IsSafeContentName(name) || !IsFileNewer(listing, name, last))
        return rcLatest;
    url = RegionalListingUrl() + name;
    return rcNewer;
}

namespace {
// The result of one background listing read: Fetched is getURLContent's success flag and Page is
// the text it returned.
struct TListing {
    bool Fetched = false;
    QString Page;
};
// Runs on the background side and passes the cancel test on to getURLContent.
TListing FetchListing(const QString& url, const std::function<bool()>& cancel)
{
    TListing l;
    l.Fetched = getURLContent(url, l.Page, cancel);
    return l;
}
} // namespace

// Returns false without starting anything while busy. Without an own code, only the partner
// archive is downloaded, at once. Otherwise the QMB/ listing is read in the background, and its
// completion adds the regional archive only when RegionalArchiveUrl reports rcNewer. Both started
// cases return true.
bool TPartnerEditor::DownloadAndImportArchives(const QString& code)
{
    if (IsDownloading())
        return false;
    const QString own = GetStrFromDB(FDb, QStringLiteral("PARTNER_CODE"), QStringLiteral("OPTIONS"));
    const QString partnerArchive = ContentSettings::Root() + QStringLiteral("QMA/") + code + QStringLiteral(".qma");
    if (own.isEmpty()) {
        StartDownloads({partnerArchive}, code);
        return true;
    }
    const QString listingUrl = RegionalListingUrl();
    FLookup = RunInBackground<TListing>(
        this, [listingUrl](const std::function<bool()>& cancelled) { return FetchListing(listingUrl, cancelled); },
        [this, own, code, partnerArchive](const TListing& listing) {
            // The lookup has finished; clearing it before StartDownloads leaves IsDownloading to
            // the downloader alone.
            FLookup.reset();
            QStringList urls{partnerArchive};
            QString regional;
            // If the regional check throws, the error is logged and the partner archive still
            // downloads, without the regional one.
            try {
                if (RegionalArchiveUrl(own, listing.Fetched, listing.Page, regional) == rcNewer)
                    urls << regional;
            } catch (const std::exception& e) {
                LogFileAdd(QStringLiteral("TPartnersForm.DownloadAndImportArchives error: ") + QString::fromUtf8(e.what()));
            }
            StartDownloads(urls, code);
        });
    return true;
}

// Reports rcBusy and rcNoCode at once, before any background work. Otherwise, once the listing is
// read, it starts the regional download only on rcNewer, with an empty code because no partner
// archive is part of this run, and then passes the outcome to checked.
void TPartnerEditor::DownloadRegionalArchive(std::function<void(TRegionalCheck)> checked)
{
    if (IsDownloading()) {
        if (checked)
            checked(rcBusy);
        return;
    }
    const QString own = GetStrFromDB(FDb, QStringLiteral("PARTNER_CODE"), QStringLiteral("OPTIONS"));
    if (own.isEmpty()) {
        if (checked)
            checked(rcNoCode);
        return;
    }
    const QString listingUrl = RegionalListingUrl();
    FLookup = RunInBackground<TListing>(
        this, [listingUrl](const std::function<bool()>& cancelled) { return FetchListing(listingUrl, cancelled); },
        [this, own, checked](const TListing& listing) {
            FLookup.reset();
            QString url;
            // If RegionalArchiveUrl throws, the outcome stays rcNoServer.
            TRegionalCheck check = rcNoServer;
            try {
                check = RegionalArchiveUrl(own, listing.Fetched, listing.Page, url);
            } catch (const std::exception& e) {
                LogFileAdd(QStringLiteral("UpdateRegionalDestinations error: ") + QString::fromUtf8(e.what()));
            }
            if (check == rcNewer)
                StartDownloads({url}, QString());
            if (checked)
                checked(check);
        });
}

// rcNewer and rcBusy yield empty text: the first means a download has started, and the second has
// no notice here.
QString TPartnerEditor::Notice(TRegionalCheck check)
{
    switch (check) {
    case rcNoCode: return QStringLiteral("You haven't enter protecting partner code");
    case rcNoServer: return QStringLiteral("Unable to connect");
    case rcLatest: return QStringLiteral("You already have the latest update");
    case rcNewer:
    case rcBusy: break;
    }
    return {};
}

// Remembers code for OnFinish's name update. Any earlier local copy named by a URL's last segment
// is deleted before downloading; for example, a URL ending in QMA/ABC123.qma maps to
// <folder>/ABC123.qma. The event handlers are set anew on each start.
void TPartnerEditor::StartDownloads(const QStringList& urls, const QString& code)
{
    FDownloadedCode = code;
    const QString folder = ArchiveFolder();
    for (const QString& url : urls) {
        const QString local = folder + QLatin1Char('/') + url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
        if (QFile::exists(local))
            DeleteFile(local);
    }
    TFileDownloader& d = *FFileDownloader;
    d.SetFileUrlsAndDirectories(urls, folder);
    d.OnStart = [this](TFileDownloader*, QList<TDownloadableFile>&) {
        if (OnDownloadStart)
            OnDownloadStart();
    };
    // The percentage is computed in 64 bits before narrowing; for example, 512 of 2048 gives 25. A
    // size of zero or less reports nothing, which avoids a division by zero.
    d.OnProgress = [this](TFileDownloader*, QList<TDownloadableFile>&, qint64 loaded, qint64 size) {
        if (OnDownloadProgress && size > 0)
            OnDownloadProgress(int(100 * loaded / size));
    };
    d.OnFinish = [this](TFileDownloader*, QList<TDownloadableFile>&) { OnFinish(); };
    d.Start();
}

// Only files with a path that ended as fsSuccess or fsAlreadyExists are handled, and came turns
// true for the first such file even if its import fails. ImportArchive counts as false when it is
// not set. An imported .qmb stores FDateStringFromFTP as LAST_LOADED_PATH, the value
// RegionalArchiveUrl compares against next time. A .qma sets TXT for FDownloadedCode whatever the
// import outcome. Database errors are logged and the loop carries on.
void TPartnerEditor::OnFinish()
{
    const QList<TDownloadableFile> files = FFileDownloader->DownloadableFiles();
    bool came = false;
    for (const TDownloadableFile& f : files) {
        if (f.Path.isEmpty() || (f.FinishStatus != fsSuccess && f.FinishStatus != fsAlreadyExists))
            continue;
        came = true;
        const bool imported = ImportArchive ? ImportArchive(f.Path) : false;
        try {
            if (f.Path.endsWith(QLatin1String(".qmb"), Qt::CaseInsensitive)) {
                // Only an imported regional archive counts as loaded.
                if (imported)
                    FDb.Exec(QStringLiteral("UPDATE OPTIONS SET LAST_LOADED_PATH = :D"),
                             {{QStringLiteral("D"), FDateStringFromFTP}});
            } else if (f.Path.endsWith(QLatin1String(".qma"), Qt::CaseInsensitive)) {
                const QString name = GetPartnerNameFromArchive(f.Path);
                FDb.Exec(QStringLiteral("UPDATE PARTNERS SET TXT = :TXT WHERE UPPER(CODE) = UPPER(:CODE)"),
                         {{QStringLiteral("TXT"), name}, {QStringLiteral("CODE"), FDownloadedCode}});
            }
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("TPartnersForm.OnFinish error: ") + QString::fromUtf8(e.what()));
        }
        // The file is deleted even after a failed import or a logged error.
        DeleteFile(f.Path);
    }
    if (OnArchivesDone)
        OnArchivesDone(came);
}

} // namespace qm
