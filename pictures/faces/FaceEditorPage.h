#pragma once
#include "pictures/editor/AcquireSubTab.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace qm {

class TBaseMainForm;
class TImageObject;

// The face editor page ("AcquireTab") of the faces window, as the window
// sees it. The window owns the page and the edit in progress; the editor
// owns the frame, the sources, positioning and effects.
//
// How an edit runs (TBaseMainForm, BaseMainForm.h):
//  - AddPersonalImage / AddCommunityImage make a new face (ID -1), or
//    EditPersonalImage / EditCommunityImage take a stored one, as
//    TBaseMainForm::AcquireEditedImage(); they set the finish operation
//    (TBaseMainForm::OnAfterAcquireSave()), make AddTab the tab to return
//    to, call PrepareAcquireTab(), AssignFullImage() for a stored face,
//    SetSubTab(casAcquire) and select AcquireTab.
//  - The editor's Save stores the face: TBaseMainForm::SaveEditedFace()
//    (StoreInto: the frame's picture through TImageObject::LoadFromBitmap
//    and StoreToDB, then the finish operation); its Cancel calls
//    TBaseMainForm::CancelEdit(). The window's back arrow on the page does
//    the same as Save and then closes the window.
//  - The four finish operations (PersonalImageAddFinish, ...) bring the new
//    or changed face into its list and grid and return to AddTab.
//
// The page is the face editor of pictures/editor (TAcquireTab).
class IFaceEditorPage {
public:
    virtual ~IFaceEditorPage() = default;
    // The page's content, put into AcquireTab (the window takes ownership).
    virtual QWidget* Widget() = 0;
    // Makes the white frame once and shows it.
    virtual void PrepareAcquireTab() = 0;
    virtual void SetSubTab(TCurrentAcquireSubTab value) = 0;
    virtual TCurrentAcquireSubTab SubTab() const = 0;
    // Puts a stored face's picture into the frame, the crop covering it.
    virtual void AssignFullImage(const QImage& image) = 0;
    // True when the frame holds no picture (the back arrow then cancels).
    virtual bool IsFrameEmpty() const = 0;
    // What the frame shows.
    virtual QImage FrameBitmap() const = 0;
    // Stores what the frame shows as the face (its 240 x 240 picture and its
    // row). On success the frame and the history are emptied; on failure
    // (already shown to the user) the picture, its place and the history
    // stay, and so does the face's previous picture.
    virtual bool StoreInto(TImageObject& face) = 0;
    // Empties the frame: white, the empty-picture placeholder shown.
    virtual void ClearFrame() = 0;
    // Forgets the transformation history, effect buttons and sliders.
    virtual void ClearHistory() = 0;
    // The editor's own cancel (Image36Click).
    virtual void CancelEdit() = 0;
    // The settings button on the page: the sources or the position menu.
    virtual void ToggleMenu() = 0;
    virtual void HideMenus() = 0;
    // Where a source ("AcquireGuide", "AcquireCloud", "AcquireClipboard",
    // "AcquireCamera") lies in the page's coordinates (empty when it has
    // none), its picture for the first-run hint, and running it.
    virtual QRectF SourceRect(const QString& source) const = 0;
    virtual QImage SourcePicture(const QString& source) const = 0;
    virtual void RunSource(const QString& source) = 0;
};

// The face editor's page for the window.
std::unique_ptr<IFaceEditorPage> CreateFaceEditorPage(TBaseMainForm& form);

} // namespace qm
