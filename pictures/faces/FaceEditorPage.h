#pragma once
#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace qm {

class TBaseMainForm;

// Sub-pages of the face editor.
enum TCurrentAcquireSubTab { casAcquire, casPosition, casEnhance, casTrackBarPosition, casTrackBarEnhance, casStudio };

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
//    (the frame's bitmap through TImageObject::LoadFromBitmap and
//    StoreToDB, then the finish operation); its Cancel calls
//    TBaseMainForm::CancelEdit(). The window's back arrow on the page does
//    the same as Save and then closes the window.
//  - The four finish operations (PersonalImageAddFinish, ...) bring the new
//    or changed face into its list and grid and return to AddTab.
//
// The editor installs its page with SetFaceEditorPageFactory; until then
// the window uses TFaceEditorPageStandIn (FaceEditorPageStandIn.h).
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
    // What the frame shows, to be stored as the face.
    virtual QImage FrameBitmap() const = 0;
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

using TFaceEditorPageFactory = std::function<std::unique_ptr<IFaceEditorPage>(TBaseMainForm& form)>;
// The editor's factory; an empty one brings back the stand-in.
void SetFaceEditorPageFactory(TFaceEditorPageFactory factory);
std::unique_ptr<IFaceEditorPage> CreateFaceEditorPage(TBaseMainForm& form);

} // namespace qm
