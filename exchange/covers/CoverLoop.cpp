/*
 * Runs the "Edit Cover" loop. EditorStep and AlbumStep each show one modal window through the
 * replaceable ExecEditor or ExecAlbum, read its result and picture, and return the next step.
 * CreateShieldEditor and CreateShieldAlbum alternate the two steps until a step is neither
 * stEditor nor stAlbum. A picture the editor accepts with 1 waits in FResBitmap and FIndex until
 * the timer's tick stores it, after the loop has returned; the destructor stores it if the tick
 * has not come yet. Store adds a new cover for index -1 and changes the cover with that ID
 * otherwise.
 */
#include "exchange/covers/CoverLoop.h"
#include "core/ui/BaseForm.h"
#include "core/ui/UiClock.h"
#include "exchange/covers/CoverPictures.h"
#include "pictures/album/AlbumShield.h"
#include "pictures/album/SplashImageStore.h"
#include "pictures/imageeditor/ImageEditorForm.h"

#include <QCoreApplication>

namespace qm {

std::function<int(TImageEditorForm&)> TCoverLoop::ExecEditor = [](TImageEditorForm& editor) { return editor.exec(); };
std::function<int(TAlbumShield&)> TCoverLoop::ExecAlbum = [](TAlbumShield& album) { return album.exec(); };

TCoverLoop::TCoverLoop(TBaseForm* opener) : FOpener(opener), FCustomTimer(UiClock().CreateTimer())
{
    // std::exchange empties FResBitmap as the picture is taken, so the waiting picture is stored
    // once only.
    FCustomTimer->SetHandler([this] {
        FCustomTimer->Stop();
        const QImage picture = std::exchange(FResBitmap, QImage());
        Store(picture, FIndex);
    });
}

TCoverLoop::~TCoverLoop()
{
    // A picture still waiting is stored now rather than lost.
    if (FCustomTimer->IsActive()) {
        FCustomTimer->Stop();
        Store(FResBitmap, FIndex);
    }
}

bool TCoverLoop::IsStorePending() const { return FCustomTimer->IsActive(); }

void TCoverLoop::Store(const QImage& picture, int index)
{
    // A null picture (a window closed without one) stores nothing, whatever the index.
    if (picture.isNull())
        return;
    if (index == -1)
        AddBitmapToDB(picture);
    else
        ChangeBitmapInDB(picture, index);
}

void TCoverLoop::HideOpener()
{
    if (FOpener)
        FOpener->HideOnTimer();
}

void TCoverLoop::ShowOpener()
{
    if (FOpener) {
        FOpener->CancelHideOnTimer();
        FOpener->show();
    }
}

int TCoverLoop::EditShield() { return CreateShieldEditor(QImage(), -1); }

int TCoverLoop::CreateShieldEditor(const QImage& value, int index)
{
    QImage picture = value;
    int id = index;
    TStep step = TStep::stEditor;
    while (step == TStep::stEditor || step == TStep::stAlbum)
        step = step == TStep::stEditor ? EditorStep(picture, id) : AlbumStep(picture, id);
    // Only stCloseOpener gives 2; stDone, which every other window result leads to, gives 0.
    return step == TStep::stCloseOpener ? 2 : 0;
}

int TCoverLoop::CreateShieldAlbum()
{
    QImage picture;
    int id = -1;
    TStep step = TStep::stAlbum;
    while (step == TStep::stEditor || step == TStep::stAlbum)
        step = step == TStep::stEditor ? EditorStep(picture, id) : AlbumStep(picture, id);
    return step == TStep::stCloseOpener ? 2 : 0;
}

TCoverLoop::TStep TCoverLoop::EditorStep(QImage& value, int& index)
{
    QCoreApplication::processEvents();
    int result = 0;
    QImage picture;
    int pictureIndex = -1;
    {
        TImageEditorForm editor;
        editor.SetMainMode(mmShield);
        editor.SetOriginalBitmap(value, index);
        HideOpener();
        result = ExecEditor(editor);
        picture = editor.ResultBitmap();
        pictureIndex = editor.Index();
    }
    TStep next = TStep::stDone;
    switch (result) {
    case 1:
        if (!picture.isNull()) {
            FResBitmap = picture;
            FIndex = pictureIndex;
            // Result 1 ends the loop (next stays stDone), so the store runs on the tick after the
            // loop has returned rather than inside it.
            FCustomTimer->Start(1);
        }
        break;
    case 8:
        next = TStep::stCloseOpener;
        break;
    case 11:
        Store(picture, pictureIndex); // before the album opens, so that it shows it
        next = TStep::stAlbum;
        break;
    default:
        break;
    }
    // On 8 the opener stays hidden, as it is about to close.
    if (next != TStep::stCloseOpener)
        ShowOpener();
    return next;
}

TCoverLoop::TStep TCoverLoop::AlbumStep(QImage& value, int& index)
{
    int result = 0;
    QImage picture;
    int id = -1;
    {
        TAlbumShield album(TAlbumSource::Covers());
        HideOpener();
        result = ExecAlbum(album);
        picture = album.ResultBitmap();
        id = album.FirstCheckedImageID();
    }
    TStep next = TStep::stDone;
    switch (result) {
    case 1:
        // Album result 1: the editor opens on an empty picture with index -1, so its result is
        // stored as a new cover.
        value = QImage();
        index = -1;
        next = TStep::stEditor;
        break;
    case 8:
        // Returns before ShowOpener, so the opener stays hidden for its close.
        return TStep::stCloseOpener;
    case 11:
        value = picture;
        // The first checked picture's ID becomes the index, so the editor's result changes that
        // cover instead of adding one.
        index = id;
        next = TStep::stEditor;
        break;
    default:
        break;
    }
    ShowOpener();
    return next;
}

} // namespace qm
