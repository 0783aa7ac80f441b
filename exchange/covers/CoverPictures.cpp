/*
 * Changes and deletes the user's own cover rows of SPLASHIMAGES. The overloads that take a
 * connection let database errors through to the caller. The ones without a connection run on
 * TMainDM::RequireUserDB, write any std::exception to the log and give false.
 */
#include "exchange/covers/CoverPictures.h"
#include "challenge/library/ImageObject.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/sync/ChangeStamp.h"
#include "core/sync/SyncPartWriter.h"

namespace qm {

bool ChangeBitmapInDB(TSqliteConnection& db, const QImage& bitmap, int index)
{
    if (bitmap.isNull() || index < 0)
        return false;
    const QVariantMap id{{QStringLiteral("ID"), index}};
    // The lookup checks that the ID is a user cover before the update; no matching row gives false
    // and writes nothing.
    if (!db.QueryValue(QStringLiteral("SELECT ID FROM SPLASHIMAGES WHERE TYPE_USER = 1 AND ID = :ID"), id).isValid())
        return false;
    auto st = db.Prepare(QStringLiteral("UPDATE SPLASHIMAGES SET IMG = :IMG, TYPE_USER = :TYPE_USER, "
                                        "LASTUPDATED = :LASTUPDATED WHERE ID = :ID"));
    st.BindBlob(QStringLiteral("IMG"), PictureToPng(bitmap));
    st.BindInt(QStringLiteral("TYPE_USER"), 1);
    st.BindDouble(QStringLiteral("LASTUPDATED"), ChangeStamp::Now(db));
    st.BindInt(QStringLiteral("ID"), index);
    st.Execute();
    // A sync part is written only when db is the main data module's user database; a change made
    // on another connection writes none.
    if (TMainDM::Instance() && &db == &TMainDM::Instance()->UserDB())
        CreateSyncDB();
    return true;
}

bool ChangeBitmapInDB(const QImage& bitmap, int index)
{
    try {
        return ChangeBitmapInDB(TMainDM::RequireUserDB(), bitmap, index);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("ChangeBitmapInDB: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool DeleteBitmapFromDB(TSqliteConnection& db, int index)
{
    if (index <= 0)
        return false;
    // Exec gives the count of rows deleted, so an ID that is missing or of another TYPE_USER gives
    // false.
    return db.Exec(QStringLiteral("DELETE FROM SPLASHIMAGES WHERE TYPE_USER = 1 AND ID = :ID"),
                   {{QStringLiteral("ID"), index}}) > 0;
}

bool DeleteBitmapFromDB(int index)
{
    try {
        return DeleteBitmapFromDB(TMainDM::RequireUserDB(), index);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("DeleteBitmapFromDB: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace qm
