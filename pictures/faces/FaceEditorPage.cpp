/*
 * Holds one process-wide page factory. CreateFaceEditorPage uses it when one is set and it returns
 * a page; otherwise it builds a TFaceEditorPageStandIn for the form.
 */
#include "pictures/faces/FaceEditorPage.h"
#include "pictures/faces/FaceEditorPageStandIn.h"

namespace qm {
namespace {
TFaceEditorPageFactory& Factory()
{
    static TFaceEditorPageFactory factory;
    return factory;
}
} // namespace

void SetFaceEditorPageFactory(TFaceEditorPageFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<IFaceEditorPage> CreateFaceEditorPage(TBaseMainForm& form)
{
    if (Factory())
        if (auto page = Factory()(form))
            return page;
    return std::make_unique<TFaceEditorPageStandIn>(form);
}

} // namespace qm
