/*
 * Joins the editor page to the faces window in both directions: the IFaceEditorPage members pass
 * the window's calls straight on to the TAcquirePage, and the privately inherited IAcquirePageHost
 * members carry the page's requests back to the TBaseMainForm. The constructor creates the page
 * with this object as its host, so the page reaches the window only through these host members.
 */
#pragma once
#include "pictures/editor/AcquirePage.h"
#include "pictures/faces/FaceEditorPage.h"

#include <QPointer>

namespace qm {

class TBaseMainForm;

// The face editor on the faces window's AcquireTab: the editor's page with
// the window as its host.
class TAcquireTab final : public IFaceEditorPage, private IAcquirePageHost {
public:
    explicit TAcquireTab(TBaseMainForm& form);
    ~TAcquireTab() override;

    TAcquirePage& Page() { return *FPage; }

    QWidget* Widget() override { return FPage; }
    void PrepareAcquireTab() override { FPage->PrepareAcquireTab(); }
    void SetSubTab(TCurrentAcquireSubTab value) override { FPage->SetCurrentAcquireSubTab(value); }
    TCurrentAcquireSubTab SubTab() const override { return FPage->SubTab(); }
    void AssignFullImage(const QImage& image) override { FPage->AssignFullImage(image); }
    bool IsFrameEmpty() const override { return FPage->IsFrameEmpty(); }
    QImage FrameBitmap() const override { return FPage->FrameBitmap(); }
    bool StoreInto(TImageObject& face) override;
    void ClearFrame() override { FPage->ClearFrame(); }
    void ClearHistory() override { FPage->ClearHistory(); }
    // The window's cancel runs the page's own Cancel handler, so a cancel from the window and one
    // from the user take the same path.
    void CancelEdit() override { FPage->Image36Click(); }
    void ToggleMenu() override { FPage->ToggleMenu(); }
    void HideMenus() override { FPage->HideMenus(); }
    QRectF SourceRect(const QString& source) const override { return FPage->SourceRect(source); }
    QImage SourcePicture(const QString& source) const override { return FPage->SourcePicture(source); }
    void RunSource(const QString& source) override { FPage->RunSource(source); }

private:
    // Private inheritance: these are reachable only through the host reference the page was given.
    QWidget* HostWindow() override;
    void SaveFace() override;
    void StudioSave() override;
    void LeaveEditor() override;
    void MainMenu() override;
    void RefreshFaceCounts() override;
    void ShowGuide() override;
    void ReceiveSharedPack() override;
    bool IsEditingFace() const override;
    bool ImportsToPersonal() const override;
    void ShowHint(const QString& text, int holdMs = 0) override;

    TBaseMainForm& FForm;
    // A QPointer turns null once the window that took the page deletes it, which lets the
    // destructor free only a page that was never reparented.
    QPointer<TAcquirePage> FPage;
};

} // namespace qm
