#pragma once
#include "challenge/library/ImageObject.h"

#include <functional>

class QWidget;

namespace qm {

// Opens the duplicate finder from another window (the faces window's
// import/export page): the opener hides, the finder runs modally over the
// faces loaded in the picture library and is freed, and the opener shows
// again. Gives the finder's modal result.
int ShowCompareForm(QWidget* opener);

// After the finder deleted a face: when the faces window exists, its grid
// of that kind and its counts are reloaded, and so is the import/export
// page's grid.
void ReloadFacesAfterDelete(TImageObjectType kind);

// How the import/export page reloads its grid; the page sets it when it is
// built and clears it (nullptr) when it goes. Without one there is no such
// page to reload.
void SetImportPageReload(std::function<void()> reload);

} // namespace qm
