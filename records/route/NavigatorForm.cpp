/*
 * Shows a driving route from the machine's position to FTargetAddr. Each showing runs
 * GetPositions, which clears both pages and starts the position source and a 150 ms timer.
 * LocationChanged only records the start point. The timer animates the waiting dots until a start
 * exists, then stops itself and calls Init, which builds the map page and the directions page from
 * the settings. setDividePositionX lays out both browsers and the divider, and Close stops the
 * timer, sensor and page loading on hide, close and destruction.
 */
#include "records/route/NavigatorForm.h"

#include "core/LogFile.h"
#include "core/ui/DesignLabel.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "core/ui/TopBar.h"
#include "core/ui/UiClock.h"
#include "platform/PositionSource.h"
#include "records/route/RouteDivider.h"
#include "records/route/RoutePages.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <functional>

namespace qm {

// The shared instance; the destructor clears it only while it still points at the dying form.
QPointer<TNavigatorForm> NavigatorForm;

namespace {

// A page whose alerts become the window's messages instead of a modal box.
class TRoutePage : public QWebEnginePage {
public:
    // Both pages receive the same alert handler, but only the map page's script ever calls alert.
    TRoutePage(QObject* parent, std::function<void(const QString&)> onAlert)
        : QWebEnginePage(parent), FOnAlert(std::move(onAlert))
    {
    }

protected:
    void javaScriptAlert(const QUrl&, const QString& msg) override
    {
        if (FOnAlert)
            FOnAlert(msg);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString&) override
    {
        // Only error-level console output is logged; info and warnings are dropped.
        if (level == ErrorMessageLevel)
            LogFileAdd(QStringLiteral("TNavigatorForm page error (line %1): %2").arg(line).arg(message));
    }

private:
    std::function<void(const QString&)> FOnAlert;
};

} // namespace

TNavigatorForm::TNavigatorForm(QWidget* parent)
    : TBaseForm(parent, QStringLiteral("NavigatorForm"))
{
    FTimer = UiClock().CreateTimer();
    FTimer->SetHandler([this] { TimerTimer(); });
    FSensor = CreatePositionSource();

    QWidget* page = BuildDesign(true);
    page->setObjectName(QStringLiteral("Image1"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 0, 20, 0);
    column->addStretch(1);
    FInfoLabel = NewDesignLabel(page, QStringLiteral("Search Destination"), IsTablet() ? 28 : 20, true, Theme::Ink);
    FInfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    FInfoLabel->setAlignment(Qt::AlignCenter);
    FInfoLabel->setWordWrap(true);
    column->addWidget(FInfoLabel);
    column->addStretch(2);

    // the pages lie over the content area, unscaled
    FArea = new QWidget(this);
    FArea->setObjectName(QStringLiteral("BrowsersLayout"));
    // An alert is logged, kept in order in FPageMessages and shown as a hint instead of blocking
    // in a modal box.
    const auto onAlert = [this](const QString& message) {
        LogFileAdd(QStringLiteral("TNavigatorForm: ") + message);
        FPageMessages << message;
        ShowBaseHint(message);
    };
    FBrowser = new QWebEngineView(FArea);
    FBrowser->setObjectName(QStringLiteral("Browser"));
    FBrowser->setPage(new TRoutePage(FBrowser, onAlert));
    FBrowserPanel = new QWebEngineView(FArea);
    FBrowserPanel->setObjectName(QStringLiteral("BrowserPanel"));
    FBrowserPanel->setPage(new TRoutePage(FBrowserPanel, onAlert));
    FDivider = new TRouteDivider(FArea);
    FDivider->OnMoved = [this](qreal x) { setDividePositionX(x); };
    FDivider->OnHandleClicked = [this] { DivideImageClick(); };
    // The browser area stays hidden until Init finds a script address, so the waiting label shows
    // through.
    FArea->hide();

    TTopBar* bar = TopBar();
    connect(bar->NavLeft(), &TClickArea::Clicked, this, [this] { NavLeftLayoutClick(); });
    connect(bar->TitleImage(), &TClickArea::Clicked, this, [this] { NavLeftLayoutClick(); });
    FinishCreate();
}

TNavigatorForm::~TNavigatorForm()
{
    FTimer->Stop();
    FSensor->Stop();
    FBrowser->stop();
    FBrowserPanel->stop();
    if (NavigatorForm == this)
        NavigatorForm = nullptr;
}

QWidget* TNavigatorForm::Area() const { return FArea; }

void TNavigatorForm::resizeEvent(QResizeEvent* e)
{
    TBaseForm::resizeEvent(e);
    // FArea is a child of the form, not of the scaled content, so it copies the content's geometry
    // on every resize.
    if (QWidget* content = ScaledArea())
        FArea->setGeometry(content->geometry());
    // An existing divider position is re-applied to the new size; a divider still at x 0 goes to
    // the right end, e.g. 900 for a width of 1000.
    setDividePositionX(FDivider->x() > 0 ? FDivider->x() : FArea->width() * MaxRatio);
}

void TNavigatorForm::FormShow()
{
    TBaseForm::FormShow();
    GetPositions();
}

void TNavigatorForm::GetPositions()
{
    LogFileAdd(QStringLiteral("GetPositions 1"));
    FInfoLabel->setText(QStringLiteral("Search Destination"));
    FInfoLabel->show();
    FArea->hide();
    // Empties the pages of a previous showing so an old route does not show while the position is
    // searched again.
    FBrowser->setHtml(QString());
    FBrowserPanel->setHtml(QString());
    FPageMessages.clear();
    setDividePositionX(FArea->width() * MaxRatio);
    FStartFound = false;
    FTimerStep = 0;
    FSensor->Start([this](double latitude, double longitude) { LocationChanged(latitude, longitude); });
    FTimer->Start(TimerIntervalMs);
    LogFileAdd(QStringLiteral("GetPositions 2"));
}

void TNavigatorForm::LocationChanged(double latitude, double longitude)
{
    LogFileAdd(QStringLiteral("LocationSensorLocationChanged 1"));
    FStartLatitude = latitude;
    FStartLongitude = longitude;
    FStartFound = true;
    const QLocale locale;
    LogFileAdd(QStringLiteral("Location Sensor:\r\nLatitude:%1\r\nLongitude:%2")
                   .arg(locale.toString(latitude, 'g', 10), locale.toString(longitude, 'g', 10)));
    LogFileAdd(QStringLiteral("LocationSensorLocationChanged 4"));
}

void TNavigatorForm::TimerTimer()
{
    // The step cycles 0 to 5 and back to 0; max(step, 1) gives 1, 1, 2, 3, 4, 5 dots for those
    // steps.
    FTimerStep = FTimerStep >= 5 ? 0 : FTimerStep + 1;
    if (!FStartFound) {
        FInfoLabel->setText(QStringLiteral("Search Destination") + QString(std::max(FTimerStep, 1), QLatin1Char('.')));
        return;
    }
    // Init runs on the first tick after a position arrived, not from LocationChanged, and the stop
    // keeps it from running twice.
    FTimer->Stop();
    Init();
}

void TNavigatorForm::Init()
{
    LogFileAdd(QStringLiteral("Init 1"));
    const QString scriptUrl = RouteSettings::MapsScriptUrl();
    // The trimmed setting is empty, so the label names both settings keys and the pages are not
    // loaded.
    if (scriptUrl.isEmpty()) {
        FInfoLabel->setText(QStringLiteral("No map service is set up. Name its script address (%1) and key (%2) "
                                           "in the settings file.")
                                .arg(QLatin1String(RouteSettings::MapsScriptUrlKey),
                                     QLatin1String(RouteSettings::MapsApiKeyKey)));
        FInfoLabel->show();
        return;
    }
    FInfoLabel->hide();
    FArea->show();
    FArea->raise();
    const QUrl script = MapsScriptAddress(scriptUrl, RouteSettings::MapsApiKey());
    FBrowser->setHtml(BuildRoutePage(true, FStartLatitude, FStartLongitude, FTargetAddr.Address, script));
    FBrowserPanel->setHtml(BuildRoutePage(false, FStartLatitude, FStartLongitude, FTargetAddr.Address, script));
    LogFileAdd(QStringLiteral("Init 2"));
}

void TNavigatorForm::setDividePositionX(qreal x)
{
    // max(1, ...) keeps the ratio finite while the area has no width yet.
    const qreal width = std::max(1, FArea->width());
    const qreal ratio = x / width;
    // Clamps into 10 % to 90 % and sets the turned flag at the left end only. Example, width 1000:
    // x 50 gives ratio 0.05, turned, x 100; x 950 gives x 900, not turned; values in between leave
    // the flag as it was.
    if (ratio <= MinRatio) {
        FDivider->SetTurned(true);
        x = width * MinRatio;
    } else if (ratio >= MaxRatio) {
        FDivider->SetTurned(false);
        x = width * MaxRatio;
    }
    const int left = qRound(x);
    const int h = FArea->height();
    // The map gets 0 to left, the 24-pixel bar follows, and the directions get the rest. For left
    // 900 and width 1000 the panel starts at 924 and is 76 wide.
    FDivider->setGeometry(left, 0, TRouteDivider::BarWidth, h);
    FBrowser->setGeometry(0, 0, left, h);
    const int rightStart = left + TRouteDivider::BarWidth;
    FBrowserPanel->setGeometry(rightStart, 0, std::max(0, FArea->width() - rightStart), h);
    FDivideX = x;
}

void TNavigatorForm::DivideImageClick()
{
    // A turned divider (left end) goes to the right end, otherwise to the left end.
    setDividePositionX(FArea->width() * (FDivider->IsTurned() ? MaxRatio : MinRatio));
}

// Stops everything GetPositions started. The next FormShow restarts it, so hiding and reshowing
// begins a fresh position search.
void TNavigatorForm::Close()
{
    FTimer->Stop();
    FSensor->Stop();
    FBrowser->stop();
    FBrowserPanel->stop();
}

void TNavigatorForm::FormClose()
{
    Close();
    TBaseForm::FormClose();
}

void TNavigatorForm::hideEvent(QHideEvent* e)
{
    Close();
    TBaseForm::hideEvent(e);
}

void TNavigatorForm::NavLeftLayoutClick() { done(mrCancel); }

void TNavigatorForm::keyReleaseEvent(QKeyEvent* e)
{
    // The back key first closes an on-screen keyboard; only a second press leaves the window.
    if (e->key() == Qt::Key_Back) {
        e->accept();
        if (IsKeyboardShown())
            HideKeyboard();
        else
            done(mrCancel);
        return;
    }
    TBaseForm::keyReleaseEvent(e);
}

} // namespace qm
