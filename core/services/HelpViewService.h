#pragma once
#include <memory>

class QUrl;
class QWidget;

namespace qm {

// The help window's page view (core/ui/HelpForm.h): a web view that shows
// the local help pages and hands web links to the user's browser. Made by
// the web module (core/services/WebModule.h).
class IHelpViewService {
public:
    virtual ~IHelpViewService() = default;
    virtual QWidget* CreateView(QWidget* parent) = 0;
    virtual void Load(QWidget* view, const QUrl& url) = 0;
};

// The service in force; loads the web module on first use when the program
// enabled it. nullptr when there is none (the help window then has no
// page view).
IHelpViewService* HelpViews();
void SetHelpViewService(std::unique_ptr<IHelpViewService> service);

} // namespace qm
