/*
 * Reads a face pack through TFacePackReader and sorts its picture entries: an open that fails
 * leaves the kind not valid, exactly one entry becomes the editor's picture, and any other count
 * (zero included) makes every readable entry a user cover. Each refusal is logged and counted, and
 * the text of only the first limit refusal is kept.
 */
#include "pictures/imageeditor/EditorPackImport.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/sync/SyncPartWriter.h"
#include "pictures/album/SplashImageStore.h"
#include "pictures/packs/FacePackReader.h"

namespace qm {

TEditorPackImport UnzipZipFile(TSqliteConnection& db, const QString& path)
{
    TEditorPackImport result;
    TFacePackReader reader(path);
    if (!reader.Open()) {
        LogFileAdd(QStringLiteral("TImageEditorForm.UnzipZipFile: ") + reader.ErrorText() + QStringLiteral(": ") + path);
        // Only a failure that is a reader limit fills LimitRefusal; any other failure leaves it
        // empty, which the editor shows as a pack that is not valid.
        if (reader.ErrorIsLimit())
            result.LimitRefusal = reader.ErrorText();
        return result;
    }
    const auto refused = [&result](const TPackLine& line, const ImageDecode::TResult& picture) {
        LogFileAdd(QStringLiteral("TImageEditorForm.UnzipZipFile: %1 left out: %2").arg(line.EntryName, picture.Refusal));
        ++result.Refused;
        // The post-increment makes only the first over-limit picture set LimitRefusal; later ones
        // only raise the count.
        if (picture.OverLimit && result.OverLimit++ == 0)
            result.LimitRefusal = picture.Refusal;
    };
    const QList<TPackLine>& lines = reader.PictureLines();
    if (lines.size() == 1) {
        result.Kind = TEditorPackImport::epkOnePicture;
        const ImageDecode::TResult picture = reader.ReadPicture(lines.first());
        if (picture.Ok())
            result.Picture = picture.Image;
        else
            refused(lines.first(), picture);
        return result;
    }
    result.Kind = TEditorPackImport::epkCovers;
    for (const TPackLine& line : lines) {
        const ImageDecode::TResult picture = reader.ReadPicture(line);
        if (!picture.Ok()) {
            refused(line, picture);
            continue;
        }
        // A result of zero or less from AddBitmapToDB counts as refused but not as over a limit.
        if (AddBitmapToDB(db, picture.Image, srkUser, QString(), false) > 0)
            ++result.Covers;
        else
            ++result.Refused;
    }
    // The sync part is made once after all the covers, and only when covers were added to the main
    // data module's user database.
    if (result.Covers > 0 && TMainDM::Instance() && &db == &TMainDM::Instance()->UserDB())
        CreateSyncDB();
    return result;
}

} // namespace qm
