#include "exchange/sync/SyncPartMerge.h"

#include "core/DayNumber.h"
#include "core/Identity.h"
#include "core/db/SqliteConnection.h"
#include "core/files/DiskSpace.h"
#include "core/files/LocalFault.h"
#include "core/sync/SyncMergeJournal.h"
#include "core/sync/SyncPartWriter.h"
#include "exchange/sync/SyncPartCheck.h"
#include "pictures/compare/KnownFaces.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <optional>
#include <limits>

namespace qm {
namespace {

// Binds the texts of a row to the statement's parameters of the same names.
void BindTexts(TSqliteStatement& st, const QStringList& names, const QStringList& values)
{
    for (int i = 0; i < names.size(); ++i)
        st.BindText(names.at(i), values.at(i));
}

} // namespace

TSyncPartMerge::TSyncPartMerge(TSqliteConnection& user, TSqliteConnection& part, const QString& outgoingFolder,
                               TClock clock)
    : FUser(user), FPart(part), FOutgoingFolder(outgoingFolder), FClock(clock ? std::move(clock) : TClock(NowAsStamp))
{
}

const QStringList& TSyncPartMerge::OptionTextColumns()
{
    static const QStringList columns = {
        QStringLiteral("FIRSTNAME"), QStringLiteral("MINAME"), QStringLiteral("LASTNAME"), QStringLiteral("FULLNAME"),
        QStringLiteral("CITY"),      QStringLiteral("STREET"), QStringLiteral("STATE"),    QStringLiteral("MOBILE"),
        QStringLiteral("WORK"),      QStringLiteral("HOME"),   QStringLiteral("SSN"),      QStringLiteral("ZIP"),
        QStringLiteral("DRIVERS"),   QStringLiteral("GENDER"), QStringLiteral("EMAIL1"),   QStringLiteral("EMAIL2"),
        QStringLiteral("EMAIL3"),    QStringLiteral("EMAIL4"), QStringLiteral("EMAIL5"),   QStringLiteral("EMAIL6")};
    return columns;
}

// --- reading -------------------------------------------------------------------------

std::vector<TPartFace> TSyncPartMerge::ReadFaces(double now)
{
    std::vector<TPartFace> faces;
    TLocalTimes local; // (an older version's part holds local times alone)
    const TUtcCopy utc = UtcCopyColumns(FPart, QStringLiteral("USERIMAGE"), QStringLiteral("DATECREATED"));
    ForEachCheckedRow(
        FPart, QStringLiteral("USERIMAGE"),
        QStringList{QStringLiteral("IMG"), QStringLiteral("ImageTag"), QStringLiteral("DATECREATED"),
                    QStringLiteral("DATECREATED"), QStringLiteral("AName"), QStringLiteral("UNICKID")}
            + utc.Names,
        QStringLiteral("SELECT IMG, ImageTag, DATECREATED, ROUND(DATECREATED, 10) AS DT, AName, UNICKID, %1 FROM "
                       "USERIMAGE")
            .arg(utc.Sql),
        [&faces, &local, now](const TCheckedRow& c, const TSqliteStatement&) {
            TPartFace f;
            f.Png = c.Picture(0).Png;
            f.ImageTag = c.Text(1);
            f.DateCreated = c.ChangeTime(2, 6, &local, now);
            f.AName = c.Text(4);
            f.UnickID = c.Text(5);
            faces.push_back(std::move(f));
        },
        {}, &FRefusedRows);
    return faces;
}

std::vector<TCardClass> TSyncPartMerge::ReadCards(double now)
{
    std::vector<TCardClass> cards;
    TLocalTimes local; // (an older version's part holds local times alone)
    const TUtcCopy utc = UtcCopyColumns(FPart, QStringLiteral("CARDS"), QStringLiteral("LASTUPDATED"));
    ForEachCheckedRow(
        FPart, QStringLiteral("CARDS"),
        QStringList{QStringLiteral("POS"), QStringLiteral("ISSUED"), QStringLiteral("LASTUPDATED"),
                    QStringLiteral("LASTUPDATED"), QStringLiteral("Brand"), QStringLiteral("Name"), QStringLiteral("No"),
                    QStringLiteral("UNICKID"), QStringLiteral("CVV"), QStringLiteral("ExpDate"), QStringLiteral("Note"),
                    QStringLiteral("PROCBY"), QStringLiteral("CARDNAME")}
            + utc.Names,
        QStringLiteral("SELECT POS, ISSUED, LASTUPDATED, ROUND(LASTUPDATED, 10) AS LA, Brand, Name, No, UNICKID, CVV, "
                       "ExpDate, Note, PROCBY, CARDNAME, %1 FROM CARDS")
            .arg(utc.Sql),
        [&cards, &local, now](const TCheckedRow& c, const TSqliteStatement&) {
            TCardClass card;
            card.pos = c.IntegerIn(0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            card.Issued = c.Text(1);
            card.LastUpdated = c.ChangeTime(2, 13, &local, now);
            card.Brand = c.Text(4);
            card.Name = c.Text(5);
            card.No = c.Text(6);
            card.UnickID = c.Text(7);
            card.CVV = c.Text(8);
            card.ExpDate = c.Text(9);
            card.Note = c.Text(10);
            card.ProcBy = c.Text(11);
            card.CardName = c.Text(12);
            cards.push_back(std::move(card));
        },
        {}, &FRefusedRows);
    return cards;
}

std::vector<TSplashImageClass> TSyncPartMerge::ReadCovers(double now)
{
    std::vector<TSplashImageClass> covers;
    TLocalTimes local; // (an older version's part holds local times alone)
    const TUtcCopy utc = UtcCopyColumns(FPart, QStringLiteral("SPLASHIMAGES"), QStringLiteral("LASTUPDATED"));
    ForEachCheckedRow(
        FPart, QStringLiteral("SPLASHIMAGES"),
        QStringList{QStringLiteral("IMG"), QStringLiteral("TYPE_USER"), QStringLiteral("CODE"),
                    QStringLiteral("LASTUPDATED"), QStringLiteral("LASTUPDATED"), QStringLiteral("NAMEDATE"),
                    QStringLiteral("MESSAGE"), QStringLiteral("UNICKID")}
            + utc.Names,
        QStringLiteral("SELECT IMG, TYPE_USER, CODE, LASTUPDATED, ROUND(LASTUPDATED, 10) AS LU, NAMEDATE, MESSAGE, "
                       "UNICKID, %1 FROM SPLASHIMAGES")
            .arg(utc.Sql),
        [&covers, &local, now](const TCheckedRow& c, const TSqliteStatement&) {
            TSplashImageClass s;
            s.Png = c.Picture(0).Png;
            s.type_user = c.IntegerIn(1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            s.code = c.Text(2);
            s.LastUpdated = c.ChangeTime(3, 8, &local, now);
            s.namedate = c.Text(5);
            s.msg = c.Text(6);
            s.UnickID = c.Text(7);
            covers.push_back(std::move(s));
        },
        {}, &FRefusedRows);
    return covers;
}

std::vector<TOptionObject> TSyncPartMerge::ReadOptions(double now)
{
    const QStringList& texts = OptionTextColumns();
    const int n = int(texts.size());
    std::vector<TOptionObject> options;
    TLocalTimes local; // (an older version's part holds local times alone)
    const TUtcCopy utc = UtcCopyColumns(FPart, QStringLiteral("OPTIONS"), QStringLiteral("LASTUPDATED"));
    ForEachCheckedRow(
        FPart, QStringLiteral("OPTIONS"),
        texts + QStringList{QStringLiteral("LASTUPDATED"), QStringLiteral("LASTUPDATED"), QStringLiteral("DOB")}
            + utc.Names,
        QStringLiteral("SELECT %1, LASTUPDATED, ROUND(LASTUPDATED, 10) AS LA, DOB, %2 FROM OPTIONS")
            .arg(texts.join(QStringLiteral(", ")), utc.Sql),
        [&options, &local, n, now](const TCheckedRow& c, const TSqliteStatement&) {
            TOptionObject o;
            for (int i = 0; i < n; ++i)
                o.Texts << c.Text(i);
            o.LastUpdated = c.ChangeTime(n, n + 3, &local, now);
            o.DOB = c.Date(n + 2).value_or(0);
            options.push_back(std::move(o));
        },
        {}, &FRefusedRows);
    return options;
}

// --- writing ---------------------------------------------------------------------------

int TSyncPartMerge::MergeFaces(const std::vector<TPartFace>& faces)
{
    if (faces.empty())
        return 0;
    // A face the vault holds already, by row identity or as the same
    // picture in either list, is never stored again nor changed: an own
    // face that is a look-alike here would stand beside itself in the
    // challenge. Faces of the part count once each as well.
    TKnownFaces known;
    known.Load(FUser);
    auto insert = FUser.Prepare(QStringLiteral(
        "INSERT INTO USERIMAGE (IMGTYPE, DATECREATED, ImageTag, IMG, ANAME, UNICKID, USED) SELECT :IMGTYPE, "
        ":DATECREATED, :ImageTag, :IMG, :ANAME, :UNICKID, 0 WHERE NOT EXISTS (SELECT ID FROM USERIMAGE WHERE "
        "UNICKID=:UNICKID2)"));
    int added = 0;
    for (const TPartFace& f : faces) {
        const QImage picture = TKnownFaces::Decode(f.Png); // checked when the part was read
        if (known.Holds(f.UnickID, picture))
            continue;
        // A face without an identity gets one: it would match every other
        // face without one.
        const QString identity = f.UnickID.isEmpty() ? GenerateNewID() : f.UnickID;
        insert.Reset();
        insert.BindInt(QStringLiteral("IMGTYPE"), 0)
            .BindDouble(QStringLiteral("DATECREATED"), f.DateCreated)
            .BindText(QStringLiteral("ImageTag"), f.ImageTag)
            .BindBlob(QStringLiteral("IMG"), f.Png)
            .BindText(QStringLiteral("ANAME"), f.AName)
            .BindText(QStringLiteral("UNICKID"), identity)
            .BindText(QStringLiteral("UNICKID2"), identity);
        if (insert.Execute() > 0) {
            known.Add(iotUser, identity, picture);
            ++added;
        }
    }
    return added;
}

namespace {

// The rule of cards and lock-screen pictures: a row of the part replaces
// the local rows of its identity unless one of them is strictly newer. Rows
// are matched by identity alone, so a part's row without one is passed over
// (it would match every local row without one).
template <class T>
int ReplaceUnlessLocalNewer(TSqliteConnection& user, const QString& table, const QString& insertSql,
                            const std::vector<T>& rows, const std::function<void(TSqliteStatement&, const T&)>& bind)
{
    auto newer = user.Prepare(
        QStringLiteral("SELECT ID FROM %1 WHERE UNICKID = :UNICKID AND LASTUPDATED > :LASTUPDATED").arg(table));
    auto remove = user.Prepare(QStringLiteral("DELETE FROM %1 WHERE UNICKID = :UNICKID").arg(table));
    auto insert = user.Prepare(insertSql);
    int written = 0;
    for (const T& row : rows) {
        if (row.UnickID.isEmpty())
            continue;
        newer.Reset();
        newer.BindText(QStringLiteral("UNICKID"), row.UnickID).BindDouble(QStringLiteral("LASTUPDATED"), row.LastUpdated);
        if (newer.Next())
            continue; // the local row is strictly newer
        remove.Reset();
        remove.BindText(QStringLiteral("UNICKID"), row.UnickID);
        remove.Execute();
        insert.Reset();
        bind(insert, row);
        insert.BindText(QStringLiteral("UNICKID"), row.UnickID).BindDouble(QStringLiteral("LASTUPDATED"), row.LastUpdated);
        insert.Execute();
        ++written;
    }
    return written;
}

} // namespace

int TSyncPartMerge::MergeCards(const std::vector<TCardClass>& cards)
{
    return ReplaceUnlessLocalNewer<TCardClass>(
        FUser, QStringLiteral("CARDS"),
        QStringLiteral("INSERT INTO CARDS (ISSUED, BRAND, PROCBY, CARDNAME, NAME, NO, CVV, EXPDATE, NOTE, POS, "
                       "LASTUPDATED, UNICKID) VALUES (:ISSUED, :BRAND, :PROCBY, :CARDNAME, :NAME, :NO, :CVV, :EXPDATE, "
                       ":NOTE, :POS, :LASTUPDATED, :UNICKID)"),
        cards, [](TSqliteStatement& st, const TCardClass& card) {
            BindTexts(st,
                      {QStringLiteral("ISSUED"), QStringLiteral("BRAND"), QStringLiteral("PROCBY"),
                       QStringLiteral("CARDNAME"), QStringLiteral("NAME"), QStringLiteral("NO"), QStringLiteral("CVV"),
                       QStringLiteral("EXPDATE"), QStringLiteral("NOTE")},
                      {card.Issued, card.Brand, card.ProcBy, card.CardName, card.Name, card.No, card.CVV, card.ExpDate,
                       card.Note});
            st.BindInt(QStringLiteral("POS"), card.pos);
        });
}

int TSyncPartMerge::MergeCovers(const std::vector<TSplashImageClass>& covers)
{
    return ReplaceUnlessLocalNewer<TSplashImageClass>(
        FUser, QStringLiteral("SPLASHIMAGES"),
        QStringLiteral("INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, CODE, NAMEDATE, MESSAGE, UNICKID, LASTUPDATED)VALUES "
                       "(:IMG, :TYPE_USER, :CODE, :NAMEDATE, :MESSAGE, :UNICKID, :LASTUPDATED)"),
        covers, [](TSqliteStatement& st, const TSplashImageClass& s) {
            st.BindBlob(QStringLiteral("IMG"), s.Png)
                .BindInt(QStringLiteral("TYPE_USER"), s.type_user)
                .BindText(QStringLiteral("CODE"), s.code)
                .BindText(QStringLiteral("NAMEDATE"), s.namedate)
                .BindText(QStringLiteral("MESSAGE"), s.msg);
        });
}

int TSyncPartMerge::MergeOptions(const std::vector<TOptionObject>& options)
{
    const QStringList& texts = OptionTextColumns();
    QStringList sets;
    for (const QString& c : texts)
        sets << QStringLiteral("%1 = :%1").arg(c);
    auto newer = FUser.Prepare(QStringLiteral("SELECT ID FROM OPTIONS WHERE LASTUPDATED > :LASTUPDATED"));
    auto update = FUser.Prepare(QStringLiteral("UPDATE OPTIONS SET %1, LASTUPDATED = :LASTUPDATED, DOB = :DOB")
                                    .arg(sets.join(QStringLiteral(", "))));
    int written = 0;
    for (const TOptionObject& o : options) {
        newer.Reset();
        newer.BindDouble(QStringLiteral("LASTUPDATED"), o.LastUpdated);
        if (newer.Next())
            continue; // the local settings row is strictly newer
        update.Reset();
        BindTexts(update, texts, o.Texts);
        update.BindDouble(QStringLiteral("LASTUPDATED"), o.LastUpdated).BindDouble(QStringLiteral("DOB"), o.DOB);
        update.Execute();
        ++written;
    }
    return written;
}

// --- the part ----------------------------------------------------------------------------

TSyncPartResult TSyncPartMerge::Run()
{
    const double now = FClock();
    TSyncManager records(FUser, FPart, [now] { return now; });

    // Everything is read and checked before anything is written.
    CheckSyncObjects(FPart);
    const auto has = [this](const char* table) { return FPart.TableExists(QLatin1String(table)); };
    // Pictures are decoded to be checked: a part holds a bounded number.
    qint64 pictures = 0;
    for (const char* table : {"USERIMAGE", "SPLASHIMAGES"})
        if (has(table))
            pictures += FPart.QueryValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong();
    if (pictures > SyncLimits::MaxPictures)
        throw TSyncRefusal(
            QStringLiteral("it holds %1 pictures, more than the %2 a part may hold").arg(pictures).arg(SyncLimits::MaxPictures));
    CheckPartPixels(FPart, {QStringLiteral("USERIMAGE"), QStringLiteral("SPLASHIMAGES")});
    const bool hasRecords = has("RECORDS");
    const std::vector<TSyncRecordRow> recordRows = hasRecords ? records.ReadRecords() : std::vector<TSyncRecordRow>();
    const std::vector<TPartFace> faces = has("USERIMAGE") ? ReadFaces(now) : std::vector<TPartFace>();
    const std::vector<TCardClass> cards = has("CARDS") ? ReadCards(now) : std::vector<TCardClass>();
    const std::vector<TSplashImageClass> covers = has("SPLASHIMAGES") ? ReadCovers(now) : std::vector<TSplashImageClass>();
    const std::vector<TOptionObject> options = has("OPTIONS") ? ReadOptions(now) : std::vector<TOptionObject>();

    TSyncPartResult result;
    // The outgoing part is a file of its own: when the merge is undone, a
    // file it created goes too (the export point it moved is rolled back,
    // so the same changes leave again with the next part).
    const QString outgoingPath = FOutgoingFolder + QLatin1Char('/') + TSyncPartWriter::FileNameFor(now);
    const bool outgoingExisted = QFile::exists(outgoingPath);
    // The latest stamp the part brings: every change saved here after the
    // merge is stamped after it, or it would lose to the change it followed
    // (a device whose clock runs ahead sent the part).
    std::optional<double> takenIn;
    const auto takeIn = [&takenIn](double stamp) { takenIn = std::max(takenIn.value_or(stamp), stamp); };
    for (const TSyncRecordRow& r : recordRows)
        takeIn(r.LastUpdated);
    for (const TPartFace& f : faces)
        takeIn(f.DateCreated);
    for (const TCardClass& c : cards)
        takeIn(c.LastUpdated);
    for (const TSplashImageClass& c : covers)
        takeIn(c.LastUpdated);
    for (const TOptionObject& o : options)
        takeIn(o.LastUpdated);
    // The export point the merge moves to (now, unless the clock went back
    // or the part brings later stamps): the note's mark that the merge
    // committed.
    // (an earlier version's merge may have left stamps and the export point
    // ahead of every date the others take in: they come back first)
    ChangeStamp::BringBackFromAhead(FUser, now);
    const double exportPoint = TSyncPartWriter::MergeExportPoint(FUser, now, takenIn);
    // A kill from here on is settled at the next start by the note.
    if (!FPartFile.isEmpty() && !SyncMergeJournal::Write(FPartFile, {exportPoint, outgoingPath, !outgoingExisted})) {
        // The note is this computer's file: the part is not to be blamed.
        const QString folder = QFileInfo(FPartFile).absolutePath();
        throw TLocalFaultError(DiskSpace::LacksRoom(folder, DiskSpace::MegaByte)
                                   ? TLocalFault{DiskSpace::FullMessage(folder), true}
                                   : TLocalFault{QStringLiteral("no note of the merge can be written beside the part"), false});
    }
    try {
        TSqliteTransaction tx(FUser);
        // Local changes since the last export leave first, while the export
        // point still marks them.
        const TSyncPartReport outgoing = TSyncPartWriter(FUser, FOutgoingFolder, [now] { return now; }).Write();
        result.OutgoingPart = outgoing.FileName;
        if (hasRecords)
            records.MergeRecords(recordRows);
        result.Stats = records.Stats();
        result.FacesInPart = int(faces.size());
        result.FacesAdded = MergeFaces(faces);
        result.CardsWritten = MergeCards(cards);
        result.CoversWritten = MergeCovers(covers);
        result.OptionsWritten = MergeOptions(options);
        FUser.Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = :LASTEXPORT"),
                   {{QStringLiteral("LASTEXPORT"), exportPoint}});
        tx.Commit();
        // (a destination's script is read for its service block as it is
        // written: a malformed one is refused there)
        result.RefusedRows = records.RefusedRows() + FRefusedRows;
    } catch (...) {
        if (!result.OutgoingPart.isEmpty() && !outgoingExisted)
            QFile::remove(result.OutgoingPart);
        if (!FPartFile.isEmpty())
            SyncMergeJournal::Remove(FPartFile);
        throw;
    }
    return result;
}

} // namespace qm
