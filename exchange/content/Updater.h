#pragma once
#include "exchange/content/BackgroundLookup.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace qm {

class TFileDownloader;
class TPartnerContentUrl;
class TSqliteConnection;

// Brings the partner and seasonal pictures and messages of SPLASHIMAGES in
// line with the content server: lists the folders of the partner codes and
// the season folder, deletes the stored rows that expired or vanished from
// a folder that was listed, and downloads and stores what is not stored yet.
//
// Start returns at once: the network part of a run (the connectivity check,
// the server check and the folder listings) runs on a thread of its own,
// the transfers on the downloader's threads; the database work and the
// handlers run on the UI thread, which never waits for the network. Every
// Start ends with its onFinish exactly once, on the UI thread, whatever
// happens, and the run's outcome is logged; a Start while a run is under
// way ends with that run. Destroying the updater stops a run.
class TUpdater : public QObject {
    Q_OBJECT
public:
    explicit TUpdater(QObject* parent = nullptr);
    ~TUpdater() override;

    void SetPartnerCodes(const QStringList& codes) { FPartnerCodes = codes; }
    void Start(std::function<void()> onFinish = {});
    bool IsRunning() const { return FRunning; }
    // Whether the downloads of a run show the progress window (the partner
    // window's refresh); a refresh behind the start shows nothing. Taken
    // when a run starts.
    void SetShowProgress(bool value) { FShowProgress = value; }
    // How the last run ended, in words (also written to the log).
    QString LastOutcome() const { return FLastOutcome; }

    QString Host() const { return FHost; }
    int FileFinishedCount() const { return FFileFinishedCount; }

    // The folder the run downloads into: <data folder>/QMSystem/FTPcontent.
    static QString DownloadRoot();
    // The largest message file stored, in bytes.
    static constexpr qint64 MaxMessageBytes = 64 * 1024;

    // What the network part of a run found out (made on the lookup thread).
    struct TServerLookup {
        bool Cancelled = false;
        bool Internet = false;   // the connectivity check passed
        bool HostOk = false;     // the partner root answered (plainly or bracketed)
        QString Host;            // the partner root as it answered
        QStringList Urls;        // the listed entries: folder address + name
        QSet<QString> Unlisted;  // codes (lower case, "season") whose listing failed
        QString HostFault;       // why the partner root did not answer (both forms)
        bool HostRefused = false; // its address, or one it sent the request to, was refused
        QStringList ListingFaults; // "<folder>: <why>" for each listing that failed
    };
    // The network part of a run; blocks its caller within the network
    // limits (or until cancel holds).
    static TServerLookup LookUpServer(const QStringList& partnerCodes, const std::function<bool()>& cancel);

private:
    void OnLookupDone(const TServerLookup& lookup);
    void Run(TSqliteConnection& db, const TServerLookup& lookup);
    void GetFilesDB(TSqliteConnection& db);
    void FiltrateFiles(std::vector<std::unique_ptr<TPartnerContentUrl>>& list, bool isDB, TSqliteConnection& db);
    static bool IsInList(const TPartnerContentUrl& url, const std::vector<std::unique_ptr<TPartnerContentUrl>>& list,
                         size_t offset);
    void DownloadAndSave(TSqliteConnection& db);
    void OnFileFinish(int index);
    void OnDownloadFinish();
    void StoreFile(const QString& url, const QString& path);
    void SetLastDate(TSqliteConnection& db, const QString& value);
    void Finish(const QString& outcome);

    QString FHost;
    QStringList FPartnerCodes;
    std::unique_ptr<TFileDownloader> FFileDownloader;
    std::vector<qint64> FIdDB;
    std::vector<std::unique_ptr<TPartnerContentUrl>> FFilesDB;
    std::vector<std::unique_ptr<TPartnerContentUrl>> FFilesFTP;
    QSet<QString> FUnlistedCodes; // codes whose folder listing failed in this run
    int FFileFinishedCount = 0;
    bool FRunning = false;
    bool FShowProgress = true;
    bool FRunShowsProgress = true;
    QString FLastOutcome;
    std::vector<std::function<void()>> FWaiting;
    TLookupCancel FLookup; // the run's lookup while it is under way
};

} // namespace qm
