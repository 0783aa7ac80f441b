#include "core/ui/HelpWebView.h"
#include "core/LogFile.h"
#include "core/ui/HelpForm.h"

#include <QDesktopServices>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace qm {
namespace {

// Keeps the help view on the local help pages; web links go to the user's
// browser instead.
class THelpPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (THelpForm::IsAllowedHelpUrl(url))
            return true;
        if (type == NavigationTypeLinkClicked && isMainFrame
            && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")
                || url.scheme() == QLatin1String("mailto")))
            QDesktopServices::openUrl(url);
        else
            LogFileAdd(QStringLiteral("THelpForm: refused to load ") + url.toDisplayString());
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

} // namespace

QWidget* THelpViewService::CreateView(QWidget* parent)
{
    auto* view = new QWebEngineView(parent);
    view->setPage(new THelpPage(view));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    return view;
}

void THelpViewService::Load(QWidget* view, const QUrl& url)
{
    if (auto* web = qobject_cast<QWebEngineView*>(view))
        web->setUrl(url);
}

} // namespace qm
