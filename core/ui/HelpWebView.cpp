#include "core/ui/HelpWebView.h"
#include "core/LogFile.h"
#include "core/launch/LinkOpener.h"
#include "core/ui/HelpForm.h"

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
                || url.scheme() == QLatin1String("mailto"))) {
            // after the engine's own call has returned: a failure is shown modally
            const QString address = url.toString(QUrl::FullyEncoded);
            QMetaObject::invokeMethod(this, [address] { OpenLink(address); }, Qt::QueuedConnection);
        } else {
            LogFileAdd(QStringLiteral("THelpForm: refused to load ") + url.toDisplayString());
        }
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
