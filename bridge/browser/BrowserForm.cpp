/*
 * Hosts an embedded web view inside a form, with a collapsible tab bar, an address and tool bar,
 * and a paste panel that slides in from the right. Each main-frame navigation passes through
 * TBrowserPage to NavigationStarting, which tracks redirects. Load signals switch the tool bar's
 * state and, after a delay, TryLoadScripts injects page scripts once per address. It then fills
 * sign-in values either from the destination's own values or from a provider's stored alternative.
 * The paste panel's left edge, FPastePanelX, is shared by dragging, sliding and resizing, and
 * LayoutContent splits the content area at that edge.
 */
#include "bridge/browser/BrowserForm.h"
#include "bridge/browser/PageScripts.h"
#include "bridge/browser/PageSignIn.h"
#include "bridge/browser/PastePanel.h"
#include "bridge/browser/ScriptCalls.h"
#include "bridge/match/DestinationMatches.h"
#include "core/LogFile.h"
#include "core/MainDM.h"
#include "core/ui/ModalResults.h"
#include "core/ui/HintBubble.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiPictures.h"
#include "records/cards/CardRows.h"
#include "records/main/RecordsForm.h"
#include "records/personal/PersonalInfo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>

namespace qm {

// Global guarded pointer to the form; QPointer turns null once the form is destroyed, so holders
// can test it before use.
QPointer<TBrowserForm> BrowserForm;

// Initial address, copied into FValues.Url by the constructor until SetValues supplies a
// destination.
const QString TBrowserForm::StartUrl = QStringLiteral("https://duckduckgo.com/");

// Default check used by AddAlternativeLoginMethod: true while the records window pointer is set;
// it can be replaced, and an empty function also counts as no window.
std::function<bool()> TBrowserForm::MainWindowExists = [] { return !RecordsForm.isNull(); };

// Scales the navigation bar by width unless the height left below the background is relatively
// short. Example: width 360, height 900, background 100 leaves free 800, ratio 0.45, so the scale
// is 360/360 = 1. Width 720, height 600, background 100 leaves free 500, ratio 1.44, so the scale
// is 500/527 ≈ 0.949.
qreal NavigationBarScale(qreal clientWidth, qreal clientHeight, qreal backgroundHeight)
{
    const qreal free = clientHeight - backgroundHeight;
    // Background taller than the client: there is no free height to divide by, so the width rule
    // is used.
    if (free <= 0)
        return clientWidth / 360.0;
    if (clientWidth / free <= 0.683111954459203)
        return clientWidth / 360.0;
    return free / 527.0;
}

namespace {

// Hands every main-frame navigation to the window before it starts, opens
// pages meant for a new window in the same view.
class TBrowserPage : public QWebEnginePage {
public:
    // The form pointer is held as a QPointer, so a page outliving its form stops notifying it
    // instead of calling a destroyed object.
    TBrowserPage(TBrowserForm* form, QObject* parent)
        : QWebEnginePage(parent)
        , FForm(form)
    {
    }

protected:
    // javascript: URLs keep the base behaviour. Every other request is accepted, and only
    // main-frame ones notify the form, so sub-frame loads do not count as redirects.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (url.scheme() == QLatin1String("javascript"))
            return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        if (isMainFrame && FForm)
            FForm->NavigationStarting();
        return true;
    }
    // Returning this page makes links and scripts that ask for a new window load in the current
    // view instead.
    QWebEnginePage* createWindow(WebWindowType) override { return this; }

private:
    QPointer<TBrowserForm> FForm;
};

// A flat button of the bars: a caption or a picture on a fill that turns
// to the hover colour under the pointer.
class TBarButton : public QAbstractButton {
public:
    // With a picture name the button draws the picture and ignores the caption; without one it
    // draws the caption.
    TBarButton(QWidget* parent, const QString& name, const QString& text, const QString& picture = {})
        : QAbstractButton(parent)
        , FPicture(picture)
    {
        setObjectName(name);
        setText(text);
        setCursor(Qt::PointingHandCursor);
        // WA_Hover makes the widget receive the enter and leave events below, which repaint it for
        // the hover fill.
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return {60, 36}; }
    void SetPicture(const QString& picture)
    {
        FPicture = picture;
        update();
    }
    // Fill, hover fill, text colour and Scale are public so the form can restyle and rescale
    // buttons directly; a change shows on the next repaint.
    QColor Fill{0xA6, 0xCF, 0xE4};
    QColor HoverFill{Qt::white};
    QColor TextColor = Theme::Ink;
    qreal Scale = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Hot while under the pointer or held down, so a pressed button keeps the hover fill.
        const bool hot = underMouse() || isDown();
        p.setPen(Qt::NoPen);
        p.setBrush(hot ? HoverFill : Fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6 * Scale, 6 * Scale);
        if (!FPicture.isEmpty()) {
            // The picture takes 62% of the shorter side and is centred: a 60×36 button gets a
            // 22×22 picture, because int(36 × 0.62) = 22.
            const int side = int(std::min(width(), height()) * 0.62);
            const QPixmap pm = UiPicture(FPicture, QSize(side, side));
            p.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side), pm);
            return;
        }
        p.setPen(TextColor);
        // The font size follows Scale, so LayoutToolPanel must set Scale before the next repaint
        // for the caption to match the bar's size.
        p.setFont(Theme::DesignFont(12.5 * Scale, true));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    void enterEvent(QEnterEvent* e) override
    {
        QAbstractButton::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent* e) override
    {
        QAbstractButton::leaveEvent(e);
        update();
    }

private:
    QString FPicture;
};

// The busy indicator: a turning arc while it runs.
class TBusyIndicator : public QWidget {
public:
    // The timer comes from UiClock, so the spinning can be driven by that clock rather than a
    // QTimer.
    explicit TBusyIndicator(QWidget* parent)
        : QWidget(parent)
        , FTimer(UiClock().CreateTimer())
    {
        setObjectName(QStringLiteral("AniIndicator"));
        FTimer->SetHandler([this] {
            // Moves 30 degrees per tick; at the 80 ms interval from SetRunning one turn takes 12
            // ticks, 960 ms.
            FAngle = (FAngle + 30) % 360;
            update();
        });
    }
    // Showing and running go together: stopping also hides the indicator, so LayoutToolPanel skips
    // it as invisible.
    void SetRunning(bool on)
    {
        if (on)
            FTimer->Start(80);
        else
            FTimer->Stop();
        setVisible(on);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Four pixels of margin on each side; the pen is side/8 wide, but never thinner than 2
        // pixels.
        const int side = std::min(width(), height()) - 8;
        QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        p.setPen(QPen(Theme::Accent, std::max(2, side / 8), Qt::SolidLine, Qt::RoundCap));
        // Qt arc angles are in sixteenths of a degree; a 270-degree arc leaves a gap that shows
        // the turning, and the start angle is negated so a growing FAngle turns it clockwise.
        p.drawArc(r, -FAngle * 16, 270 * 16);
    }

private:
    std::unique_ptr<IUiTimer> FTimer;
    int FAngle = 0;
};

// The browser area: lays its children out again whenever its size changes.
class TContentArea : public QWidget {
public:
    // The callback runs on every resize of the area, so the web view and paste panel follow the
    // area's size even when the form's size is unchanged.
    TContentArea(QWidget* parent, std::function<void()> onResize)
        : QWidget(parent)
        , FOnResize(std::move(onResize))
    {
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (FOnResize)
            FOnResize();
    }

private:
    std::function<void()> FOnResize;
};

} // namespace

// ---- creation ------------------------------------------------------------------

TBrowserForm::TBrowserForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("BrowserForm"))
    , FShowTimer(UiClock().CreateTimer())
    , FScriptTimer(UiClock().CreateTimer())
    , FRedirectTimer(UiClock().CreateTimer())
    , FSlideTimer(UiClock().CreateTimer())
{
    // The design page built by the base form is hidden; the form's own body column is added to the
    // base layout with stretch 1 in its place.
    BuildDesign(true);
    ScaledArea()->hide();
    FBody = new QWidget(this);
    FBody->setObjectName(QStringLiteral("BrowserBody"));
    auto* column = new QVBoxLayout(FBody);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    static_cast<QBoxLayout*>(layout())->addWidget(FBody, 1);

    // Top-down order of the column: tab bar, tool bar, then the content area, which takes all
    // remaining height.
    BuildNavigatePanel();
    column->addWidget(FNavPanel);
    BuildToolPanel();
    column->addWidget(FToolPanel);

    // The area's resize callback calls LayoutContent before the web view and paste panel exist;
    // LayoutContent returns early until all three are set.
    FContentArea = new TContentArea(FBody, [this] { LayoutContent(); });
    FContentArea->setObjectName(QStringLiteral("BrowserLayout"));
    column->addWidget(FContentArea, 1);
    FBrowser = new QWebEngineView(FContentArea);
    FBrowser->setObjectName(QStringLiteral("WebBrowser"));
    // The custom page is parented to the view, so it is destroyed with the view, and it routes
    // navigations to NavigationStarting.
    FBrowser->setPage(new TBrowserPage(this, FBrowser));
    // Still picture of the page shown in the view's place while the paste panel is dragged.
    FBrowserShot = new QLabel(FContentArea);
    FBrowserShot->setObjectName(QStringLiteral("BrowserShot"));
    FBrowserShot->hide();
    FPastePanel = new TPastePanel(FContentArea);
    connect(FBrowser, &QWebEngineView::loadStarted, this, &TBrowserForm::LoadStarted);
    connect(FBrowser, &QWebEngineView::loadFinished, this, &TBrowserForm::LoadFinished);
    connect(FPastePanel, &TPastePanel::ItemClicked, this, &TBrowserForm::PasteItemClick);
    connect(FPastePanel, &TPastePanel::DragStarted, this, &TBrowserForm::PasteDragStarted);
    connect(FPastePanel, &TPastePanel::DragMoved, this, &TBrowserForm::PasteDragMoved);
    connect(FPastePanel, &TPastePanel::DragEnded, this, &TBrowserForm::PasteDragEnded);

    FValues.Url = StartUrl;
    FShowTimer->SetHandler([this] { ShowTimerTimer(); });
    FScriptTimer->SetHandler([this] { ScriptTimerTimer(); });
    // The redirect timer is a single shot: its handler stops it and closes the redirect window
    // opened by NavigationStarting.
    FRedirectTimer->SetHandler([this] {
        FRedirectTimer->Stop();
        FIsRedirect = false;
    });
    FSlideTimer->SetHandler([this] { SlideTimerTimer(); });

    TTopBar* bar = TopBar();
    // Both top-bar arrows act as history buttons here; BackClick and ForwardClick close the form
    // when there is no history left in that direction.
    bar->NavRigth()->show();
    connect(bar->NavLeft(), &TClickArea::Clicked, this, &TBrowserForm::BackClick);
    connect(bar->NavRigth(), &TClickArea::Clicked, this, &TBrowserForm::ForwardClick);
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { done(mrCancel); });

    // Default values are set through the setters so the login strings that scripts receive are
    // derived too.
    setAutoLogin(false);
    setLoginType(ltDefault);
    SetToolPanelType(tptReadyToLoad);
    FPastePanelType = pptPersonal;
    FinishCreate();
    // The panel starts at the form's right edge, which means outside and hidden; FinishCreate runs
    // first so width() holds the form's size.
    FPastePanelX = width();
    FillPastePanel();
    LayoutContent();
    // The first show then loads FValues.Url through ShowTimerTimer.
    NeedRefreshUrl = true;
}

// Timers are stopped and the view's signals are disconnected before the members go away, so a late
// load or timer event cannot reach a form that is being destroyed.
TBrowserForm::~TBrowserForm()
{
    FShowTimer->Stop();
    FScriptTimer->Stop();
    FRedirectTimer->Stop();
    FSlideTimer->Stop();
    if (FBrowser) {
        disconnect(FBrowser, nullptr, this, nullptr);
        FBrowser->stop();
    }
}

// Builds the four window tabs; each click closes the form with that tab's result, so the caller
// can open the chosen window.
void TBrowserForm::BuildNavigatePanel()
{
    FNavPanel = new QWidget(FBody);
    FNavPanel->setObjectName(QStringLiteral("NavigateLayout"));
    FNavPanel->setAutoFillBackground(true);
    QPalette pal = FNavPanel->palette();
    // The bar is filled with a fixed colour through its palette; autoFillBackground is needed for
    // the Window colour to be painted.
    pal.setColor(QPalette::Window, QColor(0xE8, 0xF2, 0xF7)); // the background picture's tone
    FNavPanel->setPalette(pal);
    auto* row = new QHBoxLayout(FNavPanel);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    const QStringList names{QStringLiteral("PlacesTab"), QStringLiteral("BrowserTab"), QStringLiteral("PersonalTab"),
                            QStringLiteral("CardsTab")};
    const QStringList captions{QStringLiteral("Places"), QStringLiteral("Browser"), QStringLiteral("Personal"),
                               QStringLiteral("ID/Cards")};
    // Result 0 belongs to the current window's tab, so clicking it does nothing.
    const int results[] = {3, 0, 4, 5};
    for (int i = 0; i < 4; ++i) {
        auto* tab = new TBarButton(FNavPanel, names[i], captions[i]);
        // The current tab has the same fill for normal and hover, so it shows no hover change.
        if (i == 1) { // the current window
            tab->Fill = Theme::Ink;
            tab->HoverFill = Theme::Ink;
            tab->TextColor = Qt::white;
        }
        const int result = results[i];
        connect(tab, &QAbstractButton::clicked, this, [this, result] {
            if (result)
                done(result);
        });
        row->addWidget(tab, 1);
        FTabs.push_back(tab);
    }
}

// Creates every tool-bar control once; SetToolPanelType later chooses which are visible and
// LayoutToolPanel places them.
void TBrowserForm::BuildToolPanel()
{
    FToolPanel = new QWidget(FBody);
    FToolPanel->setObjectName(QStringLiteral("ToolLayout"));
    FToolPanel->setAutoFillBackground(true);
    QPalette pal = FToolPanel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    FToolPanel->setPalette(pal);

    FHideBarButton = new TBarButton(FToolPanel, QStringLiteral("HideBarButton"), {}, QStringLiteral("chevron-up.svg"));
    // The chevron toggles the tab bar; SetNavigatePanelVisible also turns the chevron's picture
    // round.
    connect(static_cast<QAbstractButton*>(FHideBarButton), &QAbstractButton::clicked, this,
            [this] { SetNavigatePanelVisible(!FNavigatePanelVisible); });
    FAddress = new QLineEdit(FToolPanel);
    FAddress->setObjectName(QStringLiteral("UrlEdit"));
    FAddress->setPlaceholderText(QStringLiteral("Web address"));
    connect(FAddress, &QLineEdit::returnPressed, this, &TBrowserForm::GoButtonClick);
    FCopyButton = new TBarButton(FToolPanel, QStringLiteral("CopyButton"), {}, QStringLiteral("editor-clipboard.svg"));
    connect(static_cast<QAbstractButton*>(FCopyButton), &QAbstractButton::clicked, this,
            &TBrowserForm::CopyButtonClick);
    FGoButton = new TBarButton(FToolPanel, QStringLiteral("GoButton"), {}, QStringLiteral("search.svg"));
    connect(static_cast<QAbstractButton*>(FGoButton), &QAbstractButton::clicked, this, &TBrowserForm::GoButtonClick);
    FBusy = new TBusyIndicator(FToolPanel);
    FPasteButton = new TBarButton(FToolPanel, QStringLiteral("PasteButton"), QStringLiteral("Paste"));
    connect(static_cast<QAbstractButton*>(FPasteButton), &QAbstractButton::clicked, this,
            &TBrowserForm::PasteButtonClick);

    const QStringList pasteNames{QStringLiteral("PasteLoginButton"), QStringLiteral("PastePasswordButton"),
                                 QStringLiteral("PasteContentButton")};
    const QStringList pasteCaptions{QStringLiteral("Login"), QStringLiteral("Password"), QStringLiteral("Content")};
    // The three paste buttons are kept in the order login, password, content; the connections
    // below and LayoutToolPanel depend on that index order.
    for (int i = 0; i < 3; ++i) {
        auto* b = new TQMRectangle(FToolPanel, pasteCaptions[i]);
        b->setObjectName(pasteNames[i]);
        FPasteBar.push_back(b);
    }
    connect(static_cast<QAbstractButton*>(FPasteBar[0]), &QAbstractButton::clicked, this,
            &TBrowserForm::PasteLoginClick);
    connect(static_cast<QAbstractButton*>(FPasteBar[1]), &QAbstractButton::clicked, this,
            &TBrowserForm::PastePasswordClick);
    connect(static_cast<QAbstractButton*>(FPasteBar[2]), &QAbstractButton::clicked, this,
            &TBrowserForm::PasteContentClick);
    FPanelButton = new TBarButton(FToolPanel, QStringLiteral("PanelButton"), {}, QStringLiteral("menu.svg"));
    connect(static_cast<QAbstractButton*>(FPanelButton), &QAbstractButton::clicked, this,
            &TBrowserForm::PanelButtonClick);
    auto* personal = new TBarButton(FToolPanel, QStringLiteral("PersonalListButton"), QStringLiteral("Personal"));
    auto* cards = new TBarButton(FToolPanel, QStringLiteral("CardsListButton"), QStringLiteral("ID/Credit Cards"));
    connect(personal, &QAbstractButton::clicked, this, [this] { SetPastePanelType(pptPersonal); });
    connect(cards, &QAbstractButton::clicked, this, [this] { SetPastePanelType(pptCards); });
    // Personal first, cards second: LayoutToolPanel gives index 0 two fifths of the row.
    FListButtons = {personal, cards};
}

// Finds any descendant by object name, so the names given at creation are the lookup keys.
QWidget* TBrowserForm::Control(const QString& name) const { return findChild<QWidget*>(name); }

// ---- values ------------------------------------------------------------------------

void TBrowserForm::SetValues(const TBrowserValues& values)
{
    // Setters run after the copy so the derived strings, the URL trimming and the tab-bar height
    // follow the new values.
    FValues = values;
    SetUrl(values.Url);
    setAutoLogin(values.AutoLogin);
    setLoginType(values.LoginType);
    NeedRefreshUrl = values.NeedRefreshUrl;
    SetBrowseWithoutScript(values.BrowseWithoutScript);
    // nothing of an earlier destination stays
    FIsAltMethod = false;
    FAlt = PageSignIn::TAltSignIn();
    FLastScriptLoadedUrl.clear();
}

TBrowserValues TBrowserForm::Values() const
{
    TBrowserValues v = FValues;
    // NeedRefreshUrl is read from the member, because ShowTimerTimer clears it after the first
    // navigation.
    v.NeedRefreshUrl = NeedRefreshUrl;
    return v;
}

void TBrowserForm::SetUrl(const QString& value) { FValues.Url = value.trimmed(); }

void TBrowserForm::setAutoLogin(bool value)
{
    FValues.AutoLogin = value;
    // The text form is kept because every Run script call passes it as a string.
    FAutoLoginString = AutoLoginText(value);
}

void TBrowserForm::setLoginType(TLoginType value)
{
    FValues.LoginType = value;
    FLoginTypeString = LoginTypeText(value);
}

void TBrowserForm::SetBrowseWithoutScript(bool value)
{
    FValues.BrowseWithoutScript = value;
    // With scripts off the tab bar collapses to zero height; otherwise it gets the scaled height
    // that resizeEvent also sets.
    FNavPanel->setFixedHeight(value ? 0 : qRound(NavigateBarHeight * FNavScale));
    if (value)
        FScriptTimer->Stop();
    // Re-applied because the paste button's visibility depends on BrowseWithoutScript.
    SetToolPanelType(FToolPanelType);
}

bool TBrowserForm::IsScriptTimerActive() const { return FScriptTimer->IsActive(); }

// ---- tool bar ----------------------------------------------------------------------

void TBrowserForm::SetToolPanelType(TToolPanelType value)
{
    // Every control is hidden first and the state then shows its own set, so no control of the
    // previous state stays visible.
    FToolPanelType = value;
    FGoButton->hide();
    FAddress->hide();
    static_cast<TBusyIndicator*>(FBusy)->SetRunning(false);
    FPasteButton->hide();
    for (QWidget* w : FPasteBar)
        w->hide();
    FPanelButton->hide();
    for (QWidget* w : FListButtons)
        w->hide();
    // The paste button is offered after a load only when scripts run and the tab bar is shown.
    const bool pasteAllowed = !FValues.BrowseWithoutScript && FNavigatePanelVisible;
    switch (value) {
    case tptReadyToLoad:
    case tptPageLoading:
        FAddress->show();
        if (FNavigatePanelVisible)
            FGoButton->show();
        if (value == tptPageLoading)
            static_cast<TBusyIndicator*>(FBusy)->SetRunning(true);
        break;
    case tptPageLoaded:
        FAddress->show();
        if (pasteAllowed)
            FPasteButton->show();
        break;
    // Paste bar shown: the paste button stays to close it again, unless scripts are off.
    case tptPastePanelHide:
        if (!FValues.BrowseWithoutScript)
            FPasteButton->show();
        for (QWidget* w : FPasteBar)
            w->show();
        FPanelButton->show();
        break;
    // Panel open: the paste bar gives way to the personal and cards list buttons.
    case tptPastePanelShow:
        FPanelButton->show();
        for (QWidget* w : FListButtons)
            w->show();
        break;
    }
    LayoutToolPanel();
}

void TBrowserForm::SetNavigatePanelVisible(bool value)
{
    // Only a real change swaps the chevron picture; the visibility and tool-bar state are applied
    // every time.
    const bool changed = value != FNavigatePanelVisible;
    FNavigatePanelVisible = value;
    FNavPanel->setVisible(value);
    FCopyButton->setVisible(value);
    if (changed) // the arrow turns round
        static_cast<TBarButton*>(FHideBarButton)
            ->SetPicture(value ? QStringLiteral("chevron-up.svg") : QStringLiteral("chevron-down.svg"));
    // With the tab bar hidden the Go button is not shown, so a ready or loading bar becomes the
    // loaded state.
    if (!value && (FToolPanelType == tptReadyToLoad || FToolPanelType == tptPageLoading))
        FToolPanelType = tptPageLoaded;
    SetToolPanelType(FToolPanelType);
}

void TBrowserForm::LayoutToolPanel()
{
    if (!FToolPanel)
        return;
    // Sizes scale with width/360 and never below 0.5: a 720-px form gets s = 2, so the padding is
    // 12 and the paste button 116 wide.
    const qreal s = std::max<qreal>(0.5, width() / 360.0);
    const int h = qRound(ToolBarHeight * s);
    FToolPanel->setFixedHeight(h);
    const int pad = qRound(6 * s);
    const int side = h - 2 * pad;
    int x = pad;
    int right = width() - pad;
    // Visible controls from the right are packed leftwards from the right edge, each followed by a
    // gap; hidden ones take no room.
    const auto place = [&](QWidget* w, int wide, bool fromRight) {
        if (!w->isVisibleTo(FToolPanel))
            return;
        if (fromRight) {
            right -= wide;
            w->setGeometry(right, pad, wide, side);
            right -= pad;
        } else {
            w->setGeometry(x, pad, wide, side);
            x += wide + pad;
        }
    };
    static_cast<TBarButton*>(FHideBarButton)->Scale = s;
    // The chevron is always first at the left; the address, paste bar or list buttons fill what is
    // left between x and right.
    FHideBarButton->setGeometry(x, pad, side, side);
    x += side + pad;
    for (QWidget* w : FListButtons)
        static_cast<TBarButton*>(w)->Scale = s;
    for (QWidget* w : {FGoButton, FPasteButton, FPanelButton, FCopyButton})
        static_cast<TBarButton*>(w)->Scale = s;
    place(FPanelButton, side, true);
    place(FPasteButton, qRound(58 * s), true);
    place(FGoButton, side, true);
    place(FBusy, side, true);
    // The copy button is placed only next to a visible address; otherwise it is moved off-screen
    // at 1×1.
    if (FCopyButton->isVisibleTo(FToolPanel) && FAddress->isVisibleTo(FToolPanel))
        place(FCopyButton, side, true);
    else
        FCopyButton->setGeometry(-100, -100, 1, 1);
    if (FAddress->isVisibleTo(FToolPanel)) {
        FAddress->setGeometry(x, pad, std::max(20, right - x), side);
        FAddress->setFont(Theme::DesignFont(13 * s));
    }
    const int barWidth = right - x;
    if (FPasteBar[0]->isVisibleTo(FToolPanel)) {
        // Three equal paste buttons with two gaps: a 300-px row with 6-px padding gives (300 − 12)
        // / 3 = 96 px each.
        const int each = (barWidth - 2 * pad) / 3;
        for (int i = 0; i < 3; ++i) {
            FPasteBar[std::size_t(i)]->setGeometry(x + i * (each + pad), pad, each, side);
            FPasteBar[std::size_t(i)]->setFont(Theme::DesignFont(11 * s, true));
        }
    }
    if (FListButtons[0]->isVisibleTo(FToolPanel)) {
        // the list buttons' row: scaled by its width / 316 when narrower
        const qreal rowScale = barWidth < 316 * s ? barWidth / (316.0 * s) : 1.0;
        for (QWidget* w : FListButtons)
            static_cast<TBarButton*>(w)->Scale = s * rowScale;
        // Two fifths go to the first button: a 300-px row with 6-px padding gives 294 × 2 / 5 =
        // 117 and 300 − 6 − 117 = 177.
        const int first = (barWidth - pad) * 2 / 5;
        FListButtons[0]->setGeometry(x, pad, first, side);
        FListButtons[1]->setGeometry(x + first + pad, pad, barWidth - pad - first, side);
    }
}

void TBrowserForm::resizeEvent(QResizeEvent* e)
{
    // The old width is read before the base handler so the panel check below can compare against
    // it.
    const qreal oldWidth = e->oldSize().width();
    TBaseForm::resizeEvent(e);
    const qreal topHeight = TopBar() ? TopBar()->height() : 0;
    FNavScale = NavigationBarScale(width(), height(), topHeight);
    // The tab bar keeps zero height while scripts are off.
    if (!FValues.BrowseWithoutScript)
        FNavPanel->setFixedHeight(qRound(NavigateBarHeight * FNavScale));
    for (QWidget* w : FTabs)
        static_cast<TBarButton*>(w)->Scale = FNavScale;
    // the design page stays hidden here, so the hint bubble takes the
    // window's own scale
    if (auto* hint = findChild<THintBubble*>(QString(), Qt::FindDirectChildrenOnly))
        hint->SetScale(width() / 360.0);
    // the panel keeps its place relative to the right edge while outside
    if (oldWidth > 0 && FPastePanelX >= oldWidth)
        FPastePanelX = width();
    // A shrinking form pulls the panel edge in so it never lies beyond the right edge.
    FPastePanelX = std::min<qreal>(FPastePanelX, width());
    LayoutToolPanel();
    LayoutContent();
}

void TBrowserForm::LayoutContent()
{
    if (!FContentArea || !FBrowser || !FPastePanel)
        return;
    // Before the content area has been laid out its width is 0, so the form's width stands in.
    const int w = FContentArea->width() > 0 ? FContentArea->width() : width();
    const int h = FContentArea->height();
    // The web view and the still picture take [0, left); the panel takes the rest and is hidden
    // when nothing is left, at left = w.
    const int left = std::clamp(qRound(FPastePanelX), 0, w);
    FBrowser->setGeometry(0, 0, left, h);
    FBrowserShot->setGeometry(0, 0, left, h);
    FPastePanel->setGeometry(left, 0, std::max(0, w - left), h);
    FPastePanel->setVisible(left < w);
    RedrawPastePanelRects();
}

// ---- showing and loading ------------------------------------------------------------------

void TBrowserForm::FormShow()
{
    TBaseForm::FormShow();
    // Loading is delayed after showing; ShowTimerTimer does the first navigation.
    FShowTimer->Start(ShowDelayMs);
}

void TBrowserForm::ShowTimerTimer()
{
    FShowTimer->Stop();
    // Each NeedRefreshUrl gives only one navigation, so showing the form again does not reload the
    // page.
    if (!NeedRefreshUrl)
        return;
    NeedRefreshUrl = false;
    Navigate(FValues.Url);
}

void TBrowserForm::Navigate(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return;
    // fromUserInput turns typed text such as a bare host name into a full URL; the trimmed text,
    // not the URL, goes into the address box.
    QUrl url = QUrl::fromUserInput(text);
    FAddress->setText(text);
    // The cursor goes to the start so a long address shows its beginning.
    FAddress->setCursorPosition(0);
    FBrowser->setUrl(url);
}

void TBrowserForm::GoButtonClick() { Navigate(FAddress->text()); }

void TBrowserForm::NavigationStarting()
{
    // A navigation that starts while the previous one's window is still open counts as a redirect:
    // two main-frame starts within RedirectWindowMs set FRedirectDetected; a later one clears it
    // again.
    FRedirectDetected = FIsRedirect;
    FIsRedirect = true;
    FRedirectTimer->Start(RedirectWindowMs); // single shot: its handler stops it
}

void TBrowserForm::LoadStarted()
{
    SetToolPanelType(tptPageLoading);
    SetNavigatePanelVisible(false);
    // A pending script run for the previous page is cancelled, so scripts never reach a page that
    // is still loading.
    FScriptTimer->Stop();
}

void TBrowserForm::LoadFinished(bool ok)
{
    // On failure the tab bar comes back and no scripts run for the page.
    if (!ok) {
        const QString address = FBrowser->url().toString();
        ShowBaseHint(QStringLiteral("Error load ") + address);
        LogFileAdd(QStringLiteral("TBrowserForm: Error load ") + address);
        SetToolPanelType(tptPageLoaded);
        SetNavigatePanelVisible(true);
        FScriptTimer->Stop();
        return;
    }
    // An open paste bar or panel keeps its state across a load.
    if (FToolPanelType != tptPastePanelHide && FToolPanelType != tptPastePanelShow)
        SetToolPanelType(tptPageLoaded);
    // The address is updated only when the user is not typing in it, so typed text is not
    // overwritten.
    if (!FAddress->hasFocus()) {
        FAddress->setText(FBrowser->url().toString());
        FAddress->setCursorPosition(0);
    }
    if (!FValues.BrowseWithoutScript)
        FScriptTimer->Start(ScriptDelayMs);
}

void TBrowserForm::ScriptTimerTimer()
{
    FScriptTimer->Stop();
    TryLoadScripts();
}

// ---- page scripts ----------------------------------------------------------------------

void TBrowserForm::SendScript(const QString& function, const QString& text)
{
    FBrowser->page()->runJavaScript(text, QWebEngineScript::ApplicationWorld);
    emit ScriptCalled(function);
}

void TBrowserForm::TryLoadScripts()
{
    // Scripts run once per address: reloading or returning to the same address sends nothing until
    // SetValues clears the remembered address.
    const QString current = FBrowser->url().toString();
    if (current == FLastScriptLoadedUrl)
        return; // once per address
    QStringList sources;
    QString error;
    if (!PageScripts::Load(sources, error)) {
        LogFileAdd(QStringLiteral("TBrowserForm.TryLoadScripts: ") + error);
        ShowBaseHint(error);
        return; // not remembered: the next load of the address tries again
    }
    const QStringList names = PageScripts::FileNames();
    // Each script source is sent under the file name at the same index, and that name is emitted
    // through ScriptCalled.
    for (int i = 0; i < sources.size(); ++i)
        SendScript(names[i], sources[i]);
    FLastScriptLoadedUrl = current;
    ++FScriptRuns;

    // Own page means the current site matches the destination's address or its second address, as
    // decided by PageSignIn::IsOwnPage.
    const bool own =
        PageSignIn::IsOwnPage(PageSignIn::Site(current), PageSignIn::Site(FValues.Url), PageSignIn::Site(FValues.SecondUrl));
    if (own) {
        // the destination's own site: its sign-in and the personal values
        FIsAltMethod = false;
        SendScript(QStringLiteral("Run"),
                   ScriptCalls::Run(FValues.Login, FValues.Pwd, FValues.Email, FValues.Tel, FAutoLoginString, FLoginTypeString));
        AddDataToBrowser();
    } else {
        // a foreign page, reached by a redirect or not: only a provider's
        // sign-in page gets the values saved for exactly that site
        if (FRedirectDetected)
            LogFileAdd(QStringLiteral("TBrowserForm.TryLoadScripts: a redirect left the destination's site"));
        // FIsAltMethod also decides which values the paste buttons send, so it is refreshed on
        // every script run.
        FIsAltMethod = AddAlternativeLoginMethod(current);
        if (FIsAltMethod)
            SendScript(QStringLiteral("Run"), ScriptCalls::Run(FAlt.Login, FAlt.Password, FAlt.Email, FAlt.Tel,
                                                               AutoLoginText(true), FAlt.LoginType));
    }
    // Autofill is sent after Run on every path, own page or not.
    SendScript(QStringLiteral("autofill"), ScriptCalls::Autofill());
    emit ScriptsRan(current);
}

bool TBrowserForm::AddAlternativeLoginMethod(const QString& address)
{
    // Each check returns false before any database use: no records window, a site without a
    // provider, or a closed user database.
    if (!MainWindowExists || !MainWindowExists())
        return false;
    const TAddressSite page = PageSignIn::Site(address);
    if (PageSignIn::ProviderOfSite(page.Site).isEmpty())
        return false;
    TMainDM* dm = TMainDM::Instance();
    if (!dm || !dm->UserDB().IsOpen())
        return false;
    try {
        const auto matches = TDestinationMatchIndex::Shared().Current();
        // A negative id means no stored destination for this provider page; FAlt is only replaced
        // when the read succeeds.
        const int id = PageSignIn::ProviderDestinationId(*matches, page);
        if (id < 0)
            return false;
        PageSignIn::TAltSignIn alt;
        if (!PageSignIn::ReadAltSignIn(dm->UserDB(), id, alt))
            return false;
        FAlt = alt;
        return true;
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TBrowserForm.AddAlternativeLoginMethod: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void TBrowserForm::AddDataToBrowser()
{
    TMainDM* dm = TMainDM::Instance();
    if (!dm || !dm->UserDB().IsOpen())
        return;
    try {
        // When the OPTIONS table has no rows no personal values are sent.
        if (dm->UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM OPTIONS")).toInt() == 0)
            return;
        const TPersonalInfo info = TPersonalInfoStore(dm->UserDB()).Load();
        // One script call per personal field, each naming the field and its value.
        for (const auto& [name, value] : ScriptCalls::PersonalFields(info))
            SendScript(QStringLiteral("qmfiller.connect_single_value"), ScriptCalls::ConnectSingleValue(name, value));
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TBrowserForm.AddDataToBrowser: ") + QString::fromUtf8(e.what()));
    }
}

// ---- buttons ------------------------------------------------------------------------------------

void TBrowserForm::BackClick()
{
    // Without history in that direction the arrow closes the form with mrOk.
    if (FBrowser->history()->canGoBack())
        FBrowser->back();
    else
        done(mrOk);
}

void TBrowserForm::ForwardClick()
{
    if (FBrowser->history()->canGoForward())
        FBrowser->forward();
    else
        done(mrOk);
}

void TBrowserForm::CopyButtonClick()
{
    QApplication::clipboard()->setText(FAddress->text());
    ShowBaseHint(QStringLiteral("Url Copied"));
}

void TBrowserForm::PasteButtonClick()
{
    // The paste button toggles between the loaded state and the paste bar.
    SetToolPanelType(FToolPanelType == tptPastePanelHide ? tptPageLoaded : tptPastePanelHide);
}

void TBrowserForm::PasteLoginClick()
{
    QString value;
    // IsLoginMain chooses between the login and the e-mail, from the alternative values when a
    // provider's sign-in is active.
    if (FIsAltMethod)
        value = FAlt.IsLoginMain ? FAlt.Login : FAlt.Email;
    else
        value = FValues.IsLoginMain ? FValues.Login : FValues.Email;
    SendScript(QStringLiteral("ManualFill"), ScriptCalls::ManualFill(value, true));
}

void TBrowserForm::PastePasswordClick()
{
    SendScript(QStringLiteral("ManualFill"), ScriptCalls::ManualFill(FIsAltMethod ? FAlt.Password : FValues.Pwd, true));
}

void TBrowserForm::PasteContentClick()
{
    SendScript(QStringLiteral("ManualFill"), ScriptCalls::ManualFill(FValues.Content, true));
}

void TBrowserForm::PanelButtonClick()
{
    // Opens the panel unless it is open, then slides it to match the new state.
    const bool in = FToolPanelType != tptPastePanelShow;
    SetToolPanelType(in ? tptPastePanelShow : tptPastePanelHide);
    SlidePanel(in);
}

void TBrowserForm::keyReleaseEvent(QKeyEvent* e)
{
    // The Back key closes the form only while no on-screen keyboard is up; otherwise the base form
    // handles it.
    if (e->key() == Qt::Key_Back && !IsKeyboardShown()) {
        e->accept();
        done(mrCancel);
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

void TBrowserForm::FormDeactivate() { TBaseForm::FormDeactivate(); }

// ---- paste panel ------------------------------------------------------------------------

void TBrowserForm::FillPastePanel()
{
    // A closed database or an exception leaves the empty defaults; when cards fail after the
    // personal info loaded, the info is kept and the card list is empty.
    TPersonalInfo info;
    std::vector<TCardRecords> cards;
    if (TMainDM* dm = TMainDM::Instance(); dm && dm->UserDB().IsOpen()) {
        try {
            info = TPersonalInfoStore(dm->UserDB()).Load();
            cards = TCardRows(dm->UserDB()).ReadAll();
        } catch (const std::exception& e) {
            LogFileAdd(QStringLiteral("TBrowserForm.FillPastePanel: ") + QString::fromUtf8(e.what()));
        }
    }
    FPersonalRects = PasteLayout::PersonalItems(info);
    FCards = std::move(cards);
    // A new card list means no card stays selected.
    FSelectedCard = -1;
    SetPastePanelType(FPastePanelType);
}

void TBrowserForm::SetCards(std::vector<TCardRecords> cards)
{
    FCards = std::move(cards);
    FSelectedCard = -1;
    SetPastePanelType(FPastePanelType);
}

void TBrowserForm::SetPastePanelType(TPastePanelType value)
{
    FPastePanelType = value;
    if (value == pptCards)
        FSelectedCard = -1; // switching to the cards deselects every card
    // Personal items are prepared once in FillPastePanel; card items are rebuilt from the cards
    // and the selection.
    FPastePanel->SetItems(value == pptPersonal ? FPersonalRects : PasteLayout::CardItems(FCards, FSelectedCard));
    // Switching lists starts at the top.
    FPastePanel->SetScrollOffset(0);
    RedrawPastePanelRects();
}

void TBrowserForm::RedrawPastePanelRects()
{
    if (!FPastePanel || width() <= 0)
        return;
    // Items are laid out with the window's scale and the width the panel has from its left edge.
    FPastePanel->Relayout(width() / 360.0, PasteLayout::AvailableWidth(width(), FPastePanelX));
}

void TBrowserForm::PasteItemClick(int index)
{
    const auto& items = FPastePanel->Items();
    if (index < 0 || index >= int(items.size()))
        return;
    // The item is copied, because the card case replaces the panel's items while it is still in
    // use.
    const TPasteItem item = items[std::size_t(index)];
    switch (item.Kind) {
    case TPasteItem::pkPersonal:
        // Personal values are sent with false as ManualFill's second argument; card details and
        // the paste buttons pass true.
        SendScript(QStringLiteral("ManualFill"), ScriptCalls::ManualFill(item.Value, false));
        break;
    case TPasteItem::pkCardDetail:
        SendScript(QStringLiteral("ManualFill"), ScriptCalls::ManualFill(item.Value, true));
        break;
    case TPasteItem::pkCard:
        // Clicking the selected card deselects it; clicking another selects that one.
        FSelectedCard = FSelectedCard == item.Card ? -1 : item.Card;
        FPastePanel->SetItems(PasteLayout::CardItems(FCards, FSelectedCard));
        RedrawPastePanelRects();
        break;
    }
}

void TBrowserForm::SetPastePanelX(qreal value)
{
    // Keeps the edge within [0, width]: 0 means the panel covers the whole area, width means it is
    // hidden.
    FPastePanelX = std::clamp<qreal>(value, 0, width());
    LayoutContent();
}

void TBrowserForm::PasteDragStarted()
{
    FSlideTimer->Stop();
    // Drag offsets are measured from the edge where the drag began.
    FDragStartX = FPastePanelX;
    // the page is shown as a still picture while the panel moves over it
    FBrowserShot->setPixmap(FBrowser->grab());
    FBrowserShot->show();
    FBrowser->hide();
}

void TBrowserForm::PasteDragMoved(int dx) { SetPastePanelX(std::max<qreal>(0, FDragStartX + dx)); }

void TBrowserForm::PasteDragEnded()
{
    FBrowserShot->hide();
    FBrowserShot->clear();
    // A panel dragged to 0 leaves the page zero-wide, so the view stays hidden.
    if (FPastePanelX > 0)
        FBrowser->show();
    LayoutContent();
}

bool TBrowserForm::IsSliding() const { return FSlideTimer->IsActive(); }

void TBrowserForm::SlidePanel(bool in)
{
    FSlideFrom = FPastePanelX;
    // Sliding in goes to half the width, sliding out goes past the right edge, which hides the
    // panel.
    FSlideTo = in ? width() / 2.0 : width();
    // Each slide starts from the current edge, so a slide begun mid-drag or mid-slide does not
    // jump.
    FSlideStep = 0;
    FSlideTimer->Start(SlideStepMs);
}

void TBrowserForm::SlideTimerTimer()
{
    ++FSlideStep;
    // t runs from 0 to 1 over SlideSteps ticks and eases out: at t = 0.5 eased is 0.75, so a slide
    // from 360 to 180 is at 360 − 180 × 0.75 = 225.
    const qreal t = std::min(1.0, FSlideStep / qreal(SlideSteps));
    const qreal eased = 1 - (1 - t) * (1 - t);
    SetPastePanelX(FSlideFrom + (FSlideTo - FSlideFrom) * eased);
    // At t = 1 the edge sits exactly on the target and the timer stops, which ends IsSliding.
    if (t >= 1)
        FSlideTimer->Stop();
}

} // namespace qm
