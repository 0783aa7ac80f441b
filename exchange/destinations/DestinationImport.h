#pragma once
#include "core/db/SqliteStatement.h"
#include "exchange/destinations/WorkingList.h"
#include "records/destfile/DestinationFile.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <utility>

namespace qm {
class TSqliteConnection;
class TScriptParser;

// What the import needs of windows: the progress window, message boxes and
// one question. The import/export window gives the program's windows;
// tests answer with their own.
class IDestinationImportUi {
public:
    virtual ~IDestinationImportUi() = default;
    // Shows the progress window (made when none is up) with the label and
    // the bar at percent.
    virtual void SetProgress(const QString& label, int percent) = 0;
    virtual void CloseProgress() = 0;
    // Lets the windows repaint (pending events run).
    virtual void ProcessEvents() = 0;
    virtual void ShowMessage(const QString& text) = 0;
    // An imported destination would move the sign-in of an existing one to
    // another host: true lets it.
    virtual bool ConfirmAddressChange(const QString& question) = 0;
};

// Destination import: single-destination files (".qid", plain or wrapped)
// and destination archives (".qmb", ".qma": zips of such files under the
// archive password; a partner archive, named by a partner code, may also
// bring lock-screen pictures and messages).
//
// Each destination read is merged into the destination of the vault with
// the same row identity (UNICKID), else the one of the same name, or
// inserted as a new one:
//  - merged: the destination keeps its name, user name, password and the
//    other steps; it takes the file's group and position, personal fields,
//    ISDEFAULT and web addresses. An address that would move to another
//    host is changed only when the user agrees (ConfirmAddressChange); a No
//    keeps both local addresses and merges the rest. A destination found
//    by name takes the file's identity. One whose values or identity change
//    is stamped anew (LASTUPDATED, past the export point), so the next sync
//    part carries it; a new group or position alone leaves the stamp.
//  - a destination that holds the file's group and position (other than
//    the one merged) moves to the first free position of the group from 11.
//  - inserted: a new row with a new identity, the script stored as every
//    script is (encrypted, StoredScript.h). One without a place (position 0)
//    in one of the groups is written at the first free position of its
//    group from 11, where the groups' reload would put it. Later entries of
//    the same archive find it and act on that row.
//  - an entry that would leave itself, or the destination holding its
//    place, without a free position in the group (a group has 1000) is not
//    imported; the import's end names such entries (NoPlaceNames).
// A script needs a visible, enabled WEBURL, WEBURLMOBI, PASSWORD or USERNAME
// step; otherwise the entry is refused and nothing changes. Every value
// reaches SQL as a bound parameter. An entry's statements take effect
// together or not at all.
//
// Archives are read from memory, entry by entry, each within a size bound;
// entries with unsafe names (absolute, "..") are refused. An entry beyond a
// limit of the program (its size, its script's) is not imported, and the
// import's end names it with the limit (OverLimit). Pictures are
// stored only when they decode within the picture limits, messages only
// below MaxMessageBytes.
//
// UI thread; the database work goes in short transactions that are always
// committed before the windows get events.
class TDestinationImport {
public:
    static constexpr qint64 MaxPictureBytes = 32LL * 1024 * 1024;
    static constexpr qint64 MaxMessageBytes = 64LL * 1024;

    TDestinationImport(IDestinationImportUi& ui, TSqliteConnection& db);
    ~TDestinationImport();
    TDestinationImport(const TDestinationImport&) = delete;
    TDestinationImport& operator=(const TDestinationImport&) = delete;

    // Imports one archive; true when at least one destination of it was
    // imported. A file that is not an archive for the password is logged
    // ("Unable to import file " and the path) and gives false without a
    // message.
    bool ImportPathFile(const QString& fileName, bool doSilent = false);
    // Imports one single-destination file; true when it was imported and
    // committed.
    bool ImportSinglePathFile(const QString& fileName);
    // The last import stopped on a failure of the vault (a commit that
    // failed, a full disk), and its message was shown: the file is not to
    // be blamed for it.
    bool DatabaseFailed() const { return FDatabaseFailed; }

    // The working list as the last import left it.
    const TDestinationWorkingList& RecordManager() const { return FList; }
    // Of the last archive: script entries, and how many were imported
    // (written into the vault).
    int ScriptEntryCount() const { return FScriptEntries; }
    // The entries written and committed: a batch whose commit failed is not counted.
    int ImportedCount() const { return FCommitted; }
    // The names of the last import's entries that found no place in their
    // group (all 1000 positions held, or a position outside the groups);
    // they were not imported, and the import's end named them to the user
    // (NoPlaceMessage).
    const QStringList& NoPlaceNames() const { return FNoPlace; }
    static QString NoPlaceMessage(const QStringList& names);
    // The last import's entries refused for a limit of the program (a
    // destination file larger than it takes, a script longer, or of more
    // steps, than a script may be): each "<entry or file name>: <the limit>".
    // The import's end named them to the user (OverLimitMessage).
    const QStringList& OverLimit() const { return FOverLimit; }
    static QString OverLimitMessage(const QStringList& refusals);
    // Whether the last import told the user why entries were refused (no
    // free place, a limit, a failure of the vault), so that a caller whose
    // import gave false need not say the file is no destination archive.
    bool RefusalsTold() const { return FDatabaseFailed || !FNoPlace.isEmpty() || !FOverLimit.isEmpty(); }
    // Lock-screen pictures and messages the last archive added.
    int SplashRowsAdded() const { return FSplashRows; }

private:
    enum TEntryResult { erImported, erRefused };

    // room: how many entries the session may add to the vault.
    void BeginSession(int room = 0);
    // Commits the session's last writes and gives the groups their places;
    // false (the error reported) when the commit failed.
    bool EndSession();
    // Commits the open batch (if any), so that windows may run.
    void CommitBatch();
    void EnsureBatch();
    void Pump(bool force);
    // Gives the connection back its own settings after a session.
    void RestoreConnection();

    // One entry of an archive (its bytes; the archive's path and the
    // entry's name for what is told of it).
    bool ImportData(const QByteArray& data, const QString& fileName, const QString& entryName);
    // what: the entry's or the file's name, for what is told of it.
    bool ImportContent(const TDestinationFileContent& content, const QString& what);
    // The stored script of found with the fields of the file (parsed from
    // fileScript); when no value changes, merged is the stored script
    // exactly as it reads.
    bool Merge(TPathRecord* found, TScriptParser& file, const QString& fileScript, QString& merged);
    void ReportDatabaseError(const QString& routine, const QString& message);
    // Notes an entry (what: its name) refused for a limit, named at the end.
    void RefuseOverLimit(const QString& what, const QString& reason);
    // A statement of the session, prepared once and run again with new
    // values: the parameters' names with their values, in the statement's
    // order of parameters.
    using TParam = std::pair<const char*, QVariant>;
    void Run(TSqliteStatement& statement, const QString& sql, std::initializer_list<TParam> params);

    IDestinationImportUi& FUi;
    TSqliteConnection& FDb;
    TDestinationWorkingList FList;
    bool FInSession = false;
    bool FInBatch = false;
    // Whether the working list holds the destinations' places exactly as
    // the database does (whole numbers, nothing undone behind its back).
    bool FListIsVault = false;
    // The connection's own settings while a session changes them: the page
    // cache, the memory-mapped part of the file and the checkpoint threshold.
    bool FConnectionTuned = false;
    qint64 FSavedCacheSize = 0;
    qint64 FSavedMmapSize = 0;
    qint64 FSavedAutoCheckpoint = 0;
    QElapsedTimer FSincePump;
    // The creation and change time of inserted destinations, and the
    // change time of those the files change, are the clock's (NowAsStamp),
    // never below the floor the session began with.
    double FStampFloor = 0;
    QStringList FDatabaseErrors;
    bool FDatabaseFailed = false;
    struct TStatements {
        TSqliteStatement Savepoint, Release, RollbackTo, UnickID, Pos, Group, Script, Stamp, Insert;
    } FSql;
    int FScriptEntries = 0;
    int FImported = 0;
    int FCommitted = 0;
    int FSplashRows = 0;
    QStringList FNoPlace;
    QStringList FOverLimit;
    // Per group, destinations inserted on a position another one holds:
    // the groups give each a free position when the session ends.
    QHash<int, int> FPendingConflicts;
};

} // namespace qm
