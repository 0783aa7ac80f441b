#pragma once
#include "challenge/library/ImageObject.h"
#include "pictures/compare/CompareImage.h"

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QString>

namespace qm {
class TSqliteConnection;

// The user's own faces and look-alikes as the vault holds them, for the
// roads that bring faces from outside (face packs, sync parts, the sync of
// another copy): a face the vault holds already, by row identity or as the
// same picture, in either list, is not stored again; and a face that the
// duplicate finder's signature puts close to a face of a list is marked
// before it joins the other list, where it would stand beside its copy in
// the challenge (one as a face of the user's, the other as a decoy).
//
// The same picture: the same pixels, or the pixels a face pack carries of
// a vault face (packs reduce faces to FacePack::FaceSide).
//
// UI thread (the faces are read through the connection given).
class TKnownFaces {
public:
    // The duplicate finder's threshold at its slider's design value.
    static constexpr float NearThreshold = 20.0f;

    // Reads every own face and look-alike of the vault (USERIMAGE) anew.
    // A picture that does not decode is known by its identity only. Throws
    // TSqlError.
    void Load(TSqliteConnection& db);
    // A face stored since (or waiting to be stored: a second copy of it is
    // then known as well).
    void Add(TImageObjectType kind, const QString& unickID, const QImage& picture);

    bool HoldsIdentity(const QString& unickID) const;
    bool HoldsPicture(const QImage& picture) const;
    // Either of the two above.
    bool Holds(const QString& unickID, const QImage& picture) const { return HoldsIdentity(unickID) || HoldsPicture(picture); }
    // Whether a face of that kind (iotUser: own faces, iotCustom:
    // look-alikes) lies within NearThreshold of the picture.
    bool IsNear(const QImage& picture, TImageObjectType kind) const;

    int Count() const { return int(FOwn.size() + FLookAlikes.size()); }

    // The key of a picture's pixels: equal for equal pixels (whatever the
    // image format), empty for a null picture.
    static QByteArray PictureKey(const QImage& picture);
    // A stored picture's bytes decoded within the limits of
    // core/images/ImageDecode.h; null when they are refused.
    static QImage Decode(const QByteArray& bytes);

private:
    QSet<QString> FIdentities;
    QSet<QByteArray> FPictures;
    TCompareImageArray FOwn;
    TCompareImageArray FLookAlikes;
};

} // namespace qm
