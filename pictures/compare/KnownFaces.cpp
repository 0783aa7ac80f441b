/*
 * Keeps what the vault already holds so that incoming faces can be checked against it. It holds a
 * set of identities, a set of pixel keys, and one comparison signature per face, split by kind.
 * Load rebuilds all of these from USERIMAGE and Add extends them for one face; the Holds and
 * IsNear queries read them. Stored and incoming pictures both pass through PictureKey, so equal
 * pixels meet in the same set.
 */
#include "pictures/compare/KnownFaces.h"

#include "core/db/SqliteConnection.h"
#include "core/images/ImageDecode.h"
#include "pictures/compare/CompareModel.h"
#include "pictures/packs/FacePackFormat.h"

#include <QCryptographicHash>

namespace qm {

// With NearThreshold at 20, this requires SliderDefault to be 80. Changing either one alone stops
// the build.
static_assert(TKnownFaces::NearThreshold == 100 - TCompareModel::SliderDefault,
              "the duplicate finder's threshold at its slider's design value");

QByteArray TKnownFaces::PictureKey(const QImage& picture)
{
    if (picture.isNull())
        return {};
    // Converting first lets equal pixels in different formats give the same key.
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The size is hashed first, so a 2x3 and a 3x2 picture with the same pixel bytes still get
    // different keys.
    const qint32 size[2] = {pixels.width(), pixels.height()};
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(size), sizeof size));
    // Only width * 4 bytes of each row are hashed, which leaves out any scan-line padding.
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    for (int y = 0; y < pixels.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(pixels.constScanLine(y)), rowBytes));
    return hash.result();
}

QImage TKnownFaces::Decode(const QByteArray& bytes) { return ImageDecode::Decode(bytes).Image; }

void TKnownFaces::Load(TSqliteConnection& db)
{
    FIdentities.clear();
    FPictures.clear();
    FOwn.clear();
    FLookAlikes.clear();
    // IMGTYPE 0 is read as own faces (iotUser) and 1 as look-alikes (iotCustom).
    auto st = db.Prepare(QStringLiteral("SELECT IMGTYPE, UNICKID, IMG FROM USERIMAGE WHERE IMGTYPE IN (0, 1)"));
    while (st.Next()) {
        Add(st.Int(0) == 0 ? iotUser : iotCustom, st.Text(1), Decode(st.Blob(2)));
    }
}

void TKnownFaces::Add(TImageObjectType kind, const QString& unickID, const QImage& picture)
{
    // An empty identity is never recorded, which matches HoldsIdentity refusing empty IDs.
    if (!unickID.isEmpty())
        FIdentities.insert(unickID);
    // A null picture, such as one that failed to decode, is known by identity only and gets no
    // signature.
    if (picture.isNull())
        return;
    FPictures.insert(PictureKey(picture));
    // As a face pack carries it.
    FPictures.insert(PictureKey(FacePack::ReduceFace(picture)));
    auto face = std::make_shared<TImageObject>();
    face->SetAType(kind);
    face->SetUnickID(unickID);
    (kind == iotUser ? FOwn : FLookAlikes).push_back(std::make_unique<TCompareImage>(face, picture));
}

bool TKnownFaces::HoldsIdentity(const QString& unickID) const
{
    return !unickID.isEmpty() && FIdentities.contains(unickID);
}

bool TKnownFaces::HoldsPicture(const QImage& picture) const
{
    return !picture.isNull() && FPictures.contains(PictureKey(picture));
}

bool TKnownFaces::IsNear(const QImage& picture, TImageObjectType kind) const
{
    const TCompareImageArray& faces = kind == iotUser ? FOwn : FLookAlikes;
    if (picture.isNull() || faces.empty())
        return false;
    // The candidate gets a fresh image object, since only its picture is compared. The search
    // starts at 0 to cover the whole list.
    const TCompareImage candidate(std::make_shared<TImageObject>(), picture);
    return candidate.FindDuplicate(faces, NearThreshold, 0) >= 0;
}

} // namespace qm
