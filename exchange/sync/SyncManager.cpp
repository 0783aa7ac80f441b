#include "exchange/sync/SyncManager.h"
#include "exchange/sync/EncryptedTextForm.h"

#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "core/DayNumber.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/cipher/TextCipher.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/model/GroupsManager.h"
#include "core/model/StoredScript.h"
#include "core/script/CommaText.h"
#include "core/script/ScriptError.h"
#include "core/script/ScriptParser.h"
#include "core/services/FacesImportPageService.h"
#include "core/ui/ProgressForm.h"
#include "exchange/sync/SyncPartCheck.h"
#include "pictures/compare/KnownFaces.h"

#include <QFile>
#include <QHash>
#include <QStringMatcher>
#include <QtConcurrent/QtConcurrentMap>
#include <QLabel>
#include <QProgressBar>
#include <cmath>
#include <limits>
#include <optional>

namespace qm {
namespace {

constexpr int kMinimumVersion = 52;

TSqliteConnection& DataModuleConnection(bool test)
{
    TMainDM* dm = TMainDM::Instance();
    if (!dm)
        throw TSqlError(QStringLiteral("the data module is not running"));
    return test ? dm->TestDB() : dm->UserDB();
}

int Percent(int done, int total) { return total > 0 ? int(std::lround(100.0 * done / total)) : 100; }

// Runs the writes of a step in a transaction of its own, unless the caller
// has one open.
class TStepTransaction {
public:
    explicit TStepTransaction(TSqliteConnection& db)
    {
        if (!db.InTransaction())
            FTx.emplace(db);
    }
    void Commit()
    {
        if (FTx)
            FTx->Commit();
    }

private:
    std::optional<TSqliteTransaction> FTx;
};

// Whether a script's service block marks the destination as default. Only
// the script's first step is read: the service block is step 0, and
// reading the steps after it would cost most of a merge's time. A script
// without the text ISDEFAULT=1 (in any case) cannot have the flag, and is
// not read at all.
// Whether the text holds ISDEFAULT=1 in any case. One matcher, made once,
// skips through the text (a plain search without regard to case compares
// at every character).
bool HoldsIsDefaultOne(QStringView text)
{
    static const QStringMatcher matcher(QStringLiteral("ISDEFAULT=1"), Qt::CaseInsensitive);
    return matcher.indexIn(text) >= 0;
}

bool ServiceBlockSaysDefault(const QString& script)
{
    if (!HoldsIsDefaultOne(script))
        return false;
    const QStringList lines = SplitTextLines(script);
    qsizetype end = 0;
    while (end < lines.size()) {
        const QString command = lines.at(end);
        const QString params = end + 1 < lines.size() ? lines.at(end + 1) : QString();
        end += 2;
        if (!command.trimmed().isEmpty() || !params.trimmed().isEmpty())
            break; // the first pair that is not empty: step 0
    }
    TScriptParser parser;
    parser.ParseOperationsText(lines.mid(0, end).join(QStringLiteral("\r\n")));
    return parser.GetServiceInfo()->GetIsDefault();
}

// Binds what an update and an insert of a destination both write; the
// script goes into both columns as the ciphertext.
TSqliteStatement& BindShared(TSqliteStatement& st, const TSyncRecordRow& r)
{
    st.Reset();
    return st.BindText(QStringLiteral("NAME"), r.Name)
        .BindText(QStringLiteral("COMMENT"), r.Comment)
        .BindText(QStringLiteral("COMMANDTEXT"), r.CipherText)
        .BindText(QStringLiteral("COMMANDTEXT2"), r.CipherText)
        .BindInt(QStringLiteral("GROUPID"), r.GroupID)
        .BindInt(QStringLiteral("POS"), r.Pos)
        .BindDouble(QStringLiteral("LASTUPDATED"), r.LastUpdated);
}

// Whether a destination new to the vault is a default one: its flag says
// so, or its script's service block. A script whose service block cannot be
// read refuses the row (nullopt, its reason noted; the others are merged).
std::optional<bool> NewRowIsDefault(const TSyncRecordRow& r, QStringList* refusedRows)
{
    if (r.IsDefault)
        return true;
    try {
        return ServiceBlockSaysDefault(r.Script);
    } catch (const TScriptError& e) {
        NoteRefusedRow(TSyncRowRefusal(QStringLiteral("RECORDS row %1, column COMMANDTEXT: the script of \"%2\" is "
                                                      "malformed: %3")
                                           .arg(r.RowNo)
                                           .arg(r.Name, QString::fromUtf8(e.what()))),
                       refusedRows);
        return std::nullopt;
    }
}

struct TLocalRecord {
    qint64 Id = 0;
    double LastUpdated = 0;
    bool IsDefault = false;
};

// The refusal of a destination's row with the destination's name after it,
// so that the user knows which one was left out (when its name can be
// read; a long one is cut).
TSyncRowRefusal NamingDestination(const TCheckedRow& row, const TSyncRowRefusal& refusal)
{
    constexpr int kShownLength = 60;
    QString name;
    try {
        name = row.Text(0);
    } catch (const TSyncRefusal&) {
        return refusal;
    }
    if (const qsizetype nul = name.indexOf(QChar(0)); nul >= 0)
        name.truncate(nul);
    name = name.simplified();
    if (name.isEmpty())
        return refusal;
    if (name.size() > kShownLength) {
        const qsizetype cut = name.at(kShownLength - 1).isHighSurrogate() ? kShownLength - 1 : kShownLength;
        name = name.left(cut) + QChar(0x2026);
    }
    return TSyncRowRefusal(QStringLiteral("%1 (the destination \"%2\")").arg(refusal.Reason(), name));
}

} // namespace

TSyncManager::TSyncManager() : TSyncManager(DataModuleConnection(false), DataModuleConnection(true)) {}

TSyncManager::TSyncManager(TSqliteConnection& user, TSqliteConnection& target, TClock clock)
    : FUser(user), FTarget(target), FClock(clock ? std::move(clock) : TClock(NowAsStamp))
{
}

TSyncManager::~TSyncManager()
{
    if (FTarget.IsOpen())
        FTarget.Close();
}

bool TSyncManager::GetTargetConnected() const { return FTarget.IsOpen(); }

void TSyncManager::SetProgress(const QString& text, int progress)
{
    if (FProgressSink) {
        FProgressSink(text, progress);
        return;
    }
    TProgressForm* form = ProgressForm.data();
    if (!form)
        return;
    if (form->ProgressLabel()->text() != text)
        form->ProgressLabel()->setText(text);
    form->ProgressBar()->setValue(progress);
    // Painted at once rather than through the event loop: the merge holds a
    // write transaction, and no other work may run on the connection meanwhile.
    form->repaint();
}

bool TSyncManager::ConnectTargetDB(const QString& fileName)
{
    if (!QFile::exists(fileName))
        return false;
    FTarget.Close();
    bool accepted = false;
    try {
        FTarget.Open(fileName, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        auto st = FTarget.Prepare(QStringLiteral("SELECT VER FROM VERSION"));
        if (st.Next()) {
            if (st.Int(0) < kMinimumVersion)
                ShowErrorMessage(QStringLiteral("The database is out of date. Please update."));
            else
                accepted = true;
            // An older version's vault keeps local times.
            FPlainStampsUtc = st.Int(0) >= UserSchema::StampsInUtcSince;
        }
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TSyncManager.ConnectTargetDB error: ") + QString::fromUtf8(e.what()));
        accepted = false;
    }
    return accepted;
}

// --- destinations ----------------------------------------------------------------

namespace {

// A destination read from another copy, its script still to be decrypted.
struct TPendingRecord {
    TSyncRecordRow Row;
    QString CommandText;
    QString CommandText2; // empty when it repeats COMMANDTEXT
    int CT2Encrypted = 0;
    bool Failed = false;

    // The script from the stored texts, and the ciphertext to store.
    void Decrypt()
    {
        try {
            Row.Script = DecryptStoredScript(CommandText, CommandText2, CT2Encrypted, &Row.CipherText);
        } catch (const std::runtime_error&) {
            Failed = true;
            return;
        }
        // The cipher has no integrity check: what is stored must at least be
        // encrypted text in form, or it would be kept as it came.
        if (!Row.CipherText.isEmpty() && !IsEncryptedTextForm(Row.CipherText)) {
            Failed = true;
            return;
        }
        // A clear copy from an older version is stored encrypted here.
        if (Row.CipherText.isEmpty() && !Row.Script.isEmpty())
            Row.CipherText = EncryptText(Row.Script);
    }
};

} // namespace

std::vector<TSyncRecordRow> TSyncManager::ReadRecords()
{
    static const QStringList kRequired = {QStringLiteral("NAME"),       QStringLiteral("COMMENT"),
                                          QStringLiteral("COMMANDTEXT"), QStringLiteral("DATECREATED"),
                                          QStringLiteral("EXPIREDATA"),  QStringLiteral("ISDEFAULT"),
                                          QStringLiteral("POS"),         QStringLiteral("GROUPID"),
                                          QStringLiteral("UNICKID"),     QStringLiteral("LASTUPDATED")};
    RequireColumns(FTarget, QStringLiteral("RECORDS"), kRequired);
    const QStringList present = FTarget.ColumnNames(QStringLiteral("RECORDS"));
    // Copies of an older layout keep no second script column.
    const bool hasCopy = present.contains(QStringLiteral("COMMANDTEXT2"), Qt::CaseInsensitive)
                         && present.contains(QStringLiteral("CT2ENCRYPTED"), Qt::CaseInsensitive);
    // A part keeps its stamps in UTC beside the local time (SyncPartSchema.h).
    const TUtcCopy createdUtc = UtcCopyColumns(FTarget, QStringLiteral("RECORDS"), QStringLiteral("DATECREATED"));
    const TUtcCopy updatedUtc = UtcCopyColumns(FTarget, QStringLiteral("RECORDS"), QStringLiteral("LASTUPDATED"));
    const QStringList names = QStringList{QStringLiteral("NAME"),        QStringLiteral("COMMENT"),
                                          QStringLiteral("COMMANDTEXT"), QStringLiteral("COMMANDTEXT2"),
                                          QStringLiteral("CT2ENCRYPTED"), QStringLiteral("DATECREATED"),
                                          QStringLiteral("DATECREATED"), QStringLiteral("EXPIREDATA"),
                                          QStringLiteral("EXPIREDATA"),  QStringLiteral("LASTUPDATED"),
                                          QStringLiteral("LASTUPDATED"), QStringLiteral("ISDEFAULT"),
                                          QStringLiteral("GROUPID"),     QStringLiteral("POS"),
                                          QStringLiteral("UNICKID"),     QStringLiteral("COMMANDTEXT2")}
                              + createdUtc.Names + updatedUtc.Names;
    constexpr int kCreatedUtc = 16, kUpdatedUtc = 17;
    // The second script column is read only where it differs from the first
    // (the program stores the same ciphertext in both).
    auto st = FTarget.Prepare(
        QStringLiteral("SELECT NAME, COMMENT, COMMANDTEXT, %1, DATECREATED, ROUND(DATECREATED, 10), EXPIREDATA, "
                       "ROUND(EXPIREDATA, 10), LASTUPDATED, ROUND(LASTUPDATED, 10), ISDEFAULT, GROUPID, POS, UNICKID, "
                       "%2, %3, %4 FROM RECORDS")
            .arg(hasCopy ? QStringLiteral("COMMANDTEXT2, CT2ENCRYPTED") : QStringLiteral("NULL, NULL"),
                 hasCopy ? QStringLiteral("CASE WHEN COMMANDTEXT2 IS COMMANDTEXT THEN NULL ELSE COMMANDTEXT2 END")
                         : QStringLiteral("NULL"),
                 createdUtc.Sql, updatedUtc.Sql));
    const double now = FClock();
    TLocalTimes local;
    TLocalTimes* const plainLocal = FPlainStampsUtc ? nullptr : &local;
    std::vector<TPendingRecord> pending;
    int rowNo = 0;
    while (st.Next()) {
        ++rowNo;
        const TCheckedRow c(st, QStringLiteral("RECORDS"), names, rowNo);
        TPendingRecord p;
        TSyncRecordRow& r = p.Row;
        r.RowNo = rowNo;
        try {
            r.UnickID = c.Text(14);
            p.CommandText = c.Text(2, SyncLimits::MaxScriptBytes);
            c.CheckText(3, SyncLimits::MaxScriptBytes);
            p.CommandText2 = c.Text(15, SyncLimits::MaxScriptBytes);
            p.CT2Encrypted = int(c.Integer(4));
            // A name ends at its first NUL, as in a destination file.
            r.Name = c.Text(0);
            if (const qsizetype nul = r.Name.indexOf(QChar(0)); nul >= 0)
                r.Name.truncate(nul);
            r.Comment = c.Text(1);
            r.DateCreated = c.Stamp(5, kCreatedUtc, plainLocal).value_or(now);
            r.ExpiredDate = c.Date(7) ? st.Double(8) : 0;
            r.LastUpdated = c.ChangeTime(9, kUpdatedUtc, plainLocal, now);
            r.IsDefault = c.Integer(11) == 1;
            r.GroupID = c.IntegerIn(12, 0, SyncLimits::GroupCount - 1);
            // 0: no place yet (the groups give it the first free one).
            r.Pos = c.IntegerIn(13, 0, SyncLimits::MaxPos);
        } catch (const TSyncRowRefusal& refusal) {
            NoteRefusedRow(NamingDestination(c, refusal), &FRefusedRows);
            continue;
        }
        if (!r.UnickID.isEmpty()) // a row without one is never merged
            pending.push_back(std::move(p));
    }
    // Each script is decrypted once; the decryptions, the bulk of the
    // reading, run side by side (the cipher is safe from any thread).
    QtConcurrent::blockingMap(pending, [](TPendingRecord& p) { p.Decrypt(); });
    std::vector<TSyncRecordRow> rows;
    rows.reserve(pending.size());
    for (TPendingRecord& p : pending) {
        if (p.Failed) {
            NoteRefusedRow(TSyncRowRefusal(QStringLiteral("RECORDS row %1, column COMMANDTEXT: the script of \"%2\" "
                                                          "is not encrypted text of ours")
                                               .arg(p.Row.RowNo)
                                               .arg(p.Row.Name)),
                           &FRefusedRows);
            continue;
        }
        rows.push_back(std::move(p.Row));
    }
    return rows;
}

void TSyncManager::MergeRecords(const std::vector<TSyncRecordRow>& rows)
{
    SetProgress(QStringLiteral("Synchronizing records"), 0);
    FStats.records_updated = 0;
    FStats.records_adden = 0;

    // The local destinations by row identity, taken once before the loop;
    // the rows this merge inserts join it, so that an identity the other
    // copy holds twice is stored once. The first row (by the list order) of
    // an identity is the one matched.
    QHash<QString, TLocalRecord> local;
    {
        auto st = FUser.Prepare(
            QStringLiteral("SELECT ID, UNICKID, LASTUPDATED, ISDEFAULT FROM RECORDS ORDER BY POS, NAME"));
        while (st.Next()) {
            const QString id = st.Text(1);
            if (!local.contains(id))
                local.insert(id, TLocalRecord{st.Int(0), st.Double(2), st.Int(3) == 1});
        }
    }

    TStepTransaction tx(FUser);
    // The places of the destinations as the vault holds them, read before
    // the first row is written; the destinations written then go to their
    // places as the program's own insert puts them, so that no two stay on
    // one place (the moves an insert made on the other device are not sent).
    std::optional<TGroupsManager> groups;
    std::vector<TMergedPlace> placed;
    const auto beforeWrite = [&] {
        if (groups)
            return;
        groups.emplace();
        groups->LoadFromDB(FUser);
        groups->LoadRecordsFromDB(FUser);
    };
    auto update = FUser.Prepare(QStringLiteral(
        "UPDATE RECORDS SET NAME=:NAME, COMMENT=:COMMENT, COMMANDTEXT=:COMMANDTEXT, COMMANDTEXT2=:COMMANDTEXT2, "
        "GROUPID=:GROUPID, POS=:POS, CT2ENCRYPTED = 1, LASTUPDATED=:LASTUPDATED WHERE ID=:ID"));
    auto insert = FUser.Prepare(QStringLiteral(
        "INSERT INTO RECORDS (NAME, COMMENT, COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED, DATECREATED, EXPIREDATA, "
        "ISDELETED, GROUPID, POS, UNICKID, LASTUPDATED, ISDEFAULT) VALUES (:NAME, :COMMENT, :COMMANDTEXT, "
        ":COMMANDTEXT2, 1, :DATECREATED, :EXPIREDATA, 0, :GROUPID, :POS, :UNICKID, :LASTUPDATED, :ISDEFAULT)"));
    const int total = int(rows.size());
    for (int i = 0; i < total; ++i) {
        const TSyncRecordRow& r = rows[size_t(i)];
        if (!r.UnickID.isEmpty()) {
            const auto found = local.constFind(r.UnickID);
            if (found != local.constEnd()) {
                if (r.LastUpdated > found->LastUpdated) {
                    beforeWrite();
                    BindShared(update, r).BindInt(QStringLiteral("ID"), found->Id);
                    update.Execute();
                    ++FStats.records_updated;
                    placed.push_back({int(found->Id), r.GroupID, r.Pos, r.LastUpdated, found->IsDefault});
                }
            } else if (const std::optional<bool> saysDefault = NewRowIsDefault(r, &FRefusedRows)) {
                const bool isDefault = *saysDefault;
                beforeWrite();
                BindShared(insert, r)
                    .BindDouble(QStringLiteral("DATECREATED"), r.DateCreated)
                    .BindDouble(QStringLiteral("EXPIREDATA"), r.ExpiredDate)
                    .BindText(QStringLiteral("UNICKID"), r.UnickID)
                    .BindInt(QStringLiteral("ISDEFAULT"), isDefault ? 1 : 0);
                insert.Execute();
                ++FStats.records_adden;
                // A later row of the same identity meets this one as it
                // would meet a local row: the newer of them is kept.
                const qint64 id = FUser.LastInsertRowId();
                local.insert(r.UnickID, TLocalRecord{id, r.LastUpdated, isDefault});
                placed.push_back({int(id), r.GroupID, r.Pos, r.LastUpdated, isDefault});
            }
        }
        SetProgress(QStringLiteral("Synchronizing records"), Percent(i + 1, total));
    }
    if (groups)
        groups->PlaceMerged(placed, FUser);
    tx.Commit();
}

void TSyncManager::SyncRecords() { MergeRecords(ReadRecords()); }

// --- groups ------------------------------------------------------------------------

std::vector<TSyncManager::TGroupRow> TSyncManager::ReadGroups()
{
    RequireColumns(FTarget, QStringLiteral("GROUPS"), {QStringLiteral("POS")});
    std::vector<TGroupRow> rows;
    TLocalTimes local;
    TLocalTimes* const plainLocal = FPlainStampsUtc ? nullptr : &local;
    ForEachCheckedRow(FTarget, QStringLiteral("GROUPS"),
                      {QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("LASTUPDATED"),
                       QStringLiteral("LASTUPDATED")},
                      QStringLiteral("SELECT ID, NAME, LASTUPDATED, LASTUPDATED FROM GROUPS ORDER BY POS"),
                      [&rows, plainLocal](const TCheckedRow& c, const TSqliteStatement&) {
                          // Groups are compared place by place: a refused row
                          // keeps its place, with an ID no group has.
                          rows.push_back(TGroupRow{-1, {}, 0});
                          rows.back() = TGroupRow{c.IntegerIn(0, 0, SyncLimits::GroupCount - 1), c.Text(1),
                                                  c.Stamp(2, -1, plainLocal).value_or(0)};
                      },
                      {}, &FRefusedRows);
    return rows;
}

void TSyncManager::MergeGroups(const std::vector<TGroupRow>& rows)
{
    SetProgress(QStringLiteral("Synchronizing groups"), 0);
    FStats.group_updated = 0;
    TGroupsManager local;
    local.LoadFromDB(FUser);
    TStepTransaction tx(FUser);
    const int total = int(rows.size());
    for (int i = 0; i < total; ++i) {
        // Position against position; a group is taken over only where both
        // copies hold the same group there.
        const TGroupRow& other = rows[size_t(i)];
        if (i < local.GroupCount()) {
            const TGroupItem mine = local.GetGroups(i);
            if (other.LastUpdated > mine.LastUpdated && other.Id == mine.id && other.Name != mine.name
                && !other.Name.isEmpty()) {
                local.SetGroupName(i, other.Name);
                // Stored under the group's own ID (its place in the list is
                // another number once the groups were reordered).
                if (!local.StoreToDB(mine.id, FUser))
                    throw TSqlError(QStringLiteral("the group \"%1\" could not be renamed").arg(mine.name));
                ++FStats.group_updated;
            }
        }
        SetProgress(QStringLiteral("Synchronizing groups"), Percent(i + 1, total));
    }
    tx.Commit();
}

void TSyncManager::SyncGroups() { MergeGroups(ReadGroups()); }

// --- pictures -------------------------------------------------------------------------

TImageList TSyncManager::ReadPictures(int imgType, const QString& stage, int& budget, TKnownFaces& known)
{
    SetProgress(stage, 0);
    RequireColumns(FTarget, QStringLiteral("USERIMAGE"), {QStringLiteral("IMGTYPE")});
    // Copies of an older layout keep no row identity for pictures.
    const bool hasIdentity = FTarget.ColumnNames(QStringLiteral("USERIMAGE")).contains(QStringLiteral("UNICKID"),
                                                                                       Qt::CaseInsensitive);
    const TImageObjectType kind = imgType == 0 ? iotUser : iotCustom;
    const int total = FTarget
                          .QueryValue(QStringLiteral("SELECT COUNT(*) FROM USERIMAGE WHERE IMGTYPE = :T"),
                                      {{QStringLiteral("T"), imgType}})
                          .toInt();
    budget -= total;
    if (budget < 0)
        throw TSyncRefusal(QStringLiteral("it holds more than %1 pictures").arg(MaxSyncedPictures));
    TImageList list;
    int read = 0;
    ForEachCheckedRow(
        FTarget, QStringLiteral("USERIMAGE"),
        {QStringLiteral("ID"), QStringLiteral("IMG"), QStringLiteral("ImageTag"), QStringLiteral("DATECREATED"),
         QStringLiteral("AName"), QStringLiteral("UNICKID")},
        QStringLiteral("SELECT ID, IMG, ImageTag, DATECREATED, AName, %1 FROM USERIMAGE WHERE IMGTYPE = :T ORDER BY ID")
            .arg(hasIdentity ? QStringLiteral("UNICKID") : QStringLiteral("NULL")),
        [&](const TCheckedRow& c, const TSqliteStatement&) {
            SetProgress(stage, Percent(++read, total));
            const QImage original = c.Picture(1).Image;
            const QString identity = c.Text(5);
            // A face this vault holds (or the other copy held before, in
            // either list) is not offered again.
            if (known.Holds(identity, original)) {
                ++FKnownPictures;
                return;
            }
            known.Add(kind, identity, original);
            auto picture = std::make_shared<TImageObject>();
            picture->SetID(c.IntegerIn(0, 0, std::numeric_limits<int>::max()));
            // Kept at the size the vault stores faces in, so that many
            // pictures cannot take much memory.
            picture->LoadFromBitmap(original);
            picture->SetImageTag(c.Text(2));
            picture->SetDateCreated(c.Date(3).value_or(0));
            picture->SetAName(c.Text(4));
            picture->SetUnickID(identity);
            picture->SetUsed(false);
            picture->SetAType(kind);
            list.push_back(std::move(picture));
        },
        {{QStringLiteral("T"), imgType}}, &FRefusedRows);
    return list;
}

void TSyncManager::HandOverPictures(TImageList own, TImageList lookAlikes)
{
    TLibraryManager& library = Model::LibraryManager();
    library.ForImport().clear();
    library.ForImport2().clear();
    FacesImportPage().PrepareForSyncedPictures();
    library.PrepareAddFaceImages();
    // With no own faces the page opens on the look-alikes; otherwise they
    // wait behind the own faces as the second batch.
    const bool lookAlikesFirst = own.empty();
    library.ForImport() = std::move(own);
    if (lookAlikesFirst)
        library.ForImport() = std::move(lookAlikes);
    else
        library.ForImport2() = std::move(lookAlikes);
    FacesImportPage().ShowSyncedPictures(lookAlikesFirst);
}

void TSyncManager::ReadAllPictures(TImageList& own, TImageList& lookAlikes)
{
    FKnownPictures = 0;
    TKnownFaces known;
    known.Load(FUser);
    int budget = MaxSyncedPictures;
    own = ReadPictures(0, QStringLiteral("Synchronizing personal images"), budget, known);
    lookAlikes = ReadPictures(1, QStringLiteral("Synchronizing community images"), budget, known);
    if (FKnownPictures > 0)
        LogFileAdd(QStringLiteral("TSyncManager.SyncImages: %1 faces of the other copy are in the vault already")
                       .arg(FKnownPictures));
}

void TSyncManager::SyncImages()
{
    TImageList own;
    TImageList lookAlikes;
    ReadAllPictures(own, lookAlikes);
    HandOverPictures(std::move(own), std::move(lookAlikes));
}

// --- the whole copy ----------------------------------------------------------------------

void TSyncManager::Sync()
{
    CheckSyncObjects(FTarget);
    const std::vector<TGroupRow> groups = ReadGroups();
    const std::vector<TSyncRecordRow> records = ReadRecords();
    TImageList own;
    TImageList lookAlikes;
    ReadAllPictures(own, lookAlikes);
    {
        TSqliteTransaction tx(FUser);
        MergeGroups(groups);
        MergeRecords(records);
        tx.Commit();
    }
    HandOverPictures(std::move(own), std::move(lookAlikes));
}

} // namespace qm
