/*
 * Builds one zip pack of pictures, opened with the face-pack password from the settings. Open
 * makes the target folder and starts the archive. Each Add turns one picture into a PNG entry
 * whose name carries the running visit number, and records that name in FIndex. Close adds an
 * index entry that lists every written name, then finishes the archive. Any failing step sets
 * FFailed, which stops later Adds and makes Close write no index, so the calls must run as Open,
 * then Add for each item, then Close.
 */
#include "pictures/packs/FacePackWriter.h"
#include "challenge/library/ImageObject.h"
#include "core/AppSettings.h"
#include "core/LogFile.h"
#include "core/files/FileRoutines.h"
#include "core/text/Windows1252.h"
#include "pictures/packs/FacePackFormat.h"

#include <QFileInfo>

namespace qm {

TFacePackWriter::TFacePackWriter(TPackKind kind, const QDateTime& stamp)
    : TFacePackWriter(kind, stamp, FacePack::PackPath(FacePack::Stamp(stamp)))
{
}

TFacePackWriter::TFacePackWriter(TPackKind kind, const QDateTime& stamp, const QString& path)
    : FKind(kind), FStamp(FacePack::Stamp(stamp)), FPath(path), FZip(TZip::CreateZipper())
{
}

bool TFacePackWriter::Open()
{
    if (!CreateDir(QFileInfo(FPath).absolutePath()) || !FZip.Open(FPath, AppSettings::FacePackPassword())) {
        LogFileAdd(QStringLiteral("TFacePackWriter.Open: the pack could not be started: ") + FPath);
        FFailed = true;
        return false;
    }
    return true;
}

bool TFacePackWriter::Add(int id, const QString& tag, const QImage& picture)
{
    // The count moves before any check, so a null, refused or failing visit still uses up its
    // number: visits 1, 2 (null picture) and 3 give entries numbered 1 and 3.
    ++FCounter;
    if (FFailed || !FZip.IsOpened())
        return false;
    if (picture.isNull())
        return true;
    // Face packs reduce the picture and put FacePack::Tag3 of the tag in both the entry name and
    // the index line; album packs use neither.
    const bool faces = FKind == TPackKind::pkFaces;
    const QString tag3 = faces ? FacePack::Tag3(tag) : QString();
    const QString name = faces ? FacePack::FaceEntryName(id, tag3, FStamp, FCounter)
                               : FacePack::AlbumEntryName(id, FStamp, FCounter);
    const QByteArray png = PictureToPng(faces ? FacePack::ReduceFace(picture) : picture);
    if (png.isEmpty() || !FZip.AddStream(name, png)) {
        LogFileAdd(QStringLiteral("TFacePackWriter.Add: the picture could not be added: ") + name);
        FFailed = true;
        return false;
    }
    FIndex << FacePack::IndexLine(name, tag3);
    return true;
}

bool TFacePackWriter::Close()
{
    if (!FZip.IsOpened())
        return false;
    if (FFailed || FIndex.isEmpty()) {
        FZip.Close(); // writes nothing: an add failed, or nothing was added
        if (FIndex.isEmpty() && !FFailed)
            LogFileAdd(QStringLiteral("TFacePackWriter.Close: no picture to write"));
        return false;
    }
    QString text;
    // Each index line ends in CRLF, FacePack::IndexEndLine closes the list, and the whole text is
    // encoded as Windows-1252 before it is stored.
    for (const QString& line : FIndex)
        text += line + QStringLiteral("\r\n");
    text += FacePack::IndexEndLine + QStringLiteral("\r\n");
    if (!FZip.AddStream(FacePack::IndexEntryName, Windows1252::Encode(text))) {
        FZip.Close();
        return false;
    }
    return FZip.Close();
}

} // namespace qm
