#pragma once
#include "exchange/content/BackgroundLookup.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace qm {

class TFileDownloader;
class TSqliteConnection;

// The partner codes the user receives content for (PARTNERS rows of KIND 0)
// and what adding one brings: the check against the server's list of
// partner archives, the download and import of the partner archive (and of
// the regional archive of the user's own code when the server's is newer),
// and the partner's display name. The partner window drives it.
class TPartnerEditor : public QObject {
    Q_OBJECT
public:
    enum TCodeCheck {
        ccOk,
        ccEmpty,        // "Please, enter partner code"
        ccLength,       // "Incomplete Code. ..."
        ccSymbols,      // a symbol that cannot name a server folder
        ccAlreadyAdded, // "Partner is already added"
        ccNoServer,     // "Unable to connect to server..."
        ccIncorrect,    // "Incorrect Code. ..."
    };

    explicit TPartnerEditor(TSqliteConnection& db, QObject* parent = nullptr);
    ~TPartnerEditor() override;

    // The notice of a check, and whether it is a long one.
    static QString Notice(TCodeCheck check);
    static bool IsLongNotice(TCodeCheck check);

    // The codes of KIND 0 in stored order; with none, the user's own code
    // (stored when it is not empty; the list then holds it, even empty).
    void LoadFromDB();
    const QStringList& Codes() const { return FCodes; }

    // The checks without the server (empty, length, symbols, listed already).
    TCodeCheck CheckCodeFormat(const QString& code) const;
    // The server's list of partner archives ("QMA/") names code + ".qma"
    // (fetched twice before it counts as unreachable). It waits for the
    // network (within its limits): call it off the UI thread, as the window
    // does through WaitInBackground.
    static TCodeCheck CheckCodeOnServer(const QString& code, const std::function<bool()>& cancel = {});
    // Whether a listing holds name as a link target or a link text.
    static bool ListingNames(const QString& page, const QString& name);

    // Stores and lists the code (upper case).
    void AddCode(const QString& code);
    // Deletes the code with all its pictures and messages.
    void DeleteCode(const QString& code);

    // Starts the downloads for code and returns at once: the listing of the
    // regional archives is read in the background first, then the partner
    // archive (and the regional one when the server's is newer) download.
    // When they end, every file is imported (ImportArchive), the regional
    // archive's listing time is stored only after its import succeeded, the
    // partner's name is read from its archive, the local files are removed,
    // and OnArchivesDone is called. Nothing while an earlier run is under
    // way. False when nothing was started.
    bool DownloadAndImportArchives(const QString& code);
    // The regional update alone (the menu's "Update"): reads the listing in
    // the background and calls checked on the UI thread with the outcome;
    // with rcNewer the download of the regional archive of the user's own
    // code has started (OnArchivesDone follows); otherwise the notice says
    // why not.
    enum TRegionalCheck { rcNewer, rcNoCode, rcNoServer, rcLatest, rcBusy };
    void DownloadRegionalArchive(std::function<void(TRegionalCheck)> checked);
    static QString Notice(TRegionalCheck check);
    // Stops a running download; its events are dropped.
    void StopDownloads();
    bool IsDownloading() const;

    // The folder the archives are downloaded into (<data>/QMPath).
    static QString ArchiveFolder();

    // Imports one archive; true when it imported something.
    std::function<bool(const QString& path)> ImportArchive;
    // The downloads' progress (percent) and their start; for the window.
    std::function<void()> OnDownloadStart;
    std::function<void(int percent)> OnDownloadProgress;
    // After the imports; filesImported tells whether any file came.
    std::function<void(bool filesCame)> OnArchivesDone;

private:
    // The regional archive's address from the listing of "QMB/" (fetched
    // off the UI thread; empty when it could not be).
    TRegionalCheck RegionalArchiveUrl(const QString& ownCode, bool fetched, const QString& listing, QString& url);
    static QString RegionalListingUrl();
    void StartDownloads(const QStringList& urls, const QString& code);
    void OnFinish();

    TSqliteConnection& FDb;
    QStringList FCodes;
    std::unique_ptr<TFileDownloader> FFileDownloader;
    QString FDownloadedCode;
    QString FDateStringFromFTP;
    TLookupCancel FLookup; // the listing read before a download, while under way
};

} // namespace qm
