#include "exchange/destinations/DestinationImport.h"

#include "core/AppSettings.h"
#include "core/DayNumber.h"
#include "core/Identity.h"
#include "core/LogFile.h"
#include "core/db/DatabaseHelpers.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/images/ImageDecode.h"
#include "core/model/GroupsManager.h"
#include "core/model/Model.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptError.h"
#include "core/script/ScriptParser.h"
#include "core/sync/ChangeStamp.h"
#include "core/text/TextHelpers.h"
#include "core/zip/Zip.h"
#include "exchange/content/PartnerCode.h"
#include "exchange/content/PartnerContentUrl.h"
#include "exchange/files/TextFromFile.h"
#include "records/destfile/BoundedBuffer.h"

#include <QBuffer>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

namespace qm {
namespace {

constexpr int kPumpIntervalMs = 100;
// SQLite's page cache during a session, in KiB: the session reads every
// destination, then the rows it merges and the end of the table again, and
// SQLite's default cache (2 MiB) holds only a tenth of a vault of 10,000
// destinations. The connection's own size is restored when the session ends.
constexpr int kSessionCacheKiB = 64 * 1024;
// The first read of a session goes through every page of RECORDS (the
// places lie behind the scripts in each row); mapped into memory, SQLite
// reads them in place instead of copying each page with its own system
// call. Writes still go through the write-ahead log.
constexpr qint64 kSessionMmapBytes = 256LL * 1024 * 1024;
// The write-ahead log's size, in pages, from which a commit of the session
// copies it back into the vault: large enough that the session's commits
// do not copy the same pages again and again (SQLite's default is 1000
// pages, less than 2,500 new destinations take). The next commit after the
// session, at the connection's own threshold, copies it once.
constexpr int kSessionAutoCheckpointPages = 16 * 1024;
constexpr int kGroupCount = 10;
// An archive up to this size is read into memory whole when it is opened:
// the import reads nearly every entry, and from the file each small entry
// cost a seek and a read of its own.
constexpr qint64 kInMemoryArchiveBytes = 64LL * 1024 * 1024;

const QString kWebUrl = QStringLiteral("WEBURL");
const QString kWebUrlMobi = QStringLiteral("WEBURLMOBI");

// The fields a merge takes from the file's service block.
const QStringList& MergedServiceKeys()
{
    static const QStringList keys{ServiceKeys::paramEmail,     ServiceKeys::paramFirstName, ServiceKeys::paramMiName,
                                  ServiceKeys::paramLastName,  ServiceKeys::paramAddress,   ServiceKeys::paramCity,
                                  ServiceKeys::paramState,     ServiceKeys::paramZip,       ServiceKeys::paramPOBox,
                                  ServiceKeys::paramPOBoxCity, ServiceKeys::paramPOBoxState, ServiceKeys::paramPOBoxZip,
                                  ServiceKeys::paramTel,       ServiceKeys::IsDefault};
    return keys;
}

bool HasSignInStep(const TScriptParser& parser)
{
    for (const char* name : {"WEBURL", "WEBURLMOBI", "PASSWORD", "USERNAME"})
        if (parser.GetFirstOperationByName(QString::fromLatin1(name), true))
            return true;
    return false;
}

// A whole number, or std::invalid_argument.
int NumberOf(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw std::invalid_argument("'" + text.toStdString() + "' is not a valid integer value");
    return value;
}

// An entry that would land outside its folder if it were unpacked: an
// absolute name, one with a drive, or one with a ".." part ('\\' counts as
// '/').
bool IsUnsafeEntryName(const QString& name)
{
    const auto separator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    if ((!name.isEmpty() && separator(name.front())) || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return true;
    qsizetype partStart = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !separator(name.at(i)))
            continue;
        if (i - partStart == 2 && name.at(partStart) == QLatin1Char('.') && name.at(partStart + 1) == QLatin1Char('.'))
            return true;
        partStart = i + 1;
    }
    return false;
}

// The size an archive's entry (an index of its FileList) declares; -1 when
// the archive gives none.
qint64 EntrySize(TZip& zip, int index)
{
    qint64 size = -1;
    qint64 packed = 0;
    return zip.EntrySizes(index, size, packed) ? size : -1;
}

TOperation* FirstByName(const TScriptParser& parser, const QString& name)
{
    if (TOperation* op = parser.GetFirstOperationByName(name, true))
        return op;
    return parser.GetFirstOperationByName(name, false);
}

} // namespace

TDestinationImport::TDestinationImport(IDestinationImportUi& ui, TSqliteConnection& db) : FUi(ui), FDb(db) {}

TDestinationImport::~TDestinationImport()
{
    try {
        if (FInBatch)
            FDb.Commit();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TDestinationImport: ") + QString::fromUtf8(e.what()));
    }
    RestoreConnection();
}

void TDestinationImport::BeginSession(int room)
{
    CommitBatch();
    FDatabaseErrors.clear();
    FDatabaseFailed = false;
    if (!FConnectionTuned) {
        FSavedCacheSize = FDb.QueryValue(QStringLiteral("PRAGMA cache_size")).toLongLong();
        FSavedMmapSize = FDb.QueryValue(QStringLiteral("PRAGMA mmap_size")).toLongLong();
        FSavedAutoCheckpoint = FDb.QueryValue(QStringLiteral("PRAGMA wal_autocheckpoint")).toLongLong();
        FConnectionTuned = true;
        FDb.Exec(QStringLiteral("PRAGMA cache_size = %1").arg(-kSessionCacheKiB));
        if (FSavedMmapSize < kSessionMmapBytes)
            FDb.Exec(QStringLiteral("PRAGMA mmap_size = %1").arg(kSessionMmapBytes));
        // A connection that checkpoints by itself only (0 or less) stays so.
        if (FSavedAutoCheckpoint > 0 && FSavedAutoCheckpoint < kSessionAutoCheckpointPages)
            FDb.Exec(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(kSessionAutoCheckpointPages));
    }
    // One read of the destinations serves the working list and the groups'
    // positions. The groups put destinations without a valid place on free
    // positions; when they moved any, the list is read again so that it
    // sees them where they are now. A vault with positions stored as
    // anything but whole numbers is read by the groups themselves first.
    // Destinations added are stamped after the export point, whatever the
    // local time did, or they would not be sent (ChangeStamp.h).
    FStampFloor = ChangeStamp::FloorAt(FDb, NowAsStamp());
    Model::GroupManager().LoadFromDB(FDb);
    FListIsVault = FList.Load(FDb, room);
    if (FListIsVault) {
        const auto moved = Model::GroupManager().LoadRecords(FList.PlacedRecords(), FDb);
        if (!moved.isEmpty())
            FList.Load(FDb, room);
    } else {
        Model::GroupManager().LoadRecordsFromDB(FDb);
        FList.Load(FDb, room);
    }
    FNoPlace.clear();
    FOverLimit.clear();
    FPendingConflicts.clear();
    FInSession = true;
    FSincePump.start();
}

void TDestinationImport::Run(TSqliteStatement& statement, const QString& sql, std::initializer_list<TParam> params)
{
    if (!statement.IsValid()) {
        TSqliteStatement prepared = FDb.Prepare(sql);
        // The values are bound by place: the names must be the statement's
        // parameters in their order.
        int index = 0;
        for (const TParam& p : params)
            if (prepared.ParameterIndex(QLatin1String(p.first)) != ++index)
                throw TSqlError(QStringLiteral("parameter %1 is not in its place in: %2").arg(QLatin1String(p.first), sql));
        if (prepared.ParameterCount() != index)
            throw TSqlError(QStringLiteral("parameters left unbound in: %1").arg(sql));
        statement = std::move(prepared);
    }
    statement.Reset();
    int index = 0;
    for (const TParam& p : params)
        statement.Bind(++index, p.second);
    statement.Execute();
}

bool TDestinationImport::EndSession()
{
    FInSession = false;
    FSql = TStatements();
    // The session's last writes are committed here: a commit that fails is
    // the import's failure, told with its message.
    bool committed = true;
    try {
        CommitBatch();
    } catch (const std::exception& e) {
        committed = false;
        FInBatch = false;
        if (FDb.InTransaction())
            FDb.Rollback();
        ReportDatabaseError(QStringLiteral("TImpExpForm.ImportPathFile"), QString::fromUtf8(e.what()));
    }
    try {
        // The list follows every row the session wrote, so the groups take
        // their places from it instead of reading the destinations again;
        // unless a failure undid writes the list had already followed.
        if (FListIsVault)
            Model::GroupManager().LoadRecords(FList.PlacedRecords(), FDb);
        else
            Model::GroupManager().LoadRecordsFromDB(FDb);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TImpExpForm.ImportPathFile: ") + QString::fromUtf8(e.what()));
    }
    RestoreConnection();
    // The entries that found no place are named.
    if (!FNoPlace.isEmpty())
        FUi.ShowMessage(NoPlaceMessage(FNoPlace));
    if (!FOverLimit.isEmpty())
        FUi.ShowMessage(OverLimitMessage(FOverLimit));
    if (!FDatabaseErrors.isEmpty()) {
        QString text = FDatabaseErrors.first();
        if (FDatabaseErrors.size() > 1)
            text += QStringLiteral("\r\n(%1 destinations were not imported)").arg(FDatabaseErrors.size());
        FDatabaseErrors.clear();
        FUi.ShowMessage(text);
    }
    return committed;
}

void TDestinationImport::RestoreConnection()
{
    if (!FConnectionTuned)
        return;
    FConnectionTuned = false;
    for (const QString& pragma : {QStringLiteral("PRAGMA cache_size = %1").arg(FSavedCacheSize),
                                  QStringLiteral("PRAGMA mmap_size = %1").arg(FSavedMmapSize),
                                  QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(FSavedAutoCheckpoint)}) {
        try {
            FDb.Exec(pragma);
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("TDestinationImport: ") + QString::fromUtf8(e.what()));
        }
    }
}

QString TDestinationImport::NoPlaceMessage(const QStringList& names)
{
    constexpr int kNamed = 20;
    QString text = names.size() == 1
        ? QStringLiteral("This destination was not imported: its group has no free place for it (a group holds "
                         "1000 destinations):")
        : QStringLiteral("These %1 destinations were not imported: their group has no free place for them (a group "
                         "holds 1000 destinations):")
              .arg(names.size());
    for (qsizetype i = 0; i < names.size() && i < kNamed; ++i)
        text += QStringLiteral("\r\n") + (names.at(i).isEmpty() ? QStringLiteral("(no name)") : names.at(i));
    if (names.size() > kNamed)
        text += QStringLiteral("\r\n... and %1 more").arg(names.size() - kNamed);
    return text;
}

QString TDestinationImport::OverLimitMessage(const QStringList& refusals)
{
    constexpr int kNamed = 20;
    QString text = refusals.size() == 1
        ? QStringLiteral("This destination was not imported: it goes beyond a limit of Quillmere:")
        : QStringLiteral("These %1 destinations were not imported: each goes beyond a limit of Quillmere:")
              .arg(refusals.size());
    for (qsizetype i = 0; i < refusals.size() && i < kNamed; ++i)
        text += QStringLiteral("\r\n") + refusals.at(i);
    if (refusals.size() > kNamed)
        text += QStringLiteral("\r\n... and %1 more").arg(refusals.size() - kNamed);
    return text;
}

void TDestinationImport::EnsureBatch()
{
    if (!FInBatch) {
        FDb.Begin();
        FInBatch = true;
    }
}

void TDestinationImport::CommitBatch()
{
    if (!FInBatch) {
        FCommitted = FImported; // nothing is pending: every entry written is kept
        return;
    }
    FInBatch = false;
    try {
        FDb.Commit();
    } catch (...) {
        FListIsVault = false; // the batch may be lost
        throw;
    }
    FCommitted = FImported;
}

void TDestinationImport::Pump(bool force)
{
    if (!force && FSincePump.isValid() && FSincePump.elapsed() < kPumpIntervalMs)
        return;
    CommitBatch();
    FUi.ProcessEvents();
    FSincePump.restart();
}

void TDestinationImport::ReportDatabaseError(const QString& routine, const QString& message)
{
    LogFileAdd(routine + QStringLiteral(": ") + message);
    FDatabaseErrors << message;
    FDatabaseFailed = true;
}

bool TDestinationImport::ImportPathFile(const QString& fileName, bool /*doSilent*/)
{
    FScriptEntries = FImported = FCommitted = FSplashRows = 0;
    FDatabaseFailed = false;
    FNoPlace.clear();
    FOverLimit.clear();
    TZip zip = TZip::CreateUnzipper();
    zip.InMemoryLimit = kInMemoryArchiveBytes;
    if (!zip.Open(fileName, AppSettings::DestinationArchivePassword())) {
        LogFileAdd(QStringLiteral("Unable to import file ") + fileName);
        return false;
    }
    const QString partnerCode = GetPartnerCodeFromFileName(fileName);
    bool result = false;
    try {
        FUi.SetProgress(QStringLiteral("Read Archive"), 0);
        // Destination files by their place in the archive's list; pictures
        // and messages by name.
        std::vector<int> scripts;
        QStringList pictures;
        QStringList messages;
        const QStringList& names = zip.FileList();
        for (int i = 0; i < int(names.size()); ++i) {
            const QString& name = names.at(i);
            const TPartnerContentUrl url(name);
            if (url.IsScript())
                scripts.push_back(i);
            else if (!partnerCode.isEmpty() && url.IsImage())
                pictures << name;
            else if (!partnerCode.isEmpty() && url.IsMessage())
                messages << name;
        }
        BeginSession(int(scripts.size()));
        Pump(true);
        FScriptEntries = int(scripts.size());

        FUi.SetProgress(QStringLiteral("Unpacking..."), 0);
        Pump(true);
        const QString ofAll = QStringLiteral(" from %1 paths").arg(FScriptEntries);
        QByteArray data;
        for (const int index : scripts) {
            const QString& name = names.at(index);
            bool ok = false;
            bool tooLarge = false;
            if (IsUnsafeEntryName(name))
                LogFileAdd(QStringLiteral("TImpExpForm.ImportPathFile: unsafe entry refused: ") + name);
            else if (zip.ExtractToMemory(index, MaxDestinationFileBytes, data, &tooLarge))
                ok = ImportData(data, fileName, name);
            else if (tooLarge)
                RefuseOverLimit(name, QStringLiteral("the file is ") + TooLongForADestinationFile(EntrySize(zip, index)));
            if (ok)
                ++FImported;
            FUi.SetProgress(QStringLiteral("Import ") + QString::number(FImported) + ofAll,
                            FImported * 100 / FScriptEntries);
            Pump(false);
        }
        // The count of entries written is what the window shows last.
        Pump(true);

        // Lock-screen content of a partner archive.
        for (const QString& name : pictures) {
            QByteArray data;
            if (IsUnsafeEntryName(name) || !ReadZipEntry(zip, name, MaxPictureBytes, data))
                continue;
            const ImageDecode::TResult decoded = ImageDecode::Decode(data);
            if (!decoded.Ok()) {
                LogFileAdd(QStringLiteral("TImpExpForm.ImportPathFile: picture %1 refused: %2").arg(name, decoded.Refusal));
                continue;
            }
            QBuffer stream(&data);
            stream.open(QIODevice::ReadOnly);
            EnsureBatch();
            AddRecordToSplashImageTableDB(FDb, &stream, QString(), partnerCode, name, 0);
            ++FSplashRows;
        }
        for (const QString& name : messages) {
            QByteArray data;
            bool tooLarge = false;
            if (IsUnsafeEntryName(name) || !ReadZipEntry(zip, name, MaxMessageBytes, data, &tooLarge)) {
                if (tooLarge)
                    LogFileAdd(QStringLiteral("TImpExpForm.ImportPathFile: message %1 refused: too long").arg(name));
                continue;
            }
            EnsureBatch();
            AddRecordToSplashImageTableDB(FDb, nullptr, TextFromBytes(data), partnerCode, name, 0);
            ++FSplashRows;
        }
        CommitBatch();
        result = FImported > 0;
    } catch (const std::exception& e) {
        // What was written stays written.
        try {
            CommitBatch();
        } catch (const std::exception&) {
            FInBatch = false;
            FListIsVault = false;
            if (FDb.InTransaction())
                FDb.Rollback();
        }
        LogFileAdd(QStringLiteral("Error while importing zip ") + fileName + QStringLiteral(": ")
                   + QString::fromUtf8(e.what()));
        // A failure of the vault (a commit on a full disk) is told as such,
        // not as a file that is no archive.
        if (dynamic_cast<const TSqlError*>(&e))
            ReportDatabaseError(QStringLiteral("TImpExpForm.ImportPathFile"), QString::fromUtf8(e.what()));
        result = false;
    }
    zip.Close();
    if (!EndSession())
        result = false;
    FUi.CloseProgress();
    return result;
}

bool TDestinationImport::ImportSinglePathFile(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    const bool ownSession = !FInSession;
    if (ownSession) {
        FDatabaseFailed = false;
        try {
            BeginSession();
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("TImpExpForm.ImportSinglePathFile: ") + QString::fromUtf8(e.what()));
            RestoreConnection();
            FDatabaseFailed = true;
            FUi.ShowMessage(QString::fromUtf8(e.what()));
            return false;
        }
    }
    TDestinationFileContent content;
    QString reason;
    bool result = false;
    switch (ReadDestinationFile(fileName, content, &reason)) {
    case dfrOk:
        result = ImportContent(content, QFileInfo(fileName).fileName());
        break;
    case dfrWrappedBroken:
        CommitBatch();
        FUi.ShowMessage(QStringLiteral("Unable import destination ") + fileName);
        break;
    case dfrTooLarge:
        RefuseOverLimit(QFileInfo(fileName).fileName(), reason);
        break;
    default:
        LogFileAdd(QStringLiteral("TImpExpForm.ImportSinglePathFile: %1: %2").arg(fileName, reason));
        break;
    }
    // Imported means committed.
    if (ownSession && !EndSession())
        result = false;
    return result;
}

bool TDestinationImport::ImportData(const QByteArray& data, const QString& fileName, const QString& entryName)
{
    TDestinationFileContent content;
    QString reason;
    switch (ReadDestinationData(data, content, &reason)) {
    case dfrOk:
        return ImportContent(content, entryName);
    case dfrWrappedBroken:
        CommitBatch();
        FUi.ShowMessage(QStringLiteral("Unable import destination ") + fileName + QLatin1Char('/') + entryName);
        return false;
    case dfrTooLarge:
        RefuseOverLimit(entryName, reason);
        return false;
    default:
        LogFileAdd(QStringLiteral("TImpExpForm.ImportSinglePathFile: %1/%2: %3").arg(fileName, entryName, reason));
        return false;
    }
}

bool TDestinationImport::ImportContent(const TDestinationFileContent& content, const QString& what)
{
    try {
        TScriptParser file;
        file.ParseOperationsText(content.Script);
        if (!HasSignInStep(file))
            return false;
        TServiceInfo* service = file.GetServiceInfo();
        int group = 0;
        int pos = 0;
        if (!service->GetGroupID().isEmpty()) {
            group = NumberOf(service->GetGroupID());
            pos = NumberOf(service->GetPos());
            // One of the ten groups; a place in it, or 0 for none yet.
            if (group < 0 || group >= kGroupCount || pos < 0 || pos > TGroupItem::SlotCount) {
                LogFileAdd(QStringLiteral("TImpExpForm.ImportSinglePathFile: \"%1\" refused: group %2, position %3 "
                                          "lie outside the ten groups and their 1000 places")
                               .arg(content.Name)
                               .arg(group)
                               .arg(pos));
                FNoPlace << content.Name;
                return false;
            }
        }
        const QString unickID = service->GetUnickID();

        // Which destination the file is, and who holds its place.
        TPathRecord* found = nullptr;
        bool takeIdentity = false;
        TPathRecord* clash = nullptr;
        int clashPos = 0;
        if (!unickID.isEmpty()) {
            found = FList.FindForUnickID(unickID);
            if (!found) {
                found = FList.FindForName(content.Name);
                takeIdentity = found && found->UnickID != unickID;
            }
            // Position 0 is no position: nobody holds it.
            if (pos > 0) {
                TPathRecord* holder = FList.FindForPosAndGroup(pos, group);
                if (holder && holder != found) {
                    clash = holder;
                    clashPos = FList.FirstFreePos(group, TGroupsManager::FirstAutoPos);
                }
            }
        }
        // Every destination keeps a place of its own in its group: one that
        // would leave itself (or the one it moves) without any is not
        // imported, and is named when the import ends.
        // A new destination without a place of its own is written at the
        // place the groups would give it (the first free one from 11), as
        // the list holds the vault now, instead of being moved there later.
        int insertPos = pos;
        if (!found && pos == 0 && Model::GroupManager().IndexOfId(group) >= 0)
            insertPos = FList.FirstFreePos(group, TGroupsManager::FirstAutoPos);
        const bool conflicts = !found && unickID.isEmpty() && pos > 0 && !FList.IsFree(group, pos);
        const bool needsFreePos = clash || conflicts || insertPos != pos;
        if ((needsFreePos && FList.FreeCount(group) - FPendingConflicts.value(group) < 1)
            || (clash && !FList.IsFree(group, clashPos)) || (insertPos != pos && !FList.IsFree(group, insertPos))) {
            LogFileAdd(QStringLiteral("TImpExpForm.ImportSinglePathFile: \"%1\" refused: group %2 has no free place")
                           .arg(content.Name)
                           .arg(group));
            FNoPlace << content.Name;
            return false;
        }

        QString merged;
        if (found && !Merge(found, file, content.Script, merged))
            return false;
        // A merge that leaves the script as it is stored writes no script:
        // the row would get the same script encrypted anew, and nothing
        // else. A stored form the program no longer writes is written anew.
        const bool scriptKept = found && merged == found->Command && FList.IsStoredAsWritten(found);
        // A destination the file changes (a value of its script, or the
        // identity it takes) is stamped anew, so that the next sync part
        // carries the change; a new group or place is this device's
        // arrangement and leaves the stamp as it is.
        const bool restamp = found && (takeIdentity || merged != found->Command);

        // The entry's statements, together or not at all: more than one in
        // a savepoint; a single one is whole or undone by SQLite itself.
        const int statements = (takeIdentity ? 1 : 0) + (clash ? 1 : 0) + (restamp ? 1 : 0) +
                               (found ? (found->Pos != pos ? 1 : 0) + (found->GroupID != group ? 1 : 0) + (scriptKept ? 0 : 1)
                                      : 1);
        const bool together = statements > 1;
        if (statements > 0)
            EnsureBatch();
        if (together)
            Run(FSql.Savepoint, QStringLiteral("SAVEPOINT qm_import_entry"), {});
        QString newUnickID;
        qint64 newId = 0;
        double now = 0;
        try {
            if (takeIdentity)
                Run(FSql.UnickID, QStringLiteral("UPDATE RECORDS SET UnickID = :UNICKID WHERE ID = :ID"),
                         {{"UNICKID", unickID}, {"ID", found->Id}});
            if (clash)
                Run(FSql.Pos, QStringLiteral("UPDATE RECORDS SET POS = :POS WHERE ID = :ID"),
                         {{"POS", clashPos}, {"ID", clash->Id}});
            if (found) {
                if (found->Pos != pos)
                    Run(FSql.Pos, QStringLiteral("UPDATE RECORDS SET POS = :POS WHERE ID = :ID"),
                             {{"POS", pos}, {"ID", found->Id}});
                if (found->GroupID != group)
                    Run(FSql.Group, QStringLiteral("UPDATE RECORDS SET GroupID = :GROUPID WHERE ID = :ID"),
                             {{"GROUPID", group}, {"ID", found->Id}});
                if (!scriptKept) {
                    const TStoredScript stored = EncryptStoredScript(merged);
                    Run(FSql.Script, QStringLiteral("UPDATE RECORDS SET NAME=:NAME, COMMANDTEXT=:COMMANDTEXT, "
                                            "COMMANDTEXT2=:COMMANDTEXT2, CT2ENCRYPTED = :CT2ENCRYPTED WHERE ID=:ID"),
                             {{"NAME", found->Name},
                              {"COMMANDTEXT", stored.CommandText},
                              {"COMMANDTEXT2", stored.CommandText2},
                              {"CT2ENCRYPTED", stored.CT2Encrypted},
                              {"ID", found->Id}});
                }
                if (restamp) {
                    now = std::max(NowAsStamp(), FStampFloor);
                    Run(FSql.Stamp, QStringLiteral("UPDATE RECORDS SET LASTUPDATED = :LASTUPDATED WHERE ID = :ID"),
                             {{"LASTUPDATED", now}, {"ID", found->Id}});
                }
            } else {
                newUnickID = GenerateNewID();
                now = std::max(NowAsStamp(), FStampFloor);
                const TStoredScript stored = EncryptStoredScript(content.Script);
                Run(FSql.Insert, QStringLiteral("INSERT INTO RECORDS (NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, "
                                        "DATECREATED, EXPIREDATA, ISDELETED, GROUPID, POS, UNICKID, LASTUPDATED, "
                                        "ISDEFAULT)VALUES (:NAME, :COMMENT, :COMMANDTEXT, :COMMANDTEXT2, :CT2ENCRYPTED, "
                                        ":DATECREATED, :EXPIREDATA, :ISDELETED, :GROUPID, :POS, :UNICKID, "
                                        ":LASTUPDATED, :ISDEFAULT)"),
                         {{"NAME", content.Name},
                          {"COMMENT", QString()},
                          {"COMMANDTEXT", stored.CommandText},
                          {"COMMANDTEXT2", stored.CommandText2},
                          {"CT2ENCRYPTED", stored.CT2Encrypted},
                          {"DATECREATED", now},
                          {"EXPIREDATA", 0},
                          {"ISDELETED", 0},
                          {"GROUPID", group},
                          {"POS", insertPos},
                          {"UNICKID", newUnickID},
                          {"LASTUPDATED", now},
                          {"ISDEFAULT", service->GetIsDefault() ? 1 : 0}});
                newId = FDb.LastInsertRowId();
            }
            if (together)
                Run(FSql.Release, QStringLiteral("RELEASE qm_import_entry"), {});
        } catch (const TSqlError& e) {
            try {
                if (together) {
                    Run(FSql.RollbackTo, QStringLiteral("ROLLBACK TO qm_import_entry"), {});
                    Run(FSql.Release, QStringLiteral("RELEASE qm_import_entry"), {});
                } else if (!FDb.InTransaction()) {
                    throw e;
                }
            } catch (const TSqlError&) {
                // SQLite ended the whole transaction itself, with the
                // batch's earlier entries.
                FInBatch = FDb.InTransaction();
                FListIsVault = false;
            }
            ReportDatabaseError(QStringLiteral("TImpExpForm.ImportSinglePathFile"), e.Message());
            return false;
        }

        // A destination that shares its place with another until the groups
        // place them at the session's end takes a free position then.
        if (conflicts)
            ++FPendingConflicts[group];
        // The working list follows the database.
        if (takeIdentity)
            FList.SetUnickID(found, unickID);
        if (clash)
            FList.SetPlace(clash, clash->GroupID, clashPos);
        if (found) {
            FList.SetPlace(found, group, pos);
            FList.SetClearScript(found, merged);
            if (restamp)
                found->LastUpdated = now;
        } else {
            auto rec = std::make_unique<TPathRecord>();
            rec->Id = int(newId);
            rec->Name = content.Name;
            rec->Command = content.Script;
            rec->Pos = insertPos;
            rec->GroupID = group;
            rec->LastUpdated = now;
            rec->UnickID = newUnickID;
            FList.Append(std::move(rec));
        }
        return true;
    } catch (const TScriptLimitError& e) {
        RefuseOverLimit(what, e.Message());
        return false;
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TImpExpForm.ImportSinglePathFile: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void TDestinationImport::RefuseOverLimit(const QString& what, const QString& reason)
{
    LogFileAdd(QStringLiteral("TImpExpForm.ImportSinglePathFile: %1 refused: %2").arg(what, reason));
    FOverLimit << what + QStringLiteral(": ") + reason;
}

bool TDestinationImport::Merge(TPathRecord* found, TScriptParser& file, const QString& fileScript, QString& merged)
{
    const QString stored = FList.ClearScript(FDb, found);
    if (fileScript == stored) {
        // The file brings the stored script character for character: every
        // field and address it would merge has its stored value already.
        merged = stored;
        return true;
    }
    TScriptParser own;
    own.ParseOperationsText(stored);
    TServiceInfo* ownService = own.GetServiceInfo();
    const TServiceInfo* fileService = file.GetServiceInfo();
    // Whether the merge gives any field another value than the stored
    // script has. The fields are written below, only when something changes.
    bool changed = false;
    for (const QString& key : MergedServiceKeys()) {
        if (ownService->GetParamValue(key) != fileService->GetParamValue(key)) {
            changed = true;
            break;
        }
    }

    // The web addresses: the file's (when it has one) replaces the first
    // step of that name, or comes as a new step.
    struct TAddress {
        QString Name;
        TOperation* Target;
        QString Value;
    };
    QList<TAddress> addresses;
    QStringList moves;
    for (const QString& name : {kWebUrl, kWebUrlMobi}) {
        const TOperation* source = file.GetFirstOperationByName(name, true);
        if (!source || source->GetValue().isEmpty())
            continue;
        TOperation* target = FirstByName(own, name);
        const QString old = target ? target->GetValue() : QString();
        if (old == source->GetValue())
            continue;
        if (!old.isEmpty() && TrimUrl(old) != TrimUrl(source->GetValue()))
            moves << old + QStringLiteral("\r\nbecomes\r\n") + source->GetValue();
        addresses.append({name, target, source->GetValue()});
    }
    if (!moves.isEmpty()) {
        CommitBatch();
        const QString question = QStringLiteral("The imported \"%1\" signs in at another address:\r\n").arg(found->Name)
            + moves.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nChange it?");
        if (!FUi.ConfirmAddressChange(question))
            addresses.clear(); // the local addresses stay; the rest is merged
    }
    changed = changed || !addresses.isEmpty();
    if (!changed) {
        // Every value is the stored one: the merge is the stored script.
        merged = stored;
        return true;
    }
    for (const QString& key : MergedServiceKeys())
        ownService->SetParamValue(key, fileService->GetParamValue(key));
    for (const TAddress& a : addresses) {
        if (a.Target) {
            a.Target->SetValue(a.Value);
            continue;
        }
        std::unique_ptr<TOperation> step = own.GetOperationTemplateByName(a.Name);
        if (!step)
            continue;
        step->SetValue(a.Value);
        step->SetDisplayName(a.Value);
        own.OperationList().push_back(std::move(step));
    }
    merged = own.GetOperationsText();
    return true;
}

} // namespace qm
