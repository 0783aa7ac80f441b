#pragma once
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
// Runs on the UI thread; only the transfers run on the downloader's threads.
// Every Start ends with its onFinish exactly once, whatever happens; a Start
// while a run is still downloading waits for that run's end.
class TUpdater : public QObject {
    Q_OBJECT
public:
    explicit TUpdater(QObject* parent = nullptr);
    ~TUpdater() override;

    void SetPartnerCodes(const QStringList& codes) { FPartnerCodes = codes; }
    void Start(std::function<void()> onFinish = {});
    bool IsRunning() const { return FRunning; }

    QString Host() const { return FHost; }
    int FileFinishedCount() const { return FFileFinishedCount; }

    // The folder the run downloads into: <data folder>/QMSystem/FTPcontent.
    static QString DownloadRoot();
    // The largest message file stored, in bytes.
    static constexpr qint64 MaxMessageBytes = 64 * 1024;

private:
    void Run(TSqliteConnection& db);
    bool CheckHost();
    void GetFilesFTP();
    void GetFilesDB(TSqliteConnection& db);
    void FiltrateFiles(std::vector<std::unique_ptr<TPartnerContentUrl>>& list, bool isDB, TSqliteConnection& db);
    static bool IsInList(const TPartnerContentUrl& url, const std::vector<std::unique_ptr<TPartnerContentUrl>>& list,
                         size_t offset);
    void DownloadAndSave(TSqliteConnection& db);
    void OnFileFinish(int index);
    void OnDownloadFinish();
    void StoreFile(const QString& url, const QString& path);
    void SetLastDate(TSqliteConnection& db, const QString& value);
    void Finish();

    QString FHost;
    QStringList FPartnerCodes;
    std::unique_ptr<TFileDownloader> FFileDownloader;
    std::vector<qint64> FIdDB;
    std::vector<std::unique_ptr<TPartnerContentUrl>> FFilesDB;
    std::vector<std::unique_ptr<TPartnerContentUrl>> FFilesFTP;
    QSet<QString> FUnlistedCodes; // codes whose folder listing failed in this run
    int FFileFinishedCount = 0;
    bool FRunning = false;
    std::vector<std::function<void()>> FWaiting;
};

} // namespace qm
