#pragma once
#include "core/script/LoginType.h"
#include "core/services/InAppBrowserService.h"
#include "bridge/browser/PageSignIn.h"
#include "bridge/browser/PasteLayout.h"
#include "core/ui/BaseForm.h"
#include "records/cards/CardRecord.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QWebEngineView;

namespace qm {

class TPastePanel;
class TQMRectangle;

// The states of the tool bar under the navigation bar.
enum TToolPanelType {
    tptReadyToLoad,    // address bar; the go button while the navigation bar shows
    tptPageLoading,    // as tptReadyToLoad, with the busy indicator running
    tptPageLoaded,     // address bar; the paste button (not in plain browsing, not with the bar hidden)
    tptPastePanelHide, // the paste button and the paste bar with its panel button
    tptPastePanelShow, // the panel button and the list buttons "Personal", "ID/Credit Cards"
};

// Which list the paste panel shows.
enum TPastePanelType { pptPersonal, pptCards };

// The navigation bar's scale: clientWidth / 360 when clientWidth /
// (clientHeight - backgroundHeight) <= 0.683111954459203, else
// (clientHeight - backgroundHeight) / 527.
qreal NavigationBarScale(qreal clientWidth, qreal clientHeight, qreal backgroundHeight);

// The program's own web browser. It shows one address 500 ms after it is
// shown (when NeedRefreshUrl is set) and, 800 ms after each page of a new
// address has loaded, puts the page scripts into the page (in the
// program's own script world, so the page's scripts neither see nor change
// them) and calls them: Run with the destination's sign-in on the
// destination's own site (or with a provider destination's on that
// provider's sign-in page), the personal fields on the destination's own
// site, then autofill. The paste bar and paste panel put single values
// into the field that has the focus in the page.
//
// Ends with 1 from the back or forward arrow when there is no page to go
// to, 2 from the top bar picture or the back key, 3, 4 and 5 from the tabs
// "Places", "Personal" and "ID/Cards". Timers run on the UI clock.
class TBrowserForm : public TBaseForm {
    Q_OBJECT
public:
    static constexpr int ShowDelayMs = 500;
    static constexpr int ScriptDelayMs = 800;
    static constexpr int RedirectWindowMs = 1000;
    static constexpr int NavigateBarHeight = 52; // design units
    static constexpr int ToolBarHeight = 46;     // design units
    static constexpr int SlideStepMs = 15;
    static constexpr int SlideSteps = 10;
    // The start address of a new window: a public search site.
    static const QString StartUrl;

    // Whether the main window exists; the provider sign-in runs only then.
    // Tests replace it.
    static std::function<bool()> MainWindowExists;

    explicit TBrowserForm(QWidget* parent = nullptr);
    ~TBrowserForm() override;

    // ---- the caller's values --------------------------------------------------
    void SetValues(const TBrowserValues& values);
    TBrowserValues Values() const;
    void SetUrl(const QString& value); // stored without blanks at its ends
    QString Url() const { return FValues.Url; }
    void setAutoLogin(bool value);
    QString AutoLoginString() const { return FAutoLoginString; }
    void setLoginType(TLoginType value);
    QString LoginTypeString() const { return FLoginTypeString; }
    void SetBrowseWithoutScript(bool value);
    bool BrowseWithoutScript() const { return FValues.BrowseWithoutScript; }
    bool NeedRefreshUrl = true;
    bool IsKeyboardShown() const { return false; } // no on-screen keyboard on the desktop

    // ---- state ------------------------------------------------------------------
    TToolPanelType ToolPanelType() const { return FToolPanelType; }
    void SetToolPanelType(TToolPanelType value);
    TPastePanelType PastePanelType() const { return FPastePanelType; }
    void SetPastePanelType(TPastePanelType value);
    bool IsNavigatePanelVisible() const { return FNavigatePanelVisible; }
    void SetNavigatePanelVisible(bool value);
    bool IsRedirect() const { return FIsRedirect; }
    bool RedirectDetected() const { return FRedirectDetected; }
    bool IsAltMethod() const { return FIsAltMethod; }
    QString LastScriptLoadedUrl() const { return FLastScriptLoadedUrl; }
    int ScriptRuns() const { return FScriptRuns; }
    bool IsScriptTimerActive() const;
    qreal NavigateBarScale() const { return FNavScale; }

    // ---- controls (also for tests) ------------------------------------------------
    QWebEngineView* Browser() const { return FBrowser; }
    QLineEdit* AddressEdit() const { return FAddress; }
    QWidget* NavigatePanel() const { return FNavPanel; }
    QWidget* ToolPanel() const { return FToolPanel; }
    TPastePanel* PastePanel() const { return FPastePanel; }
    QWidget* Control(const QString& name) const;

    // ---- actions ----------------------------------------------------------------------
    void Navigate(const QString& address);
    void GoButtonClick();
    void BackClick();
    void ForwardClick();
    void CopyButtonClick();
    void PasteButtonClick();
    // The paste bar: identifier, password, content.
    void PasteLoginClick();
    void PastePasswordClick();
    void PasteContentClick();
    // The panel button: slides the paste panel in (tool bar
    // tptPastePanelShow) or out again (tptPastePanelHide).
    void PanelButtonClick();
    void PasteItemClick(int index);
    // The paste panel's left edge in pixels (the browser area's width).
    qreal PastePanelX() const { return FPastePanelX; }
    void SetPastePanelX(qreal value);
    bool IsSliding() const;
    // Rereads the personal values and the cards.
    void FillPastePanel();
    void SetCards(std::vector<TCardRecords> cards);
    int SelectedCard() const { return FSelectedCard; }

    // The page-script step (run by the script timer).
    void TryLoadScripts();
    // A main-frame navigation is starting (redirect detection).
    void NavigationStarting();

signals:
    // The page scripts were put into the page for this address.
    void ScriptsRan(const QString& address);
    // A text was sent to the page's script world (only its function name).
    void ScriptCalled(const QString& function);

protected:
    void FormShow() override;
    void FormDeactivate() override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void BuildNavigatePanel();
    void BuildToolPanel();
    void LayoutContent();
    void LayoutToolPanel();
    void ShowTimerTimer();
    void ScriptTimerTimer();
    void LoadStarted();
    void LoadFinished(bool ok);
    void SendScript(const QString& function, const QString& text);
    bool AddAlternativeLoginMethod(const QString& address);
    void AddDataToBrowser();
    void RedrawPastePanelRects();
    void PasteDragStarted();
    void PasteDragMoved(int dx);
    void PasteDragEnded();
    void SlideTimerTimer();
    void SlidePanel(bool in);

    // the caller's values (NeedRefreshUrl is kept in the public field)
    TBrowserValues FValues;
    QString FAutoLoginString;
    QString FLoginTypeString;

    // page state
    QString FLastScriptLoadedUrl;
    bool FRedirectDetected = false;
    bool FIsRedirect = false;
    int FScriptRuns = 0;
    bool FIsAltMethod = false;
    PageSignIn::TAltSignIn FAlt; // the provider destination's values

    TToolPanelType FToolPanelType = tptReadyToLoad;
    TPastePanelType FPastePanelType = pptPersonal;
    bool FNavigatePanelVisible = true;
    qreal FNavScale = 1;

    // paste panel
    qreal FPastePanelX = 0;
    qreal FDragStartX = 0;
    qreal FSlideFrom = 0;
    qreal FSlideTo = 0;
    int FSlideStep = 0;
    std::vector<TPasteItem> FPersonalRects;
    std::vector<TCardRecords> FCards;
    int FSelectedCard = -1;

    std::unique_ptr<IUiTimer> FShowTimer;
    std::unique_ptr<IUiTimer> FScriptTimer;
    std::unique_ptr<IUiTimer> FRedirectTimer;
    std::unique_ptr<IUiTimer> FSlideTimer;

    QWidget* FBody = nullptr;
    QWidget* FNavPanel = nullptr;
    QWidget* FToolPanel = nullptr;
    QWidget* FContentArea = nullptr;
    QWebEngineView* FBrowser = nullptr;
    QLabel* FBrowserShot = nullptr; // stands in for the page while the panel is dragged
    TPastePanel* FPastePanel = nullptr;
    QLineEdit* FAddress = nullptr;
    QWidget* FHideBarButton = nullptr;
    QWidget* FCopyButton = nullptr;
    QWidget* FGoButton = nullptr;
    QWidget* FBusy = nullptr;
    QWidget* FPasteButton = nullptr;
    std::vector<QWidget*> FPasteBar; // identifier, password, content
    QWidget* FPanelButton = nullptr;
    std::vector<QWidget*> FListButtons; // "Personal", "ID/Credit Cards"
    std::vector<QWidget*> FTabs;        // "Places", "Browser", "Personal", "ID/Cards"
};

// The shared browser window of the program (the one the in-app browser
// service makes); none while no such window lives.
extern QPointer<TBrowserForm> BrowserForm;

} // namespace qm
