#pragma once
#include "core/services/HelpViewService.h"

namespace qm {

// The help pages' web view (part of the web module): it loads only the
// local help pages (THelpForm::IsAllowedHelpUrl); a link to the web or a
// mail address goes to the user's programs, anything else is refused and
// logged. No context menu, no new windows.
class THelpViewService final : public IHelpViewService {
public:
    QWidget* CreateView(QWidget* parent) override;
    void Load(QWidget* view, const QUrl& url) override;
};

} // namespace qm
