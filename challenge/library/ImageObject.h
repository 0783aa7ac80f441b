#pragma once
#include <QImage>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

namespace qm {
class TSqliteConnection;

// Kind of a picture, also the code of TMPUSEDIMG.IMGTYPE.
enum TImageObjectType : quint8 {
    iotMain = 0,   // library decoy (IDENTIMAGE of the picture library)
    iotCustom = 1, // the user's look-alike (USERIMAGE.IMGTYPE 1, "LookALikes")
    iotUser = 2,   // the user's own face (USERIMAGE.IMGTYPE 0, "Familiar")
    iotEmpty = 3   // add-face placeholder, never stored
};

// One picture of the library: its row, its flags and its bitmap, loaded when
// first needed. Storage goes through the data module's connections (UI
// thread only).
class TImageObject {
public:
    // Creation time given to library pictures and placeholders.
    static constexpr double FixedDateCreated = 40597.777344;
    static constexpr int PictureSide = 240;

    TImageObject() = default;
    TImageObject(const TImageObject&) = delete;
    TImageObject& operator=(const TImageObject&) = delete;

    int ID() const { return FID; }
    void SetID(int value) { FID = value; }
    bool Used() const { return FUsed; }
    void SetUsed(bool value) { FUsed = value; }
    QString ImageTag() const { return FImageTag; }
    void SetImageTag(const QString& value) { FImageTag = value; }
    double DateCreated() const { return FDateTime; }
    void SetDateCreated(double value) { FDateTime = value; }
    TImageObjectType AType() const { return FAType; }
    void SetAType(TImageObjectType value) { FAType = value; }
    QString DummyStr() const { return FDummyStr; }
    void SetDummyStr(const QString& value) { FDummyStr = value; }
    QString AName() const { return FAName; }
    void SetAName(const QString& value) { FAName = value; }
    QString UnickID() const { return FUnickID; }
    void SetUnickID(const QString& value) { FUnickID = value; }

    // The bitmap as it is (possibly not loaded yet).
    const QImage& Image() const { return FImage; }
    void SetImage(const QImage& image)
    {
        FImage = image;
        FDamaged = false;
    }
    // The bitmap, read from the database first when it is empty (and not
    // known to be damaged). Throws TSqlError when the row cannot be read.
    const QImage& GetImage();

    // Whether the stored picture was found not to decode (or to exceed the
    // decoding limits); such a picture is never shown in a grid.
    bool Damaged() const { return FDamaged; }
    void SetDamaged(bool value) { FDamaged = value; }

    // Reads the bitmap of row ID from the picture's table, decoding it within
    // the limits of core/images/ImageDecode.h; a picture that is refused
    // leaves the bitmap empty, is flagged Damaged and logged. No row leaves
    // the bitmap as it was. Database failures are logged and thrown again
    // (TSqlError).
    void LoadFromDB();
    // Replaces the bitmap with the centred square of src scaled to 240 x 240.
    void LoadFromBitmap(const QImage& src);
    // The square LoadFromBitmap cuts from a picture of that size: the
    // centred square of the shorter side, offsets rounded half to even.
    static QRect CenteredSquare(const QSize& size);

    // Own faces and look-alikes only (other kinds store nothing and give
    // true). A new picture (ID -1) is inserted with a new row identity and
    // takes its row ID; with keepIdentity, a picture of another copy of the
    // vault keeps the identity it carries there, unless no identity is
    // given or a row of the vault holds it already. A stored one is updated
    // (with the current time as DATECREATED unless noDate). The in-memory
    // DateCreated is not changed. A failure is shown to the user and gives
    // false; a failed insert leaves ID at -1.
    bool StoreToDB(bool noDate, bool keepIdentity = false);
    // Deletes the row of an own face or look-alike with every
    // USERIMAGELINKS row naming it, in one transaction. The object stays;
    // its owner takes it out of its lists (TLibraryManager::RemovePicture
    // does both).
    bool DeleteFromDB();

    // The user's decisions that two pictures are no duplicates.
    bool IsRejectedID(int id);
    bool AddRejectedID(int id);
    bool RemoveRejectedID(int id);

    // "IDENTIMAGE" for library pictures, else "USERIMAGE".
    QString TableName() const;

private:
    TSqliteConnection& Connection() const;
    QString KindName() const;

    int FID = -1;
    QImage FImage;
    bool FDamaged = false;
    bool FUsed = false;
    QString FImageTag;
    double FDateTime = 0;
    TImageObjectType FAType = iotMain;
    QString FDummyStr;
    QString FAName;
    QString FUnickID;
};

using TImageObjectPtr = std::shared_ptr<TImageObject>;
using TImageList = std::vector<TImageObjectPtr>;

// The connection of the user database and of the picture library, through
// the data module; throws TSqlError when no data module is running.
TSqliteConnection& LibraryUserDB();
TSqliteConnection& LibraryPictureDB();

// PNG bytes of a picture, as USERIMAGE.IMG holds them.
QByteArray PictureToPng(const QImage& image);

} // namespace qm
