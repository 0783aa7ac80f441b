/*
 * Links the duplicate finder to the rest of the program. A function-local static holds the import
 * page's reload callback. ReloadFacesAfterDelete refreshes the faces window and that page.
 * ShowCompareForm runs the finder modally while its opener is hidden.
 */
#include "pictures/compare/CompareWindow.h"
#include "core/LogFile.h"
#include "core/ui/BaseForm.h"
#include "core/ui/DialogRoutines.h"
#include "pictures/compare/CompareForm.h"
#include "pictures/faces/BaseMainForm.h"

namespace qm {

namespace {
std::function<void()>& ImportPageReload()
{
    // Being a function-local static, it is constructed on first use.
    static std::function<void()> reload;
    return reload;
}
} // namespace

void SetImportPageReload(std::function<void()> reload) { ImportPageReload() = std::move(reload); }

void ReloadFacesAfterDelete(TImageObjectType kind)
{
    TBaseMainForm* faces = BaseMainForm.data();
    if (!faces)
        return;
    // iotCustom faces reload the community grid; every other kind reloads the personal grid.
    if (kind == iotCustom)
        faces->LoadCommunityImage();
    else
        faces->LoadPersonalImage();
    faces->UpdateCountLabelFromAddTab();
    if (ImportPageReload())
        ImportPageReload()();
}

int ShowCompareForm(QWidget* opener)
{
    LogFileAdd(QStringLiteral("TCompareForm.Show"));
    auto* base = qobject_cast<TBaseForm*>(opener);
    // A TBaseForm hides through HideOnTimer, which is cancelled after the finder closes. Any other
    // opener is hidden directly.
    if (base)
        base->HideOnTimer();
    else if (opener)
        opener->hide();
    TCompareForm* form = new TCompareForm;
    const int result = form->exec();
    // The form is freed only after its result was taken.
    FreeForm(form);
    if (base)
        base->CancelHideOnTimer();
    if (opener)
        opener->show();
    return result;
}

} // namespace qm
