#include "core/sync/SyncPartWriter.h"

#include "core/AppPaths.h"
#include "core/DayNumber.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/files/DataFolders.h"
#include "core/images/ImageDecode.h"
#include "core/sync/ChangeStamp.h"
#include "core/sync/SyncPartBuilder.h"
#include "core/text/NumberText.h"
#include "platform/DurableFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QVariantList>
#include <cerrno>
#include <sqlite3.h>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

namespace qm {
namespace {

// The selections of changed rows, each by a time after the export point,
// with the columns in the order of the part's insert statement. The vault's
// change indexes (UserSchema::ChangeIndexDefinitions) serve them, so that a
// save does not read every row. The stamps are read as stored: each goes
// into the part exactly in UTC (so that the devices that merge it hold the
// same stamp as this one), and rounded as the local time older versions
// read.
const char* const kSelectRecords =
    "SELECT ID, NAME, PARENTID, COMMENT, COMMANDTEXT, COMMANDTEXT2, DATECREATED, ROUND(EXPIREDATA, 10), "
    "ISDELETED, GROUPID, POS, UNICKID, ISMANUAL, ISDEFAULT, LASTUPDATED, DATEOPENED, CT2ENCRYPTED "
    "FROM RECORDS WHERE LASTUPDATED > :LASTUPDATED";
const char* const kSelectFaces =
    "SELECT DATECREATED, ImageTag, IMG, AName, UNICKID FROM USERIMAGE WHERE DATECREATED > :DATECREATED "
    "AND IMGTYPE = 0 ORDER BY ID";
const char* const kSelectCovers =
    "SELECT IMG, TYPE_USER, CODE, NAMEDATE, MESSAGE, UNICKID, LASTUPDATED FROM SPLASHIMAGES WHERE "
    "LASTUPDATED > :LASTUPDATED AND TYPE_USER = 1 ORDER BY ID";
const char* const kSelectCards =
    "SELECT ISSUED, Brand, PROCBY, CARDNAME, Name, No, CVV, ExpDate, Note, POS, LASTUPDATED, UNICKID "
    "FROM CARDS WHERE LASTUPDATED > :LASTUPDATED";
const char* const kSelectOptions =
    "SELECT FIRSTNAME, MINAME, LASTUPDATED, LASTNAME, FULLNAME, CITY, STREET, STATE, MOBILE, WORK, HOME, "
    "SSN, ZIP, DRIVERS, GENDER, EMAIL1, EMAIL2, EMAIL3, EMAIL4, EMAIL5, EMAIL6, DOB FROM OPTIONS WHERE "
    "LASTUPDATED > :LASTUPDATED";
// The part's statements that take those rows. Each stamp goes in twice
// (SyncPartSchema.h): as the local time older versions read, and in UTC,
// last.
const char* const kInsertRecords =
    "INSERT OR REPLACE INTO RECORDS (ID, NAME, PARENTID, COMMENT, COMMANDTEXT, COMMANDTEXT2, DATECREATED, EXPIREDATA, "
    "ISDELETED, GROUPID, POS, UNICKID, ISMANUAL, ISDEFAULT, LASTUPDATED, DATEOPENED, CT2ENCRYPTED, DATECREATEDUTC, "
    "LASTUPDATEDUTC) VALUES (:ID, :NAME, :PARENTID, :COMMENT, :COMMANDTEXT, :COMMANDTEXT2, :DATECREATED, :EXPIREDATA, "
    ":ISDELETED, :GROUPID, :POS, :UNICKID, :ISMANUAL, :ISDEFAULT, :LASTUPDATED, :DATEOPENED, :CT2ENCRYPTED, "
    ":DATECREATEDUTC, :LASTUPDATEDUTC)";
const char* const kInsertFaces =
    "INSERT INTO USERIMAGE (IMGTYPE, DATECREATED, ImageTag, IMG, ANAME, UNICKID, DATECREATEDUTC) VALUES (:IMGTYPE, "
    ":DATECREATED, :ImageTag, :IMG, :ANAME, :UNICKID, :DATECREATEDUTC)";
const char* const kInsertCovers =
    "INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, CODE, NAMEDATE, MESSAGE, UNICKID, LASTUPDATED, LASTUPDATEDUTC) VALUES "
    "(:IMG, :TYPE_USER, :CODE, :NAMEDATE, :MESSAGE, :UNICKID, :LASTUPDATED, :LASTUPDATEDUTC)";
const char* const kInsertCards =
    "INSERT INTO CARDS (ISSUED, BRAND, PROCBY, CARDNAME, NAME, NO, CVV, EXPDATE, NOTE, POS, LASTUPDATED, UNICKID, "
    "LASTUPDATEDUTC) VALUES (:ISSUED, :BRAND, :PROCBY, :CARDNAME, :NAME, :NO, :CVV, :EXPDATE, :NOTE, :POS, "
    ":LASTUPDATED, :UNICKID, :LASTUPDATEDUTC)";
const char* const kInsertOptions =
    "INSERT INTO OPTIONS (FIRSTNAME, MINAME, LASTUPDATED, LASTNAME, FULLNAME, CITY, STREET, STATE, MOBILE, WORK, HOME, "
    "SSN, ZIP, DRIVERS, GENDER, EMAIL1, EMAIL2, EMAIL3, EMAIL4, EMAIL5, EMAIL6, DOB, LASTUPDATEDUTC) VALUES "
    "(:FIRSTNAME, :MINAME, :LASTUPDATED, :LASTNAME, :FULLNAME, :CITY, :STREET, :STATE, :MOBILE, :WORK, :HOME, :SSN, "
    ":ZIP, :DRIVERS, :GENDER, :EMAIL1, :EMAIL2, :EMAIL3, :EMAIL4, :EMAIL5, :EMAIL6, :DOB, :LASTUPDATEDUTC)";

const char* const kReadExportPoint = "SELECT ROUND(LASTEXPORT, 10) FROM OPTIONS";
const char* const kMoveExportPoint = "UPDATE OPTIONS SET LASTEXPORT = :LASTEXPORT";
constexpr int kSyncLevelNormal = 1; // PRAGMA synchronous = NORMAL

// NULL texts go into the part as empty texts, NULL numbers as 0.
QVariant Txt(const TSqliteStatement& st, int column)
{
    return st.IsNull(column) ? QString(QLatin1String("")) : st.Text(column);
}
QVariant Int(const TSqliteStatement& st, int column) { return st.Int(column); }
QVariant Num(const TSqliteStatement& st, int column) { return st.Double(column); }
// A stamp as older versions read it: the local time of the moment, to ten
// decimal places of a day (a NULL, read as 0, stays 0).
double LocalOf(TLocalTimes& local, double stamp) { return RoundedStamp(local.LocalOf(stamp)); }

// The picture as PNG; a picture that cannot be decoded (within the
// decoding limits) keeps its bytes.
QByteArray AsPng(const QByteArray& stored, bool& decoded)
{
    const QImage image = ImageDecode::Decode(stored).Image;
    decoded = !image.isNull();
    if (!decoded)
        return stored;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        decoded = false;
        return stored;
    }
    return png;
}

double ReadExportPoint(TSqliteConnection& db)
{
    TSqliteStatement& st = db.Cached(kReadExportPoint);
    const TResetOnExit done(st);
    if (!st.Next() || st.IsNull(0))
        return 0;
    return st.Double(0);
}

// The changed rows of one table, each made by row() from the selection.
template <typename TRow>
TSyncPartRows SelectChanged(TSqliteConnection& db, const char* select, double mark, const char* insert, TRow row)
{
    TSyncPartRows t{insert, {}};
    TSqliteStatement& st = db.Cached(select);
    const TResetOnExit done(st);
    st.Bind(1, mark);
    while (st.Next())
        t.Rows << row(st);
    return t;
}

// A destination's row goes into the part as SQLite's values, its texts as
// their UTF-8 bytes (a save writes one on every save), with the same
// conversions as the other tables: NULL texts as empty texts, NULL
// numbers as 0, flags as 0 or 1.
TSyncPartRows SelectRecords(TSqliteConnection& db, double mark, TLocalTimes& local)
{
    return SelectChanged(db, kSelectRecords, mark, kInsertRecords, [&local](const TSqliteStatement& st) {
        enum TColumn { kInt, kText, kNum, kFlag, kStamp };
        static constexpr TColumn kColumns[] = {kInt,  kText, kInt,  kText,  kText, kText, kStamp, kNum, kFlag,
                                               kInt,  kInt,  kText, kFlag,  kFlag, kStamp, kNum, kInt};
        constexpr int kCreated = 6, kUpdated = 14;
        TSyncPartRow row;
        row.Reserve(int(std::size(kColumns)) + 2);
        for (int c = 0; c < int(std::size(kColumns)); ++c) {
            switch (kColumns[c]) {
            case kInt:
                row.AddInt(st.Int(c));
                break;
            case kText:
                row.AddText(st.TextBytes(c));
                break;
            case kNum:
                row.AddReal(st.Double(c));
                break;
            case kFlag:
                row.AddInt(st.Int(c) == 1 ? 1 : 0);
                break;
            case kStamp:
                row.AddReal(LocalOf(local, st.Double(c)));
                break;
            }
        }
        row.AddReal(st.Double(kCreated));
        row.AddReal(st.Double(kUpdated));
        return row;
    });
}

// The pictures of a table's changed rows go into the part as PNG, made
// once the vault's lock has gone (decoding takes long): each row as Qt
// values, its picture as stored until then.
struct TPictureRows {
    const char* Insert = nullptr;
    int Picture = 0;  // the column of the picture
    int Identity = 0; // the column of the row identity
    QList<QVariantList> Rows;
};

TPictureRows SelectFaces(TSqliteConnection& db, double mark, TLocalTimes& local)
{
    TPictureRows t{kInsertFaces, 3, 5, {}};
    TSqliteStatement& st = db.Cached(kSelectFaces);
    const TResetOnExit done(st);
    st.Bind(1, mark);
    while (st.Next())
        t.Rows << QVariantList{qint64(0),  LocalOf(local, st.Double(0)), Txt(st, 1), st.Blob(2),
                               Txt(st, 3), Txt(st, 4),            Num(st, 0)};
    return t;
}

TPictureRows SelectCovers(TSqliteConnection& db, double mark, double now, TLocalTimes& local)
{
    TPictureRows t{kInsertCovers, 0, 5, {}};
    TSqliteStatement& st = db.Cached(kSelectCovers);
    const TResetOnExit done(st);
    st.Bind(1, mark);
    while (st.Next()) {
        const double lu = st.IsNull(6) ? now : st.Double(6);
        t.Rows << QVariantList{st.Blob(0), Int(st, 1), Txt(st, 2), Txt(st, 3), Txt(st, 4), Txt(st, 5), LocalOf(local, lu), lu};
    }
    return t;
}

// The rows with their pictures as PNG; a picture that cannot be decoded
// keeps its bytes, and its row identity is noted.
TSyncPartRows WithPng(TPictureRows t, QStringList& undecoded)
{
    TSyncPartRows rows{t.Insert, {}};
    rows.Rows.reserve(t.Rows.size());
    for (QVariantList& row : t.Rows) {
        bool decoded = false;
        row[t.Picture] = AsPng(row.at(t.Picture).toByteArray(), decoded);
        if (!decoded)
            undecoded << row.at(t.Identity).toString();
        rows.Rows << TSyncPartRow(row);
    }
    return rows;
}

TSyncPartRows SelectCards(TSqliteConnection& db, double mark, TLocalTimes& local)
{
    return SelectChanged(db, kSelectCards, mark, kInsertCards, [&local](const TSqliteStatement& st) {
        return QVariantList{Txt(st, 0), Txt(st, 1), Txt(st, 2), Txt(st, 3), Txt(st, 4),
                            Txt(st, 5), Txt(st, 6), Txt(st, 7), Txt(st, 8), Int(st, 9),
                            LocalOf(local, st.Double(10)), Txt(st, 11), Num(st, 10)};
    });
}

TSyncPartRows SelectOptions(TSqliteConnection& db, double mark, TLocalTimes& local)
{
    return SelectChanged(db, kSelectOptions, mark, kInsertOptions, [&local](const TSqliteStatement& st) {
        constexpr int kTime = 2; // LASTUPDATED
        constexpr int kBirth = 21; // DOB
        QVariantList row;
        for (int c = 0; c < st.ColumnCount(); ++c)
            row << (c == kTime ? QVariant(LocalOf(local, st.Double(c))) : c == kBirth ? Num(st, c) : Txt(st, c));
        row << Num(st, kTime);
        return row;
    });
}

// What changed after the export point.
struct TChanges {
    bool Faces = true;
    bool Cards = true;
    bool Covers = true;
    bool Options = true;
    std::optional<double> Latest; // the latest stamp of a changed row
};

// Which tables have a row changed after the export point, asked in one
// statement, as a save seldom changes anything but destinations.
TChanges ProbeChanges(TSqliteConnection& db, double mark)
{
    const ChangeStamp::TLatestOfEach latest = ChangeStamp::LatestOfEachAfter(db, mark);
    TChanges changed;
    changed.Faces = bool(latest[ChangeStamp::skOwnFaces]);
    changed.Cards = bool(latest[ChangeStamp::skCards]);
    changed.Covers = bool(latest[ChangeStamp::skCovers]);
    changed.Options = bool(latest[ChangeStamp::skPersonalInfo]);
    changed.Latest = ChangeStamp::Latest(latest);
    return changed;
}

// A table with nothing to send.
TSyncPartRows Unchanged(const char* insert) { return TSyncPartRows{insert, {}}; }

TSyncPartWriter::TPointHook& PointHook()
{
    static TSyncPartWriter::TPointHook hook;
    return hook;
}

void ReachPoint(const char* point)
{
    if (PointHook())
        PointHook()(point);
}

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

int OpenNewFile(const QByteArray& nativePath)
{
    return ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// The unfinished part's file, made anew (mode 0600) in the folder of the
// parts. What a write that was killed left under its name goes first (the
// start removes it too), and a folder that is not there is made, both
// only when the file cannot be made otherwise: a save asks nothing of the
// folder beforehand. -1 with errno set when it cannot be made; throws when
// the folder cannot be made.
int CreateUnfinishedPart(const QString& folder, const QByteArray& nativePath)
{
    const int fd = OpenNewFile(nativePath);
    if (fd >= 0)
        return fd;
    const int error = errno;
    if (error == EEXIST && TSyncPartWriter::RemoveUnfinishedPart(folder))
        return OpenNewFile(nativePath);
    if (error == ENOENT) {
        if (!AppPaths::MakePrivateFolder(folder))
            throw TSqlError(QStringLiteral("cannot create the folder %1").arg(folder));
        return OpenNewFile(nativePath);
    }
    errno = error; // the first failure, not what the removal's calls left
    return -1;
}

// A new file in the folder with the bytes, put on the disk before it is
// closed ("built" is reached when the bytes are written, before the sync).
// Throws when it cannot be written or synced.
void WriteNewFileDurably(const QString& folder, const QString& path, const QByteArray& nativePath,
                         const QByteArray& bytes)
{
    const int fd = CreateUnfinishedPart(folder, nativePath);
    int error = fd < 0 ? errno : WriteAll(fd, bytes.constData(), size_t(bytes.size()));
    if (!error) {
        ReachPoint("built");
        if (::fdatasync(fd) != 0)
            error = errno;
    }
    if (fd >= 0 && ::close(fd) != 0 && !error)
        error = errno;
    if (!error)
        return;
    // the disk is to blame here, never a file that is merged meanwhile
    if (error == ENOSPC || error == EDQUOT)
        throw TSqlError::DiskFull(QFileInfo(path).absolutePath(), bytes.size());
    throw TSqlError(QStringLiteral("the part %1 cannot be written to the disk: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(error))),
                    SQLITE_IOERR_WRITE);
}

// The export point moves without waiting for the disk: lost in a crash, it
// only makes the next part carry the same rows again. Inside a caller's
// transaction it goes with that transaction, as the caller commits it.
void MoveExportPoint(TSqliteConnection& db, double now)
{
    const auto move = [&db, now] {
        TSqliteStatement& st = db.Cached(kMoveExportPoint);
        const TResetOnExit done(st);
        st.BindDouble(QStringLiteral("LASTEXPORT"), now);
        st.Execute();
    };
    if (db.InTransaction()) {
        move();
        return;
    }
    const int level = db.SyncLevel();
    db.SetSyncLevel(kSyncLevelNormal);
    try {
        move();
    } catch (...) {
        db.SetSyncLevel(level);
        throw;
    }
    db.SetSyncLevel(level);
}

} // namespace

TSyncPartWriter::TSyncPartWriter(TSqliteConnection& userDb, const QString& folder, TClock clock)
    : FUserDb(userDb), FFolder(folder), FClock(clock ? std::move(clock) : TClock(NowAsStamp))
{
}

QStringList TSyncPartWriter::ChangeSelections()
{
    QStringList all;
    for (const char* sql : {kSelectRecords, kSelectFaces, kSelectCovers, kSelectCards, kSelectOptions,
                            ChangeStamp::LatestOfEachStatement()})
        all << QLatin1String(sql);
    return all;
}

double TSyncPartWriter::MergeExportPoint(TSqliteConnection& userDb, double now, std::optional<double> latestTakenIn)
{
    const std::optional<double> latest = ProbeChanges(userDb, ReadExportPoint(userDb)).Latest;
    return std::max({now, ChangeStamp::AfterExportPoint(userDb), latest ? ChangeStamp::Past(*latest) : now,
                     latestTakenIn ? ChangeStamp::Past(*latestTakenIn) : now});
}

QString TSyncPartWriter::UnfinishedPath(const QString& folder)
{
    return folder + QStringLiteral("/unfinished-part.writing");
}

bool TSyncPartWriter::RemoveUnfinishedPart(const QString& folder)
{
    const QString path = UnfinishedPath(folder);
    if (!QFile::exists(path) || !QFile::remove(path))
        return false;
    LogFileAdd(QStringLiteral("CreateSyncDB: the part of a write that was stopped was removed"));
    return true;
}

void TSyncPartWriter::SetPointHook(TPointHook hook) { PointHook() = std::move(hook); }

QString TSyncPartWriter::FileNameFor(double moment)
{
    // The name is the moment's local wall-clock time, read off the local
    // day number
    moment = LocalDayNumberOfStamp(moment);
    QDate day;
    QTime time;
    if (!DayNumberWallClock(moment, day, time) || day.year() < 0) {
        const QDateTime t = FromDayNumber(moment);
        return t.toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral(".s3db");
    }
    // "yyMMddHHmmss"
    return TwoDigitFields({day.year() % 100, day.month(), day.day(), time.hour(), time.minute(), time.second()})
        + QStringLiteral(".s3db");
}

TSyncPartReport TSyncPartWriter::Write()
{
    TSyncPartReport report;
    // The export point and the rows are read holding the vault's write lock
    // (a transaction of the writer's own, or the caller's, which holds it
    // already), and in its own transaction the writer reserves the export
    // point the part moves to before the lock goes: a change saved meanwhile
    // on another connection is stamped holding the lock as well
    // (TStampedWrite), so it was either committed before this look and is
    // in the part, or it lies beyond the reservation and goes into the next
    // one (ChangeStamp.h). A caller's transaction holds the lock until the
    // export point has moved (or stayed, rolled back): nothing is reserved
    // then. Where nothing changed, no lock is waited for.
    const bool ownTransaction = !FUserDb.InTransaction();
    if (ownTransaction && !ProbeChanges(FUserDb, ReadExportPoint(FUserDb)).Latest)
        return report;
    if (ownTransaction)
        FUserDb.Begin();
    // The reservation goes however the write ends: the export point moved
    // there, or stayed below it (every stamp taken meanwhile lies above).
    struct TReservation {
        TSqliteConnection* Db = nullptr; // none reserved
        double Point = 0;
        TReservation() = default;
        TReservation(const TReservation&) = delete;
        TReservation& operator=(const TReservation&) = delete;
        ~TReservation()
        {
            if (Db)
                ChangeStamp::Settle(*Db, Point);
        }
    } reservation;
    QList<TSyncPartRows> tables;
    TPictureRows faces{kInsertFaces, 0, 0, {}};
    TPictureRows covers{kInsertCovers, 0, 0, {}};
    double now = 0;
    double exportPoint = 0;
    try {
        const double mark = ReadExportPoint(FUserDb);
        // The moment of the selection: a row saved while the part is being
        // written has a later time and goes into the next one.
        now = FClock();
        const TChanges changes = ProbeChanges(FUserDb, mark);
        // The new export point is that moment, or just past the latest
        // stamp sent where the clock went back meanwhile (stamps never
        // lie at or below the export point, ChangeStamp.h): it never goes
        // back, and whatever is stamped after it lies after every stamp sent.
        exportPoint = changes.Latest ? std::max(now, ChangeStamp::Past(*changes.Latest)) : now;
        TLocalTimes local; // each stamp goes in as the local time older versions read as well
        tables = {SelectRecords(FUserDb, mark, local), Unchanged(kInsertFaces),
                  changes.Cards ? SelectCards(FUserDb, mark, local) : Unchanged(kInsertCards), Unchanged(kInsertCovers),
                  changes.Options ? SelectOptions(FUserDb, mark, local) : Unchanged(kInsertOptions)};
        if (changes.Faces)
            faces = SelectFaces(FUserDb, mark, local);
        if (changes.Covers)
            covers = SelectCovers(FUserDb, mark, now, local);
        if (ownTransaction && changes.Latest) {
            ChangeStamp::Reserve(FUserDb, exportPoint);
            reservation.Point = exportPoint;
            reservation.Db = &FUserDb;
        }
        if (ownTransaction)
            FUserDb.Commit();
    } catch (...) {
        if (ownTransaction && FUserDb.InTransaction())
            FUserDb.Rollback();
        throw;
    }
    ReachPoint("selected");
    tables[1] = WithPng(std::move(faces), report.UndecodedPictures);
    tables[3] = WithPng(std::move(covers), report.UndecodedPictures);
    if (SyncPartRowCount(tables) == 0)
        return report;

    // Named after the moment's local wall-clock time, which goes back with
    // the clock or a time zone further west (the export point does not).
    const QString path = FFolder + QLatin1Char('/') + FileNameFor(now);
    const QString temporary = UnfinishedPath(FFolder);
    const QByteArray nativePath = Native(path);
    const QByteArray nativeTemporary = Native(temporary);
    try {
        // The part is built in memory, from the part of this second when
        // there is one already, else from an empty part, and written out
        // whole.
        QByteArray image;
        if (::access(nativePath.constData(), F_OK) == 0) {
            QFile existing(path);
            if (!existing.open(QIODevice::ReadOnly))
                throw TSqlError(QStringLiteral("the part %1 cannot be read to add to it").arg(path));
            image = AddToSyncPart(existing.readAll(), tables);
        } else {
            image = BuildSyncPart(tables);
        }
        WriteNewFileDurably(FFolder, temporary, nativeTemporary, image);
        ReachPoint("synced");
        if (std::rename(nativeTemporary.constData(), nativePath.constData()) != 0)
            throw TSqlError(QStringLiteral("the part %1 cannot be put in place: %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        // Until the folder is on the disk, a power cut may take the part's
        // name back: the write has not lasted, and the export point stays
        // (the part stays too, as it may hold an earlier write of this
        // second; the next write carries the same rows again).
        if (!SyncFolder(FFolder)) {
            const int error = errno;
            throw TSqlError(QStringLiteral("the part %1 cannot be written to the disk: the folder %2 could not be "
                                           "synced: %3")
                                .arg(path, FFolder, QString::fromLocal8Bit(std::strerror(error))),
                            SQLITE_IOERR_DIR_FSYNC);
        }
        ReachPoint("placed");
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    for (const QString& name : report.UndecodedPictures)
        LogFileAdd(QStringLiteral("CreateSyncDB: picture %1 could not be decoded and was written as stored").arg(name));

    MoveExportPoint(FUserDb, exportPoint);

    report.FileName = path;
    report.Records = int(tables[0].Rows.size());
    report.Faces = int(tables[1].Rows.size());
    report.Cards = int(tables[2].Rows.size());
    report.Covers = int(tables[3].Rows.size());
    report.Options = int(tables[4].Rows.size());
    return report;
}

bool CreateSyncDB()
{
    TMainDM* dm = TMainDM::Instance();
    if (!dm || !dm->UserDB().IsOpen())
        return false;
    try {
        TSyncPartWriter(dm->UserDB(), AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncParts))).Write();
        return true;
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        LogFileAdd(QStringLiteral("CreateSyncDB error: ") + message);
        ShowErrorMessage(QStringLiteral("The changes could not be written for synchronisation: ") + message);
        return false;
    }
}

} // namespace qm
