#include "pictures/editor/AcquireTab.h"
#include "core/services/MainMenuService.h"
#include "core/ui/ModalResults.h"
#include "pictures/faces/BaseMainForm.h"
#include "pictures/guide/GuideForm.h"
#include "pictures/impexp/ImpExpPage.h"

namespace qm {

std::unique_ptr<IFaceEditorPage> CreateFaceEditorPage(TBaseMainForm& form) { return std::make_unique<TAcquireTab>(form); }

TAcquireTab::TAcquireTab(TBaseMainForm& form) : FForm(form), FPage(new TAcquirePage(*this))
{
    FPage->AskImport = [](QWidget* over, const QString& question) { return TBaseMainForm::Ask(over, question) == mrYes; };
}

TAcquireTab::~TAcquireTab()
{
    if (FPage && !FPage->parent())
        delete FPage; // never handed to the window
}

bool TAcquireTab::StoreInto(TImageObject& face)
{
    return FPage->Editor().Save(face) == TAcquireEditor::soStored;
}

QWidget* TAcquireTab::HostWindow() { return &FForm; }

void TAcquireTab::SaveFace() { FForm.SaveEditedFace(); } // an empty frame cancels there

void TAcquireTab::StudioSave()
{
    // the back arrow's save without closing; the close-after-work flag stays
    const bool closeAfterWork = FForm.NeedCloseAfterWork();
    FForm.NavLeftBtnClick(false);
    FForm.SetNeedCloseAfterWork(closeAfterWork);
}

void TAcquireTab::LeaveEditor() { FForm.CancelEdit(); }

void TAcquireTab::MainMenu()
{
    // nothing is saved; the main window opens its menu once this window has closed
    FForm.CancelEdit();
    if (!FForm.NeedCloseAfterWork())
        qm::MainMenu().OpenMenuAfterFacesWindow();
    FForm.done(mrOk);
}

void TAcquireTab::RefreshFaceCounts() { FForm.UpdateCountLabelFromAddTab(); }

void TAcquireTab::ShowGuide()
{
    FForm.HideOnTimer();
    TGuideForm guide;
    TAcquirePage::ExecModal(guide);
    FForm.show();
}

void TAcquireTab::ReceiveSharedPack() { FForm.ImpExpPage()->ReceiveSharedPack(); }

bool TAcquireTab::IsEditingFace() const { return FForm.AcquireEditedImage() != nullptr; }

bool TAcquireTab::ImportsToPersonal() const
{
    // the list the face being edited is saved into, whichever list the Add
    // page shows
    if (const TImageObjectPtr& face = FForm.AcquireEditedImage())
        return face->AType() != iotCustom;
    return FForm.CurrentAddTabMode() == catPersonal;
}

void TAcquireTab::ShowHint(const QString& text, int holdMs) { FForm.ShowBaseHint(text, holdMs); }

} // namespace qm
