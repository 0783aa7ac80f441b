/*
 * Loads, stores and deletes library pictures through the data module's SQLite connections. Library
 * decoys are read from IDENTIMAGE; own faces and look-alikes are read from and written to
 * USERIMAGE; USERIMAGELINKS holds pairs judged not to be duplicates. GetImage fetches a bitmap
 * lazily and decodes it through ImageDecode, and a refused picture is flagged damaged so it is not
 * read again. LoadFromBitmap normalises new pictures to a PictureSide square, and StoreToDB writes
 * them as PNG. Store and link methods log failures and give false; a database error while loading
 * is logged and rethrown.
 */
#include "challenge/library/ImageObject.h"
#include "core/ErrorReporter.h"
#include "core/Identity.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/images/ImageDecode.h"
#include "core/sync/ChangeStamp.h"

#include <QBuffer>
#include <QPainter>

namespace qm {

TSqliteConnection& LibraryUserDB()
{
    return TMainDM::RequireUserDB();
}

TSqliteConnection& LibraryPictureDB()
{
    return TMainDM::RequireLibDB();
}

QByteArray PictureToPng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString TImageObject::TableName() const
{
    // Look-alikes, own faces and placeholders all map to USERIMAGE; LoadFromDB returns early for
    // placeholders, so they never query it.
    return FAType == iotMain ? QStringLiteral("IDENTIMAGE") : QStringLiteral("USERIMAGE");
}

QString TImageObject::KindName() const
{
    switch (FAType) {
    case iotMain: return QStringLiteral("iotMain");
    case iotCustom: return QStringLiteral("iotCustom");
    case iotUser: return QStringLiteral("iotUser");
    case iotEmpty: break;
    }
    return QStringLiteral("iotEmpty");
}

TSqliteConnection& TImageObject::Connection() const
{
    return FAType == iotMain ? LibraryPictureDB() : LibraryUserDB();
}

const QImage& TImageObject::GetImage()
{
    // The damaged flag stops a picture that failed to decode from being read again on every call.
    if (FImage.isNull() && !FDamaged)
        LoadFromDB();
    return FImage;
}

void TImageObject::LoadFromDB()
{
    if (FAType == iotEmpty)
        return;
    try {
        // The table name comes from the object's own kind, and the ID is bound as a parameter.
        auto st = Connection().Prepare(QStringLiteral("SELECT IMG FROM %1 WHERE ID = :ID").arg(TableName()));
        st.BindInt(QStringLiteral("ID"), FID);
        if (st.Next()) {
            ImageDecode::TResult decoded = ImageDecode::Decode(st.Blob(0));
            if (decoded.Ok()) {
                FImage = std::move(decoded.Image);
                FDamaged = false;
            } else {
                FDamaged = true;
                LogFileAdd(QStringLiteral("TImageObject.LoadFromDB %1: picture %2 cannot be shown: %3")
                               .arg(KindName())
                               .arg(FID)
                               .arg(decoded.Refusal));
            }
        }
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("TImageObject.LoadFromDB %1 error: ").arg(KindName()) + e.Message());
        throw;
    }
}

QRect TImageObject::CenteredSquare(const QSize& size)
{
    const int w = size.width();
    const int h = size.height();
    // For example, a 331 x 300 picture gives an offset of 16 (15.5 rounds to 16), while a 329 x
    // 300 one gives 14 (14.5 rounds to 14).
    auto halfToEven = [](int twice) { // round(twice / 2), halves to even
        int n = twice / 2;
        if (twice % 2 != 0 && n % 2 != 0)
            ++n;
        return n;
    };
    // Equal sides give offset 0 and the whole picture.
    if (w > h)
        return QRect(halfToEven(w - h), 0, h, h);
    return QRect(0, halfToEven(h - w), w, w);
}

void TImageObject::LoadFromBitmap(const QImage& src)
{
    FDamaged = false;
    // The target starts transparent, so a null or empty source leaves a transparent square.
    QImage target(PictureSide, PictureSide, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    // A source already at the right size is only converted to the target format, not redrawn.
    if (src.width() == PictureSide && src.height() == PictureSide) {
        FImage = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return;
    }
    const QRect square = CenteredSquare(src.size());
    if (!src.isNull() && square.width() > 0) {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        // The centred square of the source is scaled into the whole target.
        p.drawImage(QRectF(0, 0, PictureSide, PictureSide), src, QRectF(square));
    }
    FImage = target;
}

bool TImageObject::StoreToDB(bool noDate, bool keepIdentity)
{
    // Only own faces and look-alikes are stored; other kinds return true without touching the
    // database.
    if (FAType != iotCustom && FAType != iotUser)
        return true;
    // The stored IMGTYPE code is 1 for a look-alike and 0 for an own face, not the enum value.
    const int imgType = FAType == iotCustom ? 1 : 0;
    try {
        TSqliteConnection& db = LibraryUserDB();
        // a stored picture listed without its bitmap keeps its picture
        if (FImage.isNull() && FID != -1)
            LoadFromDB();
        const QByteArray png = PictureToPng(FImage);
        if (FID == -1) {
            auto st = db.Prepare(QStringLiteral(
                "INSERT INTO USERIMAGE (IMGTYPE, DATECREATED, ImageTag, IMG, ANAME, UNICKID, USED) "
                "VALUES (:IMGTYPE, :DATECREATED, :ImageTag, :IMG, :ANAME, :UNICKID, 0)"));
            st.BindInt(QStringLiteral("IMGTYPE"), imgType);
            st.BindDouble(QStringLiteral("DATECREATED"), ChangeStamp::Now(db));
            st.BindText(QStringLiteral("ImageTag"), FImageTag);
            st.BindBlob(QStringLiteral("IMG"), png);
            st.BindText(QStringLiteral("ANAME"), FAName);
            // The carried identity is reused only when asked for, when it is non-empty, and when
            // no USERIMAGE row holds it already; otherwise a fresh one is generated.
            const bool keep = keepIdentity && !FUnickID.isEmpty()
                && !db.QueryValue(QStringLiteral("SELECT 1 FROM USERIMAGE WHERE UNICKID = :U LIMIT 1"),
                                  {{QStringLiteral("U"), FUnickID}})
                        .isValid();
            const QString unickId = keep ? FUnickID : GenerateNewID();
            st.BindText(QStringLiteral("UNICKID"), unickId);
            st.Execute();
            // FID and FUnickID change only after Execute returns, so a throwing insert leaves both
            // as they were.
            FID = int(db.LastInsertRowId());
            FUnickID = unickId;
        } else {
            // a picture that cannot be read keeps its stored bytes
            const bool withPicture = !FImage.isNull();
            // The SET list is assembled from optional fragments; e.g. noDate with a picture gives
            // "IMGTYPE=:IMGTYPE, ImageTag=:ImageTag, IMG=:IMG, ANAME=:ANAME". The binds below
            // follow the same two conditions, so every placeholder gets a value.
            const QString sql = QStringLiteral("UPDATE USERIMAGE SET IMGTYPE=:IMGTYPE, %1ImageTag=:ImageTag, %2ANAME=:ANAME "
                                               "WHERE ID=:ID")
                                    .arg(noDate ? QString() : QStringLiteral("DATECREATED=:DATECREATED, "),
                                         withPicture ? QStringLiteral("IMG=:IMG, ") : QString());
            auto st = db.Prepare(sql);
            st.BindInt(QStringLiteral("IMGTYPE"), imgType);
            if (!noDate)
                st.BindDouble(QStringLiteral("DATECREATED"), ChangeStamp::Now(db));
            st.BindText(QStringLiteral("ImageTag"), FImageTag);
            if (withPicture)
                st.BindBlob(QStringLiteral("IMG"), png);
            st.BindText(QStringLiteral("ANAME"), FAName);
            st.BindInt(QStringLiteral("ID"), FID);
            st.Execute();
        }
        return true;
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        LogFileAdd(QStringLiteral("TImageObject.StoreToDB error: ") + message);
        ShowErrorMessage(message);
        return false;
    }
}

bool TImageObject::DeleteFromDB()
{
    // Unlike StoreToDB, other kinds give false here.
    if (FAType != iotCustom && FAType != iotUser)
        return false;
    try {
        TSqliteConnection& db = LibraryUserDB();
        // Both deletes commit together or not at all. Link rows naming this ID on either side go
        // first.
        TSqliteTransaction tx(db);
        db.Exec(QStringLiteral("DELETE FROM USERIMAGELINKS WHERE IMAGE_ID = :ID OR REJECTED_IMAGE_ID = :ID"),
                {{QStringLiteral("ID"), FID}});
        db.Exec(QStringLiteral("DELETE FROM USERIMAGE WHERE ID = :ID"), {{QStringLiteral("ID"), FID}});
        tx.Commit();
        return true;
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TImageObject.DeleteFromDB error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TImageObject::IsRejectedID(int id)
{
    try {
        // Only the direction with this picture as IMAGE_ID is checked; a pair stored the other way
        // round is not found.
        return LibraryUserDB()
            .QueryValue(QStringLiteral("SELECT IMAGE_ID FROM USERIMAGELINKS WHERE IMAGE_ID = :A AND REJECTED_IMAGE_ID = :B"),
                        {{QStringLiteral("A"), FID}, {QStringLiteral("B"), id}})
            .isValid();
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TImageObject.IsRejectedID error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TImageObject::AddRejectedID(int id)
{
    // An existing pair gives true without a second row; if the lookup itself fails, the insert is
    // still tried.
    if (IsRejectedID(id))
        return true;
    try {
        LibraryUserDB().Exec(QStringLiteral("INSERT INTO USERIMAGELINKS (IMAGE_ID, REJECTED_IMAGE_ID) VALUES (:A, :B)"),
                             {{QStringLiteral("A"), FID}, {QStringLiteral("B"), id}});
        return true;
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TImageObject.AddRejectedID error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TImageObject::RemoveRejectedID(int id)
{
    try {
        // Removing a pair that is not stored still succeeds and gives true.
        LibraryUserDB().Exec(QStringLiteral("DELETE FROM USERIMAGELINKS WHERE IMAGE_ID = :A AND REJECTED_IMAGE_ID = :B"),
                             {{QStringLiteral("A"), FID}, {QStringLiteral("B"), id}});
        return true;
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TImageObject.RemoveRejectedID error: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace qm
