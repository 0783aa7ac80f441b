#pragma once
#include "exchange/sync/SyncManager.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace qm {
class TSqliteConnection;

// Rows of a sync part on their way into the vault (texts as the part holds
// them: card fields stay encrypted). Pictures travel as checked PNG bytes.
struct TPartFace {
    QByteArray Png;
    double DateCreated = 0; // UTC (ChangeStamp.h)
    QString ImageTag;
    QString AName;
    QString UnickID;
};

struct TCardClass {
    int pos = 0;
    QString Issued, CardName, ProcBy, Brand, Name, No, CVV, ExpDate, Note;
    double LastUpdated = 0; // UTC (ChangeStamp.h)
    QString UnickID;
};

struct TSplashImageClass {
    QByteArray Png;
    int type_user = 0;
    QString code, namedate, msg;
    double LastUpdated = 0; // UTC (ChangeStamp.h)
    QString UnickID;
};

struct TOptionObject {
    // FIRSTNAME, MINAME, LASTNAME, FULLNAME, CITY, STREET, STATE, MOBILE,
    // WORK, HOME, SSN, ZIP, DRIVERS, GENDER, EMAIL1 .. EMAIL6, in the order
    // of TSyncPartMerge::OptionTextColumns.
    QStringList Texts;
    double LastUpdated = 0; // UTC (ChangeStamp.h)
    double DOB = 0;
};

// What one part brought.
struct TSyncPartResult {
    TSyncStats Stats;        // destinations added and updated
    int FacesAdded = 0;
    int FacesInPart = 0;     // own faces the part held (added or already known)
    int CardsWritten = 0;
    int CoversWritten = 0;
    int OptionsWritten = 0;
    QString OutgoingPart;    // the part of local changes written first; empty when none had changed
    QStringList RefusedRows; // rows refused by their values (table, number, reason); the rest was merged
};

// Merges one sync part into the user database, table by table: destinations
// (newer ones replace, unknown ones are added; an identity the part holds
// twice is stored once), own faces (added when neither their row identity
// nor their picture is in the vault, in either list), cards and the user's
// lock-screen pictures (the part's row replaces the local ones of its
// identity unless one of them is strictly newer, so an identity stays one
// row), and the personal information (unless the local row is strictly
// newer); then the export point LASTEXPORT moves to now, or past every
// stamp the part brought, or later where the clock went back (it never
// goes back, TSyncPartWriter::MergeExportPoint): a change saved after the
// merge is stamped after every stamp it took in. Stamps are compared in
// UTC: a part's UTC copy where it has one (taken exactly, so both devices
// hold the same stamp), else its local time read in this computer's time
// zone (a part of an older version, SyncPartSchema.h). A row without a
// stamp, or with one that no change can have (ChangeStamp::Earliest,
// ChangeStamp::Horizon), is left out: it could not be ordered against the
// changes here, or would drag every later save's stamp past the dates the
// other devices take. A destination that comes to a place of its group is
// put there as the program's own insert puts it (TSyncManager::MergeRecords).
//
// The part is read whole and checked first (rows whose values the vault
// cannot take are left out and listed in RefusedRows). Then, in one transaction of the
// user database: the local changes not yet exported go into an outgoing
// part (they would otherwise never reach the other devices once the export
// point moved), the part's rows are written, and LASTEXPORT moves. A part
// that is refused, or a write that fails, leaves the vault as it was.
class TSyncPartMerge {
public:
    using TClock = std::function<double()>;

    // part: the sync part, open (read-only). outgoingFolder: where the
    // outgoing part goes (the data folder's QMSyncParts).
    TSyncPartMerge(TSqliteConnection& user, TSqliteConnection& part, const QString& outgoingFolder, TClock clock = {});

    // The part's file: the merge keeps its note beside it
    // (SyncMergeJournal.h) from before its transaction until the caller
    // has deleted the part and calls SyncMergeJournal::Remove. Empty: no note.
    void SetPartFile(const QString& path) { FPartFile = path; }

    // Throws TSyncRefusal for a part that is not accepted, TSqlError (or
    // another std::exception) for a write that failed.
    TSyncPartResult Run();

    static const QStringList& OptionTextColumns();

private:
    // (now: the merge's moment, which bounds the stamps it takes in)
    std::vector<TPartFace> ReadFaces(double now);
    std::vector<TCardClass> ReadCards(double now);
    std::vector<TSplashImageClass> ReadCovers(double now);
    std::vector<TOptionObject> ReadOptions(double now);
    int MergeFaces(const std::vector<TPartFace>& faces);
    int MergeCards(const std::vector<TCardClass>& cards);
    int MergeCovers(const std::vector<TSplashImageClass>& covers);
    int MergeOptions(const std::vector<TOptionObject>& options);

    TSqliteConnection& FUser;
    TSqliteConnection& FPart;
    QString FOutgoingFolder;
    TClock FClock;
    QStringList FRefusedRows;
    QString FPartFile;
};

} // namespace qm
