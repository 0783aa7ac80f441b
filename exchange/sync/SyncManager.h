#pragma once
#include "challenge/library/ImageObject.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace qm {
class TKnownFaces;
class TSqliteConnection;

// The counts of one sync.
struct TSyncStats {
    int group_updated = 0;
    int records_updated = 0;
    int records_adden = 0;
};

// One destination of another copy of the vault, read and checked.
struct TSyncRecordRow {
    QString Name;
    QString Comment;
    QString UnickID;
    QString Script;     // in clear; read when a new row needs its service block
    QString CipherText; // the stored text the script decrypted from (or the script encrypted anew)
    bool IsDefault = false; // ISDEFAULT of the row (the script may say so as well)
    int GroupID = 0;
    int Pos = 0;
    double LastUpdated = 0; // UTC (ChangeStamp.h)
    double ExpiredDate = 0; // rounded; 0 when none
    double DateCreated = 0; // rounded; now when none
    int RowNo = 0;          // its row's number in the other copy (named in reasons)
};

// Merges another copy of the vault into the user database: its groups'
// names, its destinations (also the destination step of a sync part) and
// its face pictures, which go to the faces window's import page instead of
// the vault (those the vault holds already, by row identity or as the same
// picture in either list, are not offered).
//
// The other copy is outside input: everything is read and checked before
// anything is written (a TSyncRefusal names what is wrong), and the writes
// of one sync are one transaction, so a refused or failing sync leaves the
// vault as it was. UI thread only.
class TSyncManager {
public:
    using TClock = std::function<double()>; // now as a day number

    // The data module's user connection and its test connection.
    TSyncManager();
    TSyncManager(TSqliteConnection& user, TSqliteConnection& target, TClock clock = {});
    // Closes the connection to the other copy when it is open.
    ~TSyncManager();
    TSyncManager(const TSyncManager&) = delete;
    TSyncManager& operator=(const TSyncManager&) = delete;

    const TSyncStats& Stats() const { return FStats; }
    // The rows of the other copy that were refused, each with its table,
    // number and reason (also in the log); the rest was merged.
    const QStringList& RefusedRows() const { return FRefusedRows; }
    bool GetTargetConnected() const;
    bool TargetConnected() const { return GetTargetConnected(); }

    // Opens the other copy read-only with the defensive settings and
    // accepts it when its VERSION.VER is 52 or more ("The database is out of
    // date. Please update." below). False for a missing file, a file that
    // does not open and one without a version row. The connection stays open.
    // The stamps of a copy of a version before UserSchema::StampsInUtcSince
    // are read as local times of this computer's time zone.
    bool ConnectTargetDB(const QString& fileName);

    // Groups, destinations and pictures: all read and checked first, then
    // groups and destinations written in one transaction, then the pictures
    // handed to the faces import page. Throws TSyncRefusal, TSqlError or
    // another std::exception; the vault is then unchanged.
    void Sync();
    void SyncGroups();
    // The destinations of the other copy into the user database (in one
    // transaction unless the caller has one open).
    void SyncRecords();
    void SyncImages();

    // The stage and percentage on the shared progress window, when one is up.
    void SetProgress(const QString& text, int progress);
    // Replaces the progress window as the receiver (tests).
    void SetProgressSink(std::function<void(const QString&, int)> sink) { FProgressSink = std::move(sink); }

    // The destination step in two halves, so that a sync part can be read
    // whole before anything of it is written. A destination written goes to
    // the place it comes with as the program's own insert puts it
    // (TGroupsManager::PlaceMerged): no two stay on one place.
    std::vector<TSyncRecordRow> ReadRecords();
    void MergeRecords(const std::vector<TSyncRecordRow>& rows);

    // A copy with more pictures than this is refused.
    static constexpr int MaxSyncedPictures = 5000;
    // The faces of the other copy that were not offered: the vault holds
    // them already (or the copy held them twice).
    int KnownPictures() const { return FKnownPictures; }

private:
    struct TGroupRow {
        int Id = 0;
        QString Name;
        double LastUpdated = 0;
    };
    std::vector<TGroupRow> ReadGroups();
    void MergeGroups(const std::vector<TGroupRow>& rows);
    // The other copy's own faces and look-alikes, less those the vault
    // holds (by row identity or picture, in either list) and second copies.
    void ReadAllPictures(TImageList& own, TImageList& lookAlikes);
    TImageList ReadPictures(int imgType, const QString& stage, int& budget, TKnownFaces& known);
    void HandOverPictures(TImageList own, TImageList lookAlikes);

    TSqliteConnection& FUser;
    TSqliteConnection& FTarget;
    TClock FClock;
    TSyncStats FStats;
    QStringList FRefusedRows;
    int FKnownPictures = 0;
    // Whether the stamps the other copy holds are UTC (a vault of this
    // version) rather than local times (a sync part's columns that every
    // version reads, a vault of an older version): DayNumber.h.
    bool FPlainStampsUtc = false;
    std::function<void(const QString&, int)> FProgressSink;
};

} // namespace qm
