#include "core/services/WebModule.h"
#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/services/HelpViewService.h"
#include "core/services/InAppBrowserService.h"
#include "core/services/RouteWindowService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// Qt's global share context (exported by QtGui; declared in a private
// header). The web engine takes its GL resources from it.
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace qm {
namespace {

struct TModuleState {
    QString Path;
    bool Enabled = false;
    bool Tried = false;
    bool Loaded = false;
    std::unique_ptr<IInAppBrowserService> Browser; // the module's own, behind the forwarding one
};

TModuleState& State()
{
    static TModuleState s;
    return s;
}

// The browser service the program runs with: it answers "no window" until
// a window is asked for, and forwards to the module's service from then on.
// It stays installed, so a reference to InAppBrowser() never dangles.
class TModuleBrowser final : public IInAppBrowserService {
public:
    bool Exists() const override { return Real() && Real()->Exists(); }
    void Prepare(const TBrowserValues& values) override
    {
        if (WebModule::Load() && Real())
            Real()->Prepare(values);
        else
            FValues = values;
    }
    TBrowserValues Values() const override { return Real() ? Real()->Values() : FValues; }
    int ShowModal(QWidget* caller) override
    {
        if (WebModule::Load() && Real())
            return Real()->ShowModal(caller);
        LogFileAdd(QStringLiteral("InAppBrowser: the web module is not available"));
        ShowErrorMessage(QStringLiteral("The browser window cannot be opened: ") + WebModule::FileName() +
                         QStringLiteral(" is missing or damaged."));
        return 0;
    }
    void Free() override
    {
        if (Real())
            Real()->Free();
        FValues = TBrowserValues();
    }
    bool IsKeyboardShown() const override { return Real() && Real()->IsKeyboardShown(); }

private:
    static IInAppBrowserService* Real() { return State().Browser.get(); }
    TBrowserValues FValues;
};

// The web engine shares its GL resources with Qt's global share context,
// which Qt makes at start only when asked to before the application object
// (and which costs a GL start-up, software GL included, at every start).
// Made here instead, just before the web engine is loaded.
void PrepareSharedGlContext()
{
    if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        LogFileAdd(QStringLiteral("WebModule: no GL context; the web views draw without one"));
        delete context;
        return;
    }
    qt_gl_set_global_share_context(context);
}

} // namespace

QString WebModule::DefaultPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quillmere-web.so");
}

QString WebModule::FileName()
{
    const QString path = State().Path.isEmpty() ? DefaultPath() : State().Path;
    return QFileInfo(path).fileName();
}

void WebModule::Enable(const QString& path)
{
    State().Path = path;
    State().Enabled = true;
    SetInAppBrowserService(std::make_unique<TModuleBrowser>());
}

bool WebModule::IsEnabled() { return State().Enabled; }
bool WebModule::IsLoaded() { return State().Loaded; }

bool WebModule::Load()
{
    TModuleState& s = State();
    if (s.Loaded || !s.Enabled || s.Tried)
        return s.Loaded;
    s.Tried = true;
    LogFileAdd(QStringLiteral("WebModule.Load"));
    PrepareSharedGlContext();
    QLibrary library(s.Path);
    // Its symbols stay its own; it finds the program's in the program.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const auto entry = reinterpret_cast<TWebModuleEntry>(library.resolve(WebModuleEntryName));
    if (!entry) {
        LogFileAdd(QStringLiteral("WebModule.Load: cannot load ") + s.Path + QStringLiteral(": ") + library.errorString());
        return false;
    }
    TWebModuleParts parts;
    entry(&parts);
    s.Browser = std::move(parts.Browser);
    if (parts.HelpViews)
        SetHelpViewService(std::move(parts.HelpViews));
    if (parts.RouteWindows)
        SetRouteWindowService(std::move(parts.RouteWindows));
    s.Loaded = true;
    LogFileAdd(QStringLiteral("WebModule.Load finish"));
    return true;
}

} // namespace qm
