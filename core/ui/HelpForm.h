#pragma once
#include "core/ui/BaseForm.h"

#include <QUrl>
#include <functional>
#include <utility>
#include <vector>

class QLabel;

namespace qm {

// The help topics; each but htmNone has a local page html/<folder>/index.html
// beside the program.
enum THTMLMode { htmNone = 0, htmFaces, htmFaceChallenge, htmPasscodeGenerator, htmFirstStart, htmRecords, htmGallery };
QString HelpTopicFolder(THTMLMode mode); // empty for htmNone

// The help window: the contact page (htmNone) or a local help page in a web
// view made on the first showing that needs it (by the web module,
// core/services/HelpViewService.h). It loads nothing but the local help
// pages; links to the web open in the user's browser. Without the web
// module the page says which file is missing instead of staying blank.
class THelpForm : public TBaseForm {
    Q_OBJECT
public:
    explicit THelpForm(QWidget* parent = nullptr);
    void SetHTMLMode(THTMLMode value);
    THTMLMode HTMLMode() const { return FHTMLMode; }
    QString HTMLFilePath() const { return FHTMLFilePath; }
    QWidget* HelpBrowser() const { return FHelpBrowser; } // a QWebEngineView
    QWidget* MainLayout() const { return FMainLayout; }
    QWidget* BrowserLayout() const { return FBrowserLayout; }
    // The notice shown in place of a help page that cannot be shown.
    QLabel* ModuleNotice() const { return FModuleNotice; }

    // Whether the help window may show an address: only local files in the
    // help folder of the program.
    static bool IsAllowedHelpUrl(const QUrl& url);

    static const QString VideoPageUrl;
    static const QString QuestionsPageUrl;
    static const QString ContactMailbox;

    // The contact page's links in order (video page, questions page, mail),
    // as a click on them opens them.
    void ClickLink(int index);

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::vector<std::pair<QLabel*, std::function<void()>>> FLinks;
    void OpenLink(const QString& address);
    void WriteToUs();
    THTMLMode FHTMLMode = htmNone;
    QString FHTMLFilePath;
    QWidget* FHelpBrowser = nullptr;
    QWidget* FMainLayout = nullptr;
    QWidget* FBrowserLayout = nullptr;
    QLabel* FModuleNotice = nullptr;
};

} // namespace qm
