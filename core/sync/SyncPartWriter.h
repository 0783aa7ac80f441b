#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qm {
class TSqliteConnection;

// What one write of a sync part did.
struct TSyncPartReport {
    QString FileName; // the part written; empty when no row had changed
    int Records = 0;  // destinations
    int Faces = 0;    // own face pictures (USERIMAGE IMGTYPE 0)
    int Cards = 0;
    int Covers = 0;   // the user's own cover pictures (SPLASHIMAGES TYPE_USER 1)
    int Options = 0;  // personal-information rows
    // Row identities of pictures that could not be decoded; they went into
    // the part with their bytes as stored instead of as PNG.
    QStringList UndecodedPictures;
    bool Written() const { return !FileName.isEmpty(); }
};

// Writes the rows of a user database that changed after its export point
// (OPTIONS.LASTEXPORT) into a sync part "yymmddhhnnss.s3db" in the given
// folder, then moves the export point to the moment the rows were selected
// (or past the latest stamp among them, should that lie later: the clock
// went back, and the export point never does; see ChangeStamp.h). Stamps
// are UTC; each goes into the part in UTC and as the local time older
// versions read (SyncPartSchema.h). The part is named after that moment's
// local wall-clock time.
//
// The part is built in memory, written whole into a temporary file beside
// it (UnfinishedPath: no merge takes it), synced to the disk once, renamed
// onto the part's name in one step and the folder synced: a part under its
// own name is always whole, and a folder that cannot be synced fails the
// write (the part may then stand under its name, but the export point does
// not move). Either every selected row is
// in it and the export point moves, or the part is left as it was (a failed
// write removes its temporary) and the export point stays, so the next
// write takes the same rows again. A temporary that a kill left behind is
// removed by the next write (and at the start, RemoveUnfinishedPart). A
// second write within the same second adds to the same file (the new file
// is built from its bytes and renamed over it); a destination written twice
// there keeps its latest state.
//
// The changed rows are looked at holding the vault's write lock, and the
// export point the part moves to is reserved before the lock goes
// (ChangeStamp::Reserve; inside a caller's transaction, which holds the
// lock until it ends, nothing is reserved): a change another connection
// commits later was stamped after the reservation (TStampedWrite), lies
// beyond that export point and goes into the next part. No committed change
// falls behind it. The reservation goes when the write ends, whether it
// moved the export point or failed.
//
// The export point itself is written without waiting for the disk (when no
// transaction of the caller's is open): should it be lost in a crash, the
// next part only carries the same rows again.
class TSyncPartWriter {
public:
    using TClock = std::function<double()>; // the current moment as a stamp (NowAsStamp)

    // clock: empty means the system clock.
    TSyncPartWriter(TSqliteConnection& userDb, const QString& folder, TClock clock = {});

    // Throws TSqlError (or another std::exception) when the part cannot be
    // written or the export point cannot be moved.
    TSyncPartReport Write();

    // The part's file name for a moment (a stamp): its local time as
    // "yymmddhhnnss.s3db".
    static QString FileNameFor(double moment);

    // The statements that select the changed rows of each table, and the
    // one that asks whether the tables beside the destinations have any,
    // with the export point as their one parameter.
    static QStringList ChangeSelections();

    // The export point a merge at `now` moves the vault to, in the same
    // transaction as the part of local changes it writes first: now, or
    // later: past the latest stamp the merge takes in (latestTakenIn: a
    // device whose clock runs ahead), or where the clock went back (one
    // step after the export point, or past the latest stamp of a row
    // changed since). The export point never goes back nor stands still,
    // and every change saved after the merge is stamped after every stamp
    // it took in (ChangeStamp.h). Throws TSqlError.
    static double MergeExportPoint(TSqliteConnection& userDb, double now,
                                   std::optional<double> latestTakenIn = std::nullopt);

    // The temporary file a part of the folder is built in (one writer at a
    // time: the UI thread), and its removal when a kill left it behind;
    // true when there was one.
    static QString UnfinishedPath(const QString& folder);
    static bool RemoveUnfinishedPart(const QString& folder);

    // For tests: called at each point of a write ("selected": the rows
    // are read and the lock is let go; "built": the temporary holds every
    // row; "synced": it is on the disk; "placed": it carries the part's
    // name), so that a test can stop the process, or save, there.
    using TPointHook = std::function<void(const char* point)>;
    static void SetPointHook(TPointHook hook);

private:
    TSqliteConnection& FUserDb;
    QString FFolder;
    TClock FClock;
};

// Run by the windows right after they have saved a destination, a card,
// the personal information, own faces, album pictures or cover pictures:
// writes a sync part of the data module's user database into the data
// folder's QMSyncParts. A failure is logged and shown; returns false then.
bool CreateSyncDB();

} // namespace qm
