/*
 * Refreshes the stored partner content from the content server in two stages. Start queues a
 * callback and, unless a run is under way, does the server lookup in the background: an internet
 * check, the partner root tried plainly and then in IPv6 form, and a listing of each usable
 * partner folder and of the seasons folder. When the lookup returns, Run compares that listing
 * with the SPLASHIMAGES rows, deletes stored rows that are gone, expired or duplicated, and
 * downloads only the new files. Each finished file is stored as a picture or a message row; then
 * the download folder is removed, the date set and each queued callback called.
 */
#include "exchange/content/Updater.h"
#include "core/AppPaths.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/DatabaseHelpers.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/SqliteStatement.h"
#include "core/files/FileRoutines.h"
#include "core/images/ImageDecode.h"
#include "core/ui/ProgressForm.h"
#include "exchange/content/ContentServer.h"
#include "exchange/content/ContentSettings.h"
#include "exchange/content/FileDownloader.h"
#include "exchange/content/HttpClient.h"
#include "exchange/content/PartnerContentReaders.h"
#include "exchange/content/PartnerContentUrl.h"
#include "exchange/files/TextFromFile.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

namespace qm {
namespace {

// Only listed files with these extensions are taken from a folder's page.
const QStringList ContentExtensions = {QStringLiteral("txt"), QStringLiteral("png"), QStringLiteral("bmp"),
                                       QStringLiteral("jpg"), QStringLiteral("jpeg")};

// A partner code may name server folders only when it is six symbols that
// are safe in a path.
bool IsFolderCode(const QString& code) { return code.size() == 6 && IsSafeContentName(code); }

} // namespace

TUpdater::TUpdater(QObject* parent) : QObject(parent), FFileDownloader(std::make_unique<TFileDownloader>()) {}

TUpdater::~TUpdater()
{
    // A lookup still under way ends at its next look at the switch (libcurl
    // asks at least once a second); its result is not delivered.
    CancelLookup(FLookup);
}

// Downloads go under this folder, one subfolder per code; the folder is deleted after each
// download run.
QString TUpdater::DownloadRoot() { return AppPaths::DataSubFolder(QStringLiteral("QMSystem")) + QStringLiteral("/FTPcontent"); }

void TUpdater::Start(std::function<void()> onFinish)
{
    // A callback is queued even while a run is under way, and is called when that run finishes.
    if (onFinish)
        FWaiting.push_back(std::move(onFinish));
    if (FRunning)
        return; // this call ends with the run under way
    FRunning = true;
    // The progress choice is fixed for the whole run, so a change to FShowProgress midway does not
    // affect it.
    FRunShowsProgress = FShowProgress;
    FFileFinishedCount = 0;
    LogFileAdd(QStringLiteral("TUpdater.Start: looking up the content server in the background"));
    // The codes are copied so the worker reads no member of this object.
    const QStringList codes = FPartnerCodes;
    FLookup = RunInBackground<TServerLookup>(
        this, [codes](const std::function<bool()>& cancelled) { return LookUpServer(codes, cancelled); },
        [this](const TServerLookup& lookup) { OnLookupDone(lookup); });
}

TUpdater::TServerLookup TUpdater::LookUpServer(const QStringList& partnerCodes, const std::function<bool()>& cancel)
{
    TServerLookup r;
    // Each return sets Cancelled from the switch, so a stop can be told apart from a failure.
    if (!CheckInternetConnection(cancel)) {
        r.Cancelled = cancel && cancel();
        return r;
    }
    r.Internet = true;
    // The partner root, plainly and then in its bracketed form.
    r.Host = ContentSettings::Root() + QStringLiteral("QMPartners/");
    // The refusal and the fault text of the plain try are kept; a failure of the bracketed try is
    // appended after "; ".
    if (QString plain; !IsURLAvailable(r.Host, cancel, &plain)) {
        r.HostRefused = IsRefusal(plain);
        r.HostFault = r.Host + QStringLiteral(": ") + plain;
        r.Host = ConvertHostFromIPv4ToIpv6(r.Host);
        QString bracketed;
        // A stop between the two tries ends the lookup without the second request.
        if ((cancel && cancel()) || !IsURLAvailable(r.Host, cancel, &bracketed)) {
            if (!bracketed.isEmpty())
                r.HostFault += QStringLiteral("; ") + r.Host + QStringLiteral(": ") + bracketed;
            r.Cancelled = cancel && cancel();
            return r;
        }
    }
    r.HostOk = true;
    QStringList folders;
    QStringList codes;
    for (const QString& code : partnerCodes) {
        if (!IsFolderCode(code))
            continue;
        // For example, the code "ABC123" is listed from Host + "ABC/123/".
        folders << r.Host + code.left(3) + QLatin1Char('/') + code.mid(3, 3) + QLatin1Char('/');
        // folders and codes stay parallel; each code is recorded in lower case, and the seasons
        // folder as "season".
        codes << code.toLower();
    }
    folders << r.Host + QStringLiteral("seasons/");
    codes << QStringLiteral("season");
    for (int i = 0; i < folders.size(); ++i) {
        QString page;
        QString fault;
        // A folder whose page cannot be read is marked unlisted, so its stored rows are kept, and
        // the loop goes on to the next folder.
        if (!getURLContent(folders[i], page, cancel, &fault)) {
            r.Unlisted.insert(codes[i]);
            r.ListingFaults << folders[i] + QStringLiteral(": ") + fault;
            continue;
        }
        for (const QString& name : ListOfFilesFromPage(page, ContentExtensions))
            r.Urls << folders[i] + name;
    }
    r.Cancelled = cancel && cancel();
    return r;
}

void TUpdater::OnLookupDone(const TServerLookup& lookup)
{
    FLookup.reset();
    try {
        Run(TMainDM::RequireUserDB(), lookup);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TUpdater.Start error: ") + QString::fromUtf8(e.what()));
        // Finish still runs, clearing FRunning and calling the waiting callbacks.
        Finish(QStringLiteral("a database error ended the refresh"));
    }
}

void TUpdater::Run(TSqliteConnection& db, const TServerLookup& lookup)
{
    // A stop or a missing connection finishes before the date is cleared, so the last date stays
    // as it was.
    if (lookup.Cancelled)
        return Finish(QStringLiteral("stopped"));
    if (!lookup.Internet) {
        LogFileAdd(QStringLiteral("TUpdater.Start: no internet connection"));
        return Finish(QStringLiteral("gave up: no internet connection (nothing changed)"));
    }
    // A run that does not complete leaves the refresh due for the next start.
    SetLastDate(db, QString());
    if (!lookup.HostOk) {
        // An address refused (or a redirect from it) was never asked: the
        // log says why, not that the server keeps silent.
        if (lookup.HostRefused) {
            LogFileAdd(QStringLiteral("TUpdater.CheckHost: the address of the content server, or one it sent the "
                                      "request to, was refused: ")
                       + lookup.HostFault);
            return Finish(QStringLiteral("gave up: the address of the content server was refused (tried again at the "
                                         "next start)"));
        }
        LogFileAdd(QStringLiteral("TUpdater.CheckHost: the content server does not answer: ") + lookup.HostFault);
        return Finish(QStringLiteral("gave up: the content server does not answer (tried again at the next start)"));
    }
    for (const QString& fault : lookup.ListingFaults)
        LogFileAdd(QStringLiteral("TUpdater.GetFilesFTP: a listing was not read, its stored content stays: ") + fault);
    FHost = lookup.Host;
    int skipped = 0;
    // Counted only so that one log line covers all skipped codes.
    for (const QString& code : FPartnerCodes)
        if (!IsFolderCode(code))
            ++skipped;
    if (skipped)
        LogFileAdd(QStringLiteral("TUpdater.GetFilesFTP: skipped a partner code that cannot name a folder"));
    FUnlistedCodes = lookup.Unlisted;
    FFilesFTP.clear();
    for (const QString& url : lookup.Urls)
        FFilesFTP.push_back(std::make_unique<TPartnerContentUrl>(url));
    // The order matters: stored rows are filtered against the full server list, then the server
    // list against the rows that remain. Run the other way, each file already stored would first
    // leave the server list, and its row would then be deleted as gone from the server.
    GetFilesDB(db);
    FiltrateFiles(FFilesDB, true, db);
    FiltrateFiles(FFilesFTP, false, db);
    DownloadAndSave(db);
}

void TUpdater::GetFilesDB(TSqliteConnection& db)
{
    FFilesDB.clear();
    FIdDB.clear();
    // ORDER BY ID keeps FFilesDB and FIdDB indexing the same rows, in ID order.
    auto st = db.Prepare(QStringLiteral("SELECT ID, NAMEDATE, CODE FROM SPLASHIMAGES WHERE TYPE_USER = 0 ORDER BY ID"));
    while (st.Next()) {
        FFilesDB.push_back(std::make_unique<TPartnerContentUrl>(st.Text(2), st.Text(1), ContentSettings::Root()));
        FIdDB.push_back(st.Int(0));
    }
}

bool TUpdater::IsInList(const TPartnerContentUrl& url, const std::vector<std::unique_ptr<TPartnerContentUrl>>& list,
                        size_t offset)
{
    for (size_t i = offset; i < list.size(); ++i)
        if (list[i]->Code() == url.Code() && list[i]->Name() == url.Name())
            return true;
    return false;
}

void TUpdater::FiltrateFiles(std::vector<std::unique_ptr<TPartnerContentUrl>>& list, bool isDB, TSqliteConnection& db)
{
    // i advances only when an item is kept, since erase moves the next item into its place.
    size_t i = 0;
    while (i < list.size()) {
        const TPartnerContentUrl& url = *list[i];
        bool keep = url.IsValidName() && !url.IsExpired();
        if (keep && !isDB)
            keep = !IsInList(url, FFilesDB, 0);
        if (keep && isDB) {
            // A folder whose listing failed keeps what was stored from it.
            keep = url.IsPermanent() || IsInList(url, FFilesFTP, 0) || FUnlistedCodes.contains(url.Code());
        }
        // Of two equal items the earlier is dropped and the last kept; for stored rows, IDs 4 and
        // 9 with the same code and name leave only 9.
        if (keep)
            keep = !IsInList(url, list, i + 1);
        if (keep) {
            ++i;
            continue;
        }
        if (isDB) {
            db.Exec(QStringLiteral("DELETE FROM SPLASHIMAGES WHERE ID = :ID"), {{QStringLiteral("ID"), FIdDB[i]}});
            // FIdDB loses the same index, so it stays parallel to the list.
            FIdDB.erase(FIdDB.begin() + qsizetype(i));
        }
        list.erase(list.begin() + qsizetype(i));
    }
}

void TUpdater::DownloadAndSave(TSqliteConnection& db)
{
    if (FFilesFTP.empty()) {
        // Nothing new still completes the run, so the date is set.
        SetLastDate(db, QDate::currentDate().toString(QStringLiteral("yy.MM.dd")));
        return Finish(QStringLiteral("done: nothing new on the server"));
    }
    QStringList urls, dirs;
    for (const auto& url : FFilesFTP) {
        urls << url->Url();
        dirs << DownloadRoot() + QLatin1Char('/') + url->Code();
    }
    TFileDownloader& d = *FFileDownloader;
    d.SetFileUrlsAndDirectories(urls, dirs);
    // The handlers are set again at each run; the progress window appears only when
    // FRunShowsProgress is set.
    d.OnStart = [this](TFileDownloader*, QList<TDownloadableFile>&) {
        if (!FRunShowsProgress)
            return;
        if (!ProgressForm)
            ProgressForm = new TProgressForm;
        ProgressForm->ProgressLabel()->setText(QStringLiteral("Updating..."));
        ProgressForm->show();
        ProgressForm->raise();
    };
    d.OnProgress = [this](TFileDownloader*, QList<TDownloadableFile>&, qint64 loaded, qint64 size) {
        if (FRunShowsProgress && ProgressForm && size > 0)
            ProgressForm->ProgressBar()->setValue(int(100 * loaded / size));
    };
    d.OnFileFinish = [this](TFileDownloader*, QList<TDownloadableFile>&, int index) { OnFileFinish(index); };
    d.OnFinish = [this](TFileDownloader*, QList<TDownloadableFile>&) { OnDownloadFinish(); };
    d.Start();
}

void TUpdater::OnFileFinish(int index)
{
    // Counts every finished file, failed or not, so after the third one the label reads
    // "Downloading 3 of 10".
    ++FFileFinishedCount;
    QList<TDownloadableFile>& files = FFileDownloader->DownloadableFiles();
    if (FRunShowsProgress && ProgressForm)
        ProgressForm->ProgressLabel()->setText(
            QStringLiteral("Downloading %1 of %2").arg(FFileFinishedCount).arg(files.size()));
    if (index < 0 || index >= files.size())
        return;
    const TDownloadableFile& f = files[index];
    if (!f.Fault.isEmpty() && f.FinishStatus != fsSuccess && f.FinishStatus != fsAlreadyExists)
        LogFileAdd(QStringLiteral("TUpdater.OnFileFinish: %1 did not come: %2").arg(f.Url, f.Fault));
    // A file is stored only when it has a path and either came now or was already there.
    if (f.Path.isEmpty() || (f.FinishStatus != fsSuccess && f.FinishStatus != fsAlreadyExists))
        return;
    try {
        StoreFile(f.Url, f.Path);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TUpdater.OnFileFinish: not stored: ") + QString::fromUtf8(e.what()));
    }
}

void TUpdater::StoreFile(const QString& url, const QString& path)
{
    // The URL is parsed again; a name that is not valid, or that has no code, is not stored.
    const TPartnerContentUrl content(url);
    if (!content.IsValidName() || content.Code().isEmpty())
        return;
    if (content.IsImage()) {
        QFile file(path);
        // A file that cannot be opened, or that is over the size limit, is skipped with no log
        // line.
        if (!file.open(QIODevice::ReadOnly) || file.size() > ContentSettings::MaxDownloadBytes())
            return;
        const QByteArray bytes = file.readAll();
        // The bytes are decoded only to test them; the original bytes are what gets stored.
        const ImageDecode::TResult picture = ImageDecode::Decode(bytes);
        if (!picture.Ok()) {
            LogFileAdd(QStringLiteral("TUpdater: not a picture: ") + content.Name() + QStringLiteral(" (") +
                       picture.Refusal + QLatin1Char(')'));
            return;
        }
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        AddRecordToSplashImageTableDB(&buffer, QString(), content.Code(), content.Name(), 0);
    } else if (content.IsMessage()) {
        // Messages over MaxMessageBytes are logged and skipped; files that are neither pictures
        // nor messages are not stored.
        if (QFileInfo(path).size() > MaxMessageBytes) {
            LogFileAdd(QStringLiteral("TUpdater: message too long: ") + content.Name());
            return;
        }
        AddRecordToSplashImageTableDB(nullptr, TextFromFile(path), content.Code(), content.Name(), 0);
    }
}

void TUpdater::OnDownloadFinish()
{
    if (FRunShowsProgress && ProgressForm) {
        ProgressForm->close();
        delete ProgressForm;
    }
    int came = 0;
    const QList<TDownloadableFile>& files = FFileDownloader->DownloadableFiles();
    for (const TDownloadableFile& f : files)
        if (f.FinishStatus == fsSuccess || f.FinishStatus == fsAlreadyExists)
            ++came;
    // The download folder is removed whether or not files came.
    DeleteDir(DownloadRoot());
    try {
        // The date is written as two-digit year, month and day joined by dots; an error here is
        // logged, and the run still finishes.
        SetLastDate(TMainDM::RequireUserDB(), QDate::currentDate().toString(QStringLiteral("yy.MM.dd")));
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TUpdater.OnDownloadFinish error: ") + QString::fromUtf8(e.what()));
    }
    Finish(QStringLiteral("done: %1 of %2 files downloaded").arg(came).arg(files.size()));
}

void TUpdater::SetLastDate(TSqliteConnection& db, const QString& value)
{
    db.Exec(QStringLiteral("UPDATE OPTIONS SET LAST_DATE_SPLASHIMAGES_DOWNLOAD = :D"), {{QStringLiteral("D"), value}});
}

void TUpdater::Finish(const QString& outcome)
{
    FLastOutcome = outcome;
    LogFileAdd(QStringLiteral("TUpdater.Finish: the partner content refresh ") + outcome);
    FRunning = false;
    std::vector<std::function<void()>> waiting;
    // FRunning is already false and the queue is swapped out before the calls, so a callback that
    // calls Start begins a new run with a fresh queue.
    waiting.swap(FWaiting);
    for (auto& f : waiting)
        f();
}

} // namespace qm
