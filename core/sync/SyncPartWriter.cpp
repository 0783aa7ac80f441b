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
#include "core/sync/SyncPartSchema.h"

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
#include <fcntl.h>
#include <unistd.h>

namespace qm {
namespace {

// The selections of changed rows, each by a time after the export point.
// The vault's change indexes (UserSchema::ChangeIndexDefinitions) serve
// them, so that a save does not read every row.
const char* const kSelectRecords =
    "SELECT ROUND(DATECREATED, 10) AS DT, ROUND(EXPIREDATA, 10) AS ED, "
    "ROUND(LASTUPDATED, 10) AS LU, ROUND(DATEOPENED, 10) AS DTA, * FROM RECORDS "
    "WHERE LASTUPDATED > :LASTUPDATED";
const char* const kSelectFaces =
    "SELECT ID, IMG, ImageTag, DATECREATED, ROUND(DATECREATED, 10) AS DT, IMGTYPE, "
    "USED, AName, UNICKID FROM USERIMAGE WHERE DATECREATED > :DATECREATED AND "
    "IMGTYPE = 0 ORDER BY ID";
const char* const kSelectCovers =
    "SELECT ID, IMG, TYPE_USER, CODE, LASTUPDATED, NAMEDATE, MESSAGE, LASTUPDATED, "
    "ROUND(LASTUPDATED, 10) AS LU, UNICKID FROM SPLASHIMAGES WHERE LASTUPDATED > "
    ":LASTUPDATED AND TYPE_USER = 1 ORDER BY ID";
const char* const kSelectCards =
    "SELECT ID, POS, ISSUED, LASTUPDATED, ROUND(LASTUPDATED, 10) AS LA, Brand, Name, "
    "No, UNICKID, CVV, ExpDate, Note, PROCBY, CARDNAME FROM CARDS WHERE LASTUPDATED "
    "> :LASTUPDATED";
const char* const kSelectOptions =
    "SELECT ID, FIRSTNAME, MINAME, LASTUPDATED, ROUND(LASTUPDATED, 10) AS LA, "
    "LASTNAME, FULLNAME, CITY, STREET,  STATE, MOBILE, WORK, HOME, SSN, ZIP, DRIVERS, "
    "GENDER, EMAIL1, EMAIL2, EMAIL3, EMAIL4, EMAIL5, EMAIL6, DOB FROM OPTIONS WHERE "
    "LASTUPDATED > :LASTUPDATED";

const char* const kReadExportPoint = "SELECT ROUND(LASTEXPORT, 10) AS LE, *  FROM OPTIONS";
const char* const kMoveExportPoint = "UPDATE OPTIONS SET LASTEXPORT = :LASTEXPORT";
const char* const kBeginRead = "BEGIN";
const char* const kEndRead = "COMMIT";

// Resets a cached statement when its use ends, however it ends.
class TResetOnExit {
public:
    explicit TResetOnExit(TSqliteStatement& st) : FSt(st) {}
    ~TResetOnExit() { FSt.Reset(); }
    TResetOnExit(const TResetOnExit&) = delete;
    TResetOnExit& operator=(const TResetOnExit&) = delete;

private:
    TSqliteStatement& FSt;
};

// Rows selected for one table of the part, with the values in the order
// of Columns.
struct TPartTable {
    QString Insert; // "INSERT" or "INSERT OR REPLACE"
    QString Table;
    QStringList Columns;
    QList<QVariantList> Rows;

    QString Sql() const
    {
        QStringList params;
        for (const QString& c : Columns)
            params << QLatin1Char(':') + c;
        return QStringLiteral("%1 INTO %2 (%3) VALUES (%4)")
            .arg(Insert, Table, Columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
    }
};

// NULL texts go into the part as empty texts, NULL numbers as 0.
QVariant Txt(const TSqliteStatement& st, const char* column)
{
    return st.IsNull(QLatin1String(column)) ? QString(QLatin1String("")) : st.Text(QLatin1String(column));
}
QVariant Int(const TSqliteStatement& st, const char* column) { return st.Int(QLatin1String(column)); }
QVariant Num(const TSqliteStatement& st, const char* column) { return st.Double(QLatin1String(column)); }
QVariant Flag(const TSqliteStatement& st, const char* column)
{
    return qint64(st.Int(QLatin1String(column)) == 1 ? 1 : 0);
}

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
    if (!st.Next() || st.IsNull(QStringLiteral("LE")))
        return 0;
    return st.Double(QStringLiteral("LE"));
}

TPartTable SelectRecords(TSqliteConnection& db, double mark)
{
    TPartTable t{QStringLiteral("INSERT OR REPLACE"), QStringLiteral("RECORDS"),
                 QStringList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("PARENTID"),
                             QStringLiteral("COMMENT"), QStringLiteral("COMMANDTEXT"), QStringLiteral("COMMANDTEXT2"),
                             QStringLiteral("DATECREATED"), QStringLiteral("EXPIREDATA"), QStringLiteral("ISDELETED"),
                             QStringLiteral("GROUPID"), QStringLiteral("POS"), QStringLiteral("UNICKID"),
                             QStringLiteral("ISMANUAL"), QStringLiteral("ISDEFAULT"), QStringLiteral("LASTUPDATED"),
                             QStringLiteral("DATEOPENED"), QStringLiteral("CT2ENCRYPTED")},
                 {}};
    TSqliteStatement& st = db.Cached(kSelectRecords);
    const TResetOnExit done(st);
    st.BindDouble(QStringLiteral("LASTUPDATED"), mark);
    while (st.Next())
        t.Rows << QVariantList{Int(st, "ID"),          Txt(st, "NAME"),         Int(st, "PARENTID"),
                               Txt(st, "COMMENT"),     Txt(st, "COMMANDTEXT"),  Txt(st, "COMMANDTEXT2"),
                               Num(st, "DT"),          Num(st, "ED"),           Flag(st, "ISDELETED"),
                               Int(st, "GROUPID"),     Int(st, "POS"),          Txt(st, "UNICKID"),
                               Flag(st, "ISMANUAL"),   Flag(st, "ISDEFAULT"),   Num(st, "LU"),
                               Num(st, "DATEOPENED"),  Int(st, "CT2ENCRYPTED")};
    return t;
}

TPartTable SelectFaces(TSqliteConnection& db, double mark, QStringList& undecoded)
{
    TPartTable t{QStringLiteral("INSERT"), QStringLiteral("USERIMAGE"),
                 QStringList{QStringLiteral("IMGTYPE"), QStringLiteral("DATECREATED"), QStringLiteral("ImageTag"),
                             QStringLiteral("IMG"), QStringLiteral("ANAME"), QStringLiteral("UNICKID")},
                 {}};
    TSqliteStatement& st = db.Cached(kSelectFaces);
    const TResetOnExit done(st);
    st.BindDouble(QStringLiteral("DATECREATED"), mark);
    while (st.Next()) {
        bool decoded = false;
        const QByteArray img = AsPng(st.Blob(QStringLiteral("IMG")), decoded);
        if (!decoded)
            undecoded << st.Text(QStringLiteral("UNICKID"));
        t.Rows << QVariantList{qint64(0), Num(st, "DT"), Txt(st, "ImageTag"), img, Txt(st, "AName"), Txt(st, "UNICKID")};
    }
    return t;
}

TPartTable SelectCovers(TSqliteConnection& db, double mark, double now, QStringList& undecoded)
{
    TPartTable t{QStringLiteral("INSERT"), QStringLiteral("SPLASHIMAGES"),
                 QStringList{QStringLiteral("IMG"), QStringLiteral("TYPE_USER"), QStringLiteral("CODE"),
                             QStringLiteral("NAMEDATE"), QStringLiteral("MESSAGE"), QStringLiteral("UNICKID"),
                             QStringLiteral("LASTUPDATED")},
                 {}};
    TSqliteStatement& st = db.Cached(kSelectCovers);
    const TResetOnExit done(st);
    st.BindDouble(QStringLiteral("LASTUPDATED"), mark);
    while (st.Next()) {
        bool decoded = false;
        const QByteArray img = AsPng(st.Blob(QStringLiteral("IMG")), decoded);
        if (!decoded)
            undecoded << st.Text(QStringLiteral("UNICKID"));
        const QVariant lu = st.IsNull(QStringLiteral("LU")) ? QVariant(now) : Num(st, "LU");
        t.Rows << QVariantList{img,           Int(st, "TYPE_USER"), Txt(st, "CODE"), Txt(st, "NAMEDATE"),
                               Txt(st, "MESSAGE"), Txt(st, "UNICKID"), lu};
    }
    return t;
}

TPartTable SelectCards(TSqliteConnection& db, double mark)
{
    TPartTable t{QStringLiteral("INSERT"), QStringLiteral("CARDS"),
                 QStringList{QStringLiteral("ISSUED"), QStringLiteral("BRAND"), QStringLiteral("PROCBY"),
                             QStringLiteral("CARDNAME"), QStringLiteral("NAME"), QStringLiteral("NO"),
                             QStringLiteral("CVV"), QStringLiteral("EXPDATE"), QStringLiteral("NOTE"),
                             QStringLiteral("POS"), QStringLiteral("LASTUPDATED"), QStringLiteral("UNICKID")},
                 {}};
    TSqliteStatement& st = db.Cached(kSelectCards);
    const TResetOnExit done(st);
    st.BindDouble(QStringLiteral("LASTUPDATED"), mark);
    while (st.Next())
        t.Rows << QVariantList{Txt(st, "ISSUED"), Txt(st, "Brand"),   Txt(st, "PROCBY"), Txt(st, "CARDNAME"),
                               Txt(st, "Name"),   Txt(st, "No"),      Txt(st, "CVV"),    Txt(st, "ExpDate"),
                               Txt(st, "Note"),   Int(st, "POS"),     Num(st, "LA"),     Txt(st, "UNICKID")};
    return t;
}

TPartTable SelectOptions(TSqliteConnection& db, double mark)
{
    static const char* const kColumns[] = {"FIRSTNAME", "MINAME",   "LASTUPDATED", "LASTNAME", "FULLNAME", "CITY",
                                           "STREET",    "STATE",    "MOBILE",      "WORK",     "HOME",     "SSN",
                                           "ZIP",       "DRIVERS",  "GENDER",      "EMAIL1",   "EMAIL2",   "EMAIL3",
                                           "EMAIL4",    "EMAIL5",   "EMAIL6",      "DOB"};
    TPartTable t{QStringLiteral("INSERT"), QStringLiteral("OPTIONS"), {}, {}};
    for (const char* c : kColumns)
        t.Columns << QLatin1String(c);
    TSqliteStatement& st = db.Cached(kSelectOptions);
    const TResetOnExit done(st);
    st.BindDouble(QStringLiteral("LASTUPDATED"), mark);
    while (st.Next()) {
        QVariantList row;
        for (const char* c : kColumns) {
            if (qstrcmp(c, "LASTUPDATED") == 0)
                row << Num(st, "LA");
            else if (qstrcmp(c, "DOB") == 0)
                row << Num(st, "DOB");
            else
                row << Txt(st, c);
        }
        t.Rows << row;
    }
    return t;
}

void InsertRows(TSqliteConnection& part, const TPartTable& table)
{
    if (table.Rows.isEmpty())
        return;
    auto insert = part.Prepare(table.Sql());
    for (const QVariantList& row : table.Rows) {
        insert.Reset();
        for (int i = 0; i < table.Columns.size(); ++i)
            insert.Bind(table.Columns.at(i), row.at(i));
        insert.Execute();
    }
}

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

// A new file (mode 0600) with the bytes, put on the disk before it is
// closed ("built" is reached when the bytes are written, before the sync).
// Throws when it cannot be written or synced.
void WriteNewFileDurably(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = fd >= 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    if (ok)
        ReachPoint("built");
    ok = ok && ::fdatasync(fd) == 0;
    const int error = errno;
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (ok)
        return;
    // the disk is to blame here, never a file that is merged meanwhile
    if (error == ENOSPC || error == EDQUOT)
        throw TSqlError::DiskFull(QFileInfo(path).absolutePath(), bytes.size());
    throw TSqlError(QStringLiteral("the part %1 cannot be written to the disk: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(error))),
                    SQLITE_IOERR_WRITE);
}

// Puts the folder's entries (a name just given) on the disk.
void SyncFolder(const QString& folder)
{
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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
    const qint64 level = db.QueryValue(QStringLiteral("PRAGMA synchronous")).toLongLong();
    db.Exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    try {
        move();
    } catch (...) {
        db.Exec(QStringLiteral("PRAGMA synchronous = %1").arg(level));
        throw;
    }
    db.Exec(QStringLiteral("PRAGMA synchronous = %1").arg(level));
}

} // namespace

TSyncPartWriter::TSyncPartWriter(TSqliteConnection& userDb, const QString& folder, TClock clock)
    : FUserDb(userDb), FFolder(folder), FClock(clock ? std::move(clock) : TClock(NowAsDayNumber))
{
}

QStringList TSyncPartWriter::ChangeSelections()
{
    QStringList all;
    for (const char* sql : {kSelectRecords, kSelectFaces, kSelectCovers, kSelectCards, kSelectOptions})
        all << QLatin1String(sql);
    return all;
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
    return FromDayNumber(moment).toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral(".s3db");
}

TSyncPartReport TSyncPartWriter::Write()
{
    TSyncPartReport report;
    // The export point and the rows are read in one read transaction (one
    // look at the vault, one set of locks), unless the caller holds one.
    const bool ownRead = !FUserDb.InTransaction();
    const auto run = [this](const char* sql) {
        TSqliteStatement& st = FUserDb.Cached(sql);
        const TResetOnExit done(st);
        st.Execute();
    };
    if (ownRead)
        run(kBeginRead);
    QList<TPartTable> tables;
    double now = 0;
    try {
        const double mark = ReadExportPoint(FUserDb);
        // The new export point is the moment of the selection: a row saved
        // while the part is being written has a later time and goes into the
        // next one.
        now = FClock();
        tables = {SelectRecords(FUserDb, mark), SelectFaces(FUserDb, mark, report.UndecodedPictures),
                  SelectCards(FUserDb, mark), SelectCovers(FUserDb, mark, now, report.UndecodedPictures),
                  SelectOptions(FUserDb, mark)};
    } catch (...) {
        if (ownRead)
            FUserDb.Rollback();
        throw;
    }
    if (ownRead)
        run(kEndRead);
    int total = 0;
    for (const TPartTable& t : tables)
        total += int(t.Rows.size());
    if (total == 0)
        return report;

    if (!QFileInfo(FFolder).isDir() && !AppPaths::MakePrivateFolder(FFolder))
        throw TSqlError(QStringLiteral("cannot create the folder %1").arg(FFolder));
    RemoveUnfinishedPart(FFolder);
    const QString path = FFolder + QLatin1Char('/') + FileNameFor(now);
    const QString temporary = UnfinishedPath(FFolder);
    try {
        // The part is built in memory, from the part of this second when
        // there is one already, else from an empty part, and written out
        // whole.
        QByteArray image = EmptySyncPartImage();
        const bool adding = QFile::exists(path);
        if (adding) {
            QFile existing(path);
            if (!existing.open(QIODevice::ReadOnly))
                throw TSqlError(QStringLiteral("the part %1 cannot be read to add to it").arg(path));
            image = existing.readAll();
        }
        {
            TSqliteConnection part;
            part.OpenImage(image);
            TSqliteTransaction tx(part);
            if (adding) // the empty part is at the current version already
                UpdateSyncDB(part);
            for (const TPartTable& t : tables)
                InsertRows(part, t);
            tx.Commit();
            image = part.Serialize();
        }
        WriteNewFileDurably(temporary, image);
        ReachPoint("synced");
        if (std::rename(Native(temporary).constData(), Native(path).constData()) != 0)
            throw TSqlError(QStringLiteral("the part %1 cannot be put in place: %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        SyncFolder(FFolder);
        ReachPoint("placed");
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    for (const QString& name : report.UndecodedPictures)
        LogFileAdd(QStringLiteral("CreateSyncDB: picture %1 could not be decoded and was written as stored").arg(name));

    MoveExportPoint(FUserDb, now);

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
