/*
 * Builds the names, index lines, picture size and location that the writers and the reader of face
 * packs share. Every function here only computes a value, apart from ReduceFace's painting and
 * PackPath's lookup of the data folder.
 */
#include "pictures/packs/FacePackFormat.h"
#include "challenge/library/PictureTag.h"
#include "core/AppPaths.h"
#include "core/files/DataFolders.h"
#include "pictures/effects/BitmapHelpers.h"

#include <QPainter>

namespace qm::FacePack {

QString Stamp(const QDateTime& moment) { return moment.toString(QStringLiteral("yyMMddHHmmss")); }

QString Counter(int count) { return QString::asprintf("%.3d", count); }

// "ABCD" gives "ABC", while "AB" and an empty tag come back unchanged.
QString Tag3(const QString& tag) { return tag.size() >= 4 ? tag.left(3) : tag; }

QString CutTag(const QString& raw)
{
    // Characters beyond PictureTag::Positions are dropped, and each remaining character i must be
    // Unset or one of PictureTag::Letters(i), else it is replaced by Unset.
    QString tag = raw.left(PictureTag::Positions);
    for (int i = 0; i < tag.size(); ++i)
        if (tag.at(i) != PictureTag::Unset && !PictureTag::Letters(i).contains(tag.at(i)))
            tag[i] = PictureTag::Unset;
    return tag;
}

QString FaceEntryName(int id, const QString& tag3, const QString& stamp, int counter)
{
    // With id 12, tag3 "AB" and counter 7 this gives "Id12_AB<stamp>_007.jpg"; tag3 and stamp are
    // joined without a separator.
    return QStringLiteral("Id%1_%2%3_%4.jpg").arg(id).arg(tag3, stamp, Counter(counter));
}

QString AlbumEntryName(int id, const QString& stamp, int counter)
{
    return QStringLiteral("Id%1_%2_%3.jpg").arg(id).arg(stamp, Counter(counter));
}

QString IndexLine(const QString& entryName, const QString& tag3) { return entryName + QStringLiteral(" \\ ") + tag3; }

QImage ReduceFace(const QImage& face)
{
    // A null image, or one already within FaceSide on both sides such as 60 x 71, is returned as
    // it is.
    if (face.isNull() || (face.width() <= FaceSide && face.height() <= FaceSide))
        return face;
    const QImage fitted = ResizeBitmap(face, FaceSide, FaceSide, false);
    QImage out(FaceSide, FaceSide, QImage::Format_ARGB32);
    // The ARGB32 canvas starts transparent, so the margin left around a fitted face stays
    // transparent.
    out.fill(Qt::transparent);
    QPainter p(&out);
    // Centring by halving the leftover: a fitted 71 x 50 picture is drawn at (0, 10).
    p.drawImage(QPoint((FaceSide - fitted.width()) / 2, (FaceSide - fitted.height()) / 2), fitted);
    return out;
}

QString PackPath(const QString& stamp)
{
    return AppPaths::DataSubFolder(QLatin1String(DataFolders::Pics)) + QLatin1Char('/') + stamp + QLatin1Char('.')
        + Extension;
}

} // namespace qm::FacePack
