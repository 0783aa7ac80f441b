/*
 * Reads, writes and deletes SPLASHIMAGES rows. AddSplashRowToDB is the single insert. Both
 * AddBitmapToDB overloads encode the bitmap as PNG into a TSplashRow and pass it through that
 * insert; the second overload first fetches the user database through TMainDM::RequireUserDB.
 * Failures are logged and turned into -1, false or a null image. ReadSplashRow is the exception:
 * its database errors go on to the caller.
 */
#include "pictures/album/SplashImageStore.h"
#include "challenge/library/ImageObject.h"
#include "core/Identity.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/images/ImageDecode.h"
#include "core/sync/ChangeStamp.h"
#include "core/sync/SyncPartWriter.h"

namespace qm {

int AddSplashRowToDB(TSqliteConnection& db, const TSplashRow& row, bool writeSyncPart)
{
    int id = -1;
    try {
        // A row given back (undo) takes its old ID again while that is free.
        const bool sameId = row.ID > 0
            && db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM SPLASHIMAGES WHERE ID = :ID"),
                             {{QStringLiteral("ID"), row.ID}})
                       .toInt()
                == 0;
        // When the row has no ID (0 or less) or its old ID is taken, the statement leaves ID out
        // and the database gives the row a new one. Otherwise the two statements are the same.
        auto st = db.Prepare(
            sameId ? QStringLiteral("INSERT INTO SPLASHIMAGES (ID, IMG, TYPE_USER, CODE, NAMEDATE, MESSAGE, UNICKID, "
                                    "LASTUPDATED) VALUES (:ID, :IMG, :TYPE_USER, :CODE, :NAMEDATE, :MESSAGE, :UNICKID, "
                                    ":LASTUPDATED)")
                   : QStringLiteral("INSERT INTO SPLASHIMAGES (IMG, TYPE_USER, CODE, NAMEDATE, MESSAGE, UNICKID, "
                                    "LASTUPDATED) VALUES (:IMG, :TYPE_USER, :CODE, :NAMEDATE, :MESSAGE, :UNICKID, "
                                    ":LASTUPDATED)"));
        if (sameId)
            st.BindInt(QStringLiteral("ID"), row.ID);
        st.BindBlob(QStringLiteral("IMG"), row.Img);
        st.BindInt(QStringLiteral("TYPE_USER"), row.TypeUser);
        st.BindText(QStringLiteral("CODE"), row.Code);
        st.BindText(QStringLiteral("NAMEDATE"), row.NameDate);
        st.BindText(QStringLiteral("MESSAGE"), row.Message);
        // A given UnickID is kept, so a row put back by undo keeps its identity. An empty one gets
        // a fresh identity.
        st.BindText(QStringLiteral("UNICKID"), row.UnickID.isEmpty() ? GenerateNewID() : row.UnickID);
        // A given stamp is stored as is, which keeps the original time on a restored row. None
        // means ChangeStamp::Now for this connection.
        st.BindDouble(QStringLiteral("LASTUPDATED"), row.LastUpdated ? *row.LastUpdated : ChangeStamp::Now(db));
        st.Execute();
        // LastInsertRowId gives the row's ID in both branches, so a reused ID comes back the same
        // as a new one.
        id = int(db.LastInsertRowId());
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("AddBitmapToDB: ") + QString::fromUtf8(e.what()));
        return -1;
    }
    // This point is reached only after a successful insert. The sync part is written only for user
    // covers, only when a main data module exists, and only when this connection is that module's
    // UserDB itself, compared by address.
    if (writeSyncPart && row.TypeUser == srkUser && TMainDM::Instance() && &db == &TMainDM::Instance()->UserDB())
        CreateSyncDB();
    return id;
}

int AddBitmapToDB(TSqliteConnection& db, const QImage& bitmap, int typeUser, const QString& code, bool writeSyncPart)
{
    // A null bitmap gives -1 before any encoding or database work.
    if (bitmap.isNull())
        return -1;
    TSplashRow row;
    row.Img = PictureToPng(bitmap);
    row.TypeUser = typeUser;
    row.Code = code;
    return AddSplashRowToDB(db, row, writeSyncPart);
}

int AddBitmapToDB(const QImage& bitmap, int typeUser, const QString& code)
{
    try {
        // Any exception from RequireUserDB or from the insert path is logged here and gives -1.
        return AddBitmapToDB(TMainDM::RequireUserDB(), bitmap, typeUser, code);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("AddBitmapToDB: ") + QString::fromUtf8(e.what()));
        return -1;
    }
}

std::optional<TSplashRow> ReadSplashRow(TSqliteConnection& db, int id)
{
    auto st = db.Prepare(QStringLiteral("SELECT ID, IMG, TYPE_USER, CODE, NAMEDATE, MESSAGE, UNICKID, LASTUPDATED "
                                        "FROM SPLASHIMAGES WHERE ID = :ID"));
    st.BindInt(QStringLiteral("ID"), id);
    if (!st.Next())
        return std::nullopt;
    TSplashRow row;
    row.ID = int(st.Int(0));
    row.Img = st.Blob(1);
    row.TypeUser = int(st.Int(2));
    row.Code = st.Text(3);
    row.NameDate = st.Text(4);
    row.Message = st.Text(5);
    row.UnickID = st.Text(6);
    // A NULL LASTUPDATED stays unset rather than becoming 0, so putting the row back through
    // AddSplashRowToDB stamps it with the current time.
    if (!st.IsNull(7))
        row.LastUpdated = st.Double(7);
    return row;
}

bool DeleteSplashRow(TSqliteConnection& db, int id)
{
    try {
        db.Exec(QStringLiteral("DELETE FROM SPLASHIMAGES WHERE ID = :ID"), {{QStringLiteral("ID"), id}});
        return true;
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("DeleteSplashRow: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

QImage LoadSplashBitmapFromDB(TSqliteConnection& db, int id)
{
    try {
        auto st = db.Prepare(QStringLiteral("SELECT IMG FROM SPLASHIMAGES WHERE ID = :ID"));
        st.BindInt(QStringLiteral("ID"), id);
        // A missing row and a row with a NULL IMG both give a null image without any log entry.
        if (!st.Next() || st.IsNull(0))
            return {};
        ImageDecode::TResult decoded = ImageDecode::Decode(st.Blob(0));
        // A refusal is logged with its reason. The decoder's image is returned either way.
        if (!decoded.Ok())
            LogFileAdd(QStringLiteral("LoadSplashBitmapFromDB: picture %1 refused: %2").arg(id).arg(decoded.Refusal));
        return decoded.Image;
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("LoadSplashBitmapFromDB: ") + QString::fromUtf8(e.what()));
        return {};
    }
}

} // namespace qm
