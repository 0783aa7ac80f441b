// The route window against a maps script served on 127.0.0.1 and a fixed
// position: the route, an address that is not found, the divider, and the
// pages' literals.
#include "Screenshot.h"
#include "TempHome.h"
#include "core/AppSettings.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/UiClock.h"
#include "platform/PositionSource.h"
#include "records/route/NavigatorForm.h"
#include "records/route/RouteDivider.h"
#include "records/route/RoutePages.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <httplib.h>
#include <thread>

using namespace qm;

namespace {

// A maps script of the shape the pages use: it writes down every call in
// window.__maps, finds every address but "Nowhere" (and an empty one), and
// routes to what it found.
const char* kMapsScript = R"JS(
(function () {
  var log = window.__maps = { calls: [] };
  window.google = { maps: {
    Map: function (el, opts) {
      log.calls.push("map " + opts.center.lat + "," + opts.center.lng + " zoom " + opts.zoom);
      el.style.background = "#cfe3cf";
      this.setCenter = function (l) { log.calls.push("center " + l.lat + "," + l.lng); };
      this.setZoom = function (z) { log.calls.push("zoom " + z); };
    },
    Marker: function (o) { log.calls.push("pin " + o.position.lat + "," + o.position.lng); },
    DirectionsRenderer: function () {
      this.setMap = function () { log.calls.push("renderer on map"); };
      this.setPanel = function (el) { this.panel = el; log.calls.push("renderer in panel"); };
      this.setDirections = function (r) {
        log.calls.push("directions " + r.summary);
        if (this.panel) this.panel.textContent = "Drive " + r.summary;
      };
    },
    Geocoder: function () {
      this.geocode = function (req, cb) {
        log.calls.push("geocode [" + req.address + "]");
        if (req.address.trim() === "" || req.address.indexOf("Nowhere") >= 0) cb([], "ZERO_RESULTS");
        else cb([{ geometry: { location: { lat: 48.2, lng: 16.37 } } }], "OK");
      };
    },
    DirectionsService: function () {
      this.route = function (req, cb) {
        log.calls.push("route " + req.origin.lat + "," + req.origin.lng + " " + req.travelMode);
        cb({ summary: "A1 west" }, "OK");
      };
    }
  } };
  var query = document.currentScript.src.split("?")[1] || "";
  var callback = new URLSearchParams(query).get("callback");
  window.__maps.key = new URLSearchParams(query).get("key");
  window[callback]();
})();
)JS";

// Runs the route window against a local server that hands out the maps script, a fixed position
// source and a manual UI clock.
class NavigatorFormTest : public test::TTempHomeTest {
protected:
    // The web engine flags must be set before any view exists, so this step comes first.
    void SetUp() override
    {
        // the web engine reads its switches when the first view is made; tests
        // run as root, where its sandbox must be off
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        SetUiClock(&Clock);
        Server.Get("/maps/api/js", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kMapsScript, "application/javascript");
        });
        // Binding to any free port avoids clashes. The listener thread then serves on the port
        // already bound.
        Port = Server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(Port, 0);
        Thread = std::thread([this] { Server.listen_after_bind(); });
        // Points the pages at the local server's script and gives them a key, which the script
        // keeps in window.__maps.key.
        AppSettings::SetValue(QLatin1String(RouteSettings::MapsScriptUrlKey),
                              QStringLiteral("http://127.0.0.1:%1/maps/api/js").arg(Port));
        AppSettings::SetValue(QLatin1String(RouteSettings::MapsApiKeyKey), QStringLiteral("test-key"));
        // DeliverAtOnce is read when the form asks for a source, so a test that changes it must do
        // so before Open. Sensor keeps a raw pointer to the source that was handed over.
        SetPositionSourceFactory([this] {
            auto source = std::make_unique<TFixedPositionSource>(47.07, 15.44, DeliverAtOnce);
            Sensor = source.get();
            return source;
        });
    }
    // Windows are collected as QPointers first, because deleting one can delete others. A pointer
    // that is already gone is then deleted as null. processEvents runs the deletions queued by the
    // views before the server and clock are taken down.
    void TearDown() override
    {
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows.emplace_back(w);
        for (auto& w : windows)
            delete w.data();
        QCoreApplication::processEvents();
        SetPositionSourceFactory(nullptr);
        // stop makes listen_after_bind return, so the join cannot hang.
        Server.stop();
        if (Thread.joinable())
            Thread.join();
        SetUiClock(nullptr);
    }
    // Runs the page's script and gives its result.
    static QVariant Eval(QWebEngineView* view, const QString& script)
    {
        // runJavaScript answers asynchronously, so events are pumped until the callback runs, for
        // 30 s at most. On timeout an invalid QVariant comes back.
        QVariant result;
        bool done = false;
        view->page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        QEventLoop loop;
        QDeadlineTimer deadline(30000);
        while (!done && !deadline.hasExpired())
            loop.processEvents(QEventLoop::AllEvents, 50);
        return result;
    }
    // The calls the page made of the maps script, once the condition holds.
    static QStringList CallsWhen(QWebEngineView* view, const std::function<bool(const QStringList&)>& ready)
    {
        // Polls the page's call log about every 100 ms, for 60 s at most. It returns the last list
        // read even if the condition never held.
        QDeadlineTimer deadline(60000);
        QStringList calls;
        while (!deadline.hasExpired()) {
            // Before the script has run, window.__maps is missing and the log reads as an empty
            // array.
            const QJsonArray array =
                QJsonDocument::fromJson(
                    Eval(view, QStringLiteral("window.__maps ? JSON.stringify(window.__maps.calls) : '[]'"))
                        .toString()
                        .toUtf8())
                    .array();
            calls.clear();
            for (const auto& v : array)
                calls << v.toString();
            if (ready(calls))
                return calls;
            QEventLoop loop;
            loop.processEvents(QEventLoop::AllEvents, 100);
        }
        return calls;
    }
    TNavigatorForm* Open(const QString& address)
    {
        auto* form = new TNavigatorForm;
        // The target address is set before show, so the pages the form builds use it.
        form->FTargetAddr.Address = address;
        form->resize(720, 560);
        form->show();
        // Lets the form handle its show, including the sensor start that may already deliver the
        // position.
        QCoreApplication::processEvents();
        return form;
    }

    TManualUiClock Clock;
    httplib::Server Server;
    std::thread Thread;
    int Port = 0;
    // True makes the fixed source report its position as soon as it starts. False leaves the form
    // waiting.
    bool DeliverAtOnce = true;
    TFixedPositionSource* Sensor = nullptr;
};

} // namespace

// Quotes, backslashes, newlines, the script closing tag, apostrophes and U+2028 are all escaped.
// NaN becomes "0". The key is percent-encoded and the callback InitMap is appended. Inside the
// page the start is written as numbers, the address stays a quoted literal (its %LAT% is not
// replaced), and & in the script address becomes &amp;.
TEST(RoutePages, AddressAndStartGoInAsLiterals)
{
    EXPECT_EQ(JsStringLiteral(QStringLiteral("a\"b\\c\nd</script>'\u2028")),
              QStringLiteral("\"a\\\"b\\\\c\\nd\\u003C/script\\u003E\\u0027\\u2028\""));
    EXPECT_EQ(JsNumber(47.5), QStringLiteral("47.5"));
    EXPECT_EQ(JsNumber(std::nan("")), QStringLiteral("0"));
    const QUrl script = MapsScriptAddress(QStringLiteral("http://127.0.0.1:1/js?v=3"), QStringLiteral("k&y"));
    EXPECT_EQ(script.toString(QUrl::FullyEncoded), QStringLiteral("http://127.0.0.1:1/js?v=3&key=k%26y&callback=InitMap"));
    const QString page = BuildRoutePage(true, 1.5, -2.25, QStringLiteral("%LAT% \"); alert(1); //"), script);
    EXPECT_TRUE(page.contains(QStringLiteral("start = {lat: 1.5, lng: -2.25};")));
    EXPECT_TRUE(page.contains(QStringLiteral("address = \"%LAT% \\\"); alert(1); //\";")));
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"http://127.0.0.1:1/js?v=3&amp;key=k%26y&amp;callback=InitMap\"")));
}

TEST_F(NavigatorFormTest, TheRouteIsDrawnOnTheMapAndWrittenInThePanel)
{
    TNavigatorForm* form = Open(QStringLiteral("1010 Vienna \"Stephansplatz\" 1"));
    // the position arrives with the sensor's start; the next tick builds the pages
    EXPECT_TRUE(form->StartFound());
    EXPECT_FALSE(form->Browser()->isVisible());
    // One tick builds the pages: the timer stops, the info label hides and the map view appears.
    Clock.Advance(TNavigatorForm::TimerIntervalMs);
    EXPECT_FALSE(form->Timer().IsActive());
    EXPECT_FALSE(form->InfoLabel()->isVisible());
    ASSERT_TRUE(form->Browser()->isVisible());
    // Waits until the map page has asked for directions once. Its first call must create the map
    // at the start position with zoom 7.
    const QStringList map = CallsWhen(form->Browser(), [](const QStringList& c) {
        return c.filter(QStringLiteral("directions")).size() == 1;
    });
    EXPECT_EQ(map.value(0), QStringLiteral("map 47.07,15.44 zoom 7"));
    EXPECT_TRUE(map.contains(QStringLiteral("geocode [1010 Vienna \"Stephansplatz\" 1]")));
    EXPECT_TRUE(map.contains(QStringLiteral("route 47.07,15.44 DRIVING")));
    EXPECT_TRUE(map.contains(QStringLiteral("directions A1 west")));
    // The panel page puts the renderer in a panel and writes the route text into its 'map'
    // element. It never creates a map.
    const QStringList panel = CallsWhen(form->BrowserPanel(), [](const QStringList& c) {
        return c.filter(QStringLiteral("directions")).size() == 1;
    });
    EXPECT_TRUE(panel.contains(QStringLiteral("renderer in panel")));
    EXPECT_FALSE(panel.join(QLatin1Char(' ')).contains(QStringLiteral("map ")));
    EXPECT_EQ(Eval(form->BrowserPanel(), QStringLiteral("document.getElementById('map').textContent")).toString(),
              QStringLiteral("Drive A1 west"));
    EXPECT_EQ(Eval(form->Browser(), QStringLiteral("window.__maps.key")).toString(), QStringLiteral("test-key"));
    EXPECT_TRUE(form->PageMessages().isEmpty());
    test::SaveScreenshot(form, QStringLiteral("route-window"));
}

// A blank address gets no results from the script's geocoder. The map page then pins the start at
// zoom 10 and reports "Address not found." exactly once, while the panel page geocodes but pins
// nothing.
TEST_F(NavigatorFormTest, AnAddressNotFoundPinsTheStartAndSaysSoOnTheMapPageOnly)
{
    TNavigatorForm* form = Open(QStringLiteral("   "));
    Clock.Advance(TNavigatorForm::TimerIntervalMs);
    const QStringList map = CallsWhen(form->Browser(), [](const QStringList& c) {
        return c.filter(QStringLiteral("pin")).size() == 1;
    });
    EXPECT_TRUE(map.contains(QStringLiteral("pin 47.07,15.44")));
    EXPECT_TRUE(map.contains(QStringLiteral("zoom 10")));
    // The page's message arrives asynchronously, so events are pumped for up to 30 s until it
    // shows up.
    QDeadlineTimer deadline(30000);
    while (form->PageMessages().isEmpty() && !deadline.hasExpired())
        QEventLoop().processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(form->PageMessages(), QStringList{QStringLiteral("Address not found.")});
    const QStringList panel = CallsWhen(form->BrowserPanel(), [](const QStringList& c) {
        return c.filter(QStringLiteral("geocode")).size() == 1;
    });
    EXPECT_TRUE(panel.filter(QStringLiteral("pin")).isEmpty());
}

TEST_F(NavigatorFormTest, WithoutAPositionTheDotsMoveAndClosingStopsTheSensor)
{
    // Without a position the timer keeps ticking. Over seven ticks the label grows from one dot to
    // five, then shows one dot twice.
    DeliverAtOnce = false;
    TNavigatorForm* form = Open(QStringLiteral("Somewhere"));
    ASSERT_NE(Sensor, nullptr);
    EXPECT_TRUE(Sensor->IsActive());
    QStringList texts;
    for (int i = 0; i < 7; ++i) {
        Clock.Advance(TNavigatorForm::TimerIntervalMs);
        texts << form->InfoLabel()->text();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Search Destination."), QStringLiteral("Search Destination.."),
                                  QStringLiteral("Search Destination..."), QStringLiteral("Search Destination...."),
                                  QStringLiteral("Search Destination....."), QStringLiteral("Search Destination."),
                                  QStringLiteral("Search Destination.")}));
    test::SaveScreenshot(form, QStringLiteral("route-window-searching"));
    // Leaving and hiding the window must stop both the sensor and the timer, with result 2.
    form->NavLeftLayoutClick();
    form->hide();
    EXPECT_FALSE(Sensor->IsActive());
    EXPECT_FALSE(form->Timer().IsActive());
    EXPECT_EQ(form->result(), 2);
}

// setDividePositionX clamps the divider to 10–90 % of its parent's width. The map takes the width
// to its left, and the panel starts after the bar. With a width of 700, -40 gives 70 and turns the
// divider. 210 keeps it turned, and 1400 gives 630 and unturns it.
TEST_F(NavigatorFormTest, TheDividerStaysBetweenTenAndNinetyPercent)
{
    TNavigatorForm* form = Open(QStringLiteral("Somewhere"));
    Clock.Advance(TNavigatorForm::TimerIntervalMs);
    TRouteDivider* divider = form->Divider();
    const int width = divider->parentWidget()->width();
    struct TCase {
        qreal X;
        int Expected;
        bool Turned;
    };
    const std::vector<TCase> cases = {
        {width * 0.5, qRound(width * 0.5), false},
        {-40, qRound(width * 0.1), true},
        {width * 0.1, qRound(width * 0.1), true},
        {width * 0.3, qRound(width * 0.3), true}, // turned stays until the right end
        {width * 2.0, qRound(width * 0.9), false},
    };
    for (const TCase& c : cases) {
        form->setDividePositionX(c.X);
        EXPECT_EQ(divider->x(), c.Expected) << c.X;
        EXPECT_EQ(divider->IsTurned(), c.Turned) << c.X;
        EXPECT_EQ(form->Browser()->width(), c.Expected);
        EXPECT_EQ(form->BrowserPanel()->x(), c.Expected + TRouteDivider::BarWidth);
        EXPECT_EQ(form->BrowserPanel()->width(), width - c.Expected - TRouteDivider::BarWidth);
    }
    // dragged to the far left: 10 % and turned; a click on the handle opens it to 90 %
    const auto mouse = [](QWidget* w, QEvent::Type type, QPointF at) {
        // A release carries no pressed buttons; a press or move carries the left button.
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    form->setDividePositionX(width * 0.5);
    // Pressing shows the drag colour. Dragging far to the left and releasing restores the idle
    // colour, leaves the divider at 10 % and turns it.
    mouse(divider, QEvent::MouseButtonPress, QPointF(5, 20));
    EXPECT_EQ(divider->Color(), TRouteDivider::DragColor);
    mouse(divider, QEvent::MouseMove, QPointF(-width, 20));
    mouse(divider, QEvent::MouseButtonRelease, QPointF(-width, 20));
    EXPECT_EQ(divider->Color(), TRouteDivider::IdleColor);
    EXPECT_EQ(divider->x(), qRound(width * 0.1));
    EXPECT_TRUE(divider->IsTurned());
    // Clicking the handle's centre toggles the divider: from 10 % turned to 90 % unturned, then
    // back to 10 %.
    const QPointF handle = QRectF(divider->HandleRect()).center();
    mouse(divider, QEvent::MouseButtonPress, handle);
    mouse(divider, QEvent::MouseButtonRelease, handle);
    EXPECT_EQ(divider->x(), qRound(width * 0.9));
    EXPECT_FALSE(divider->IsTurned());
    mouse(divider, QEvent::MouseButtonPress, handle);
    mouse(divider, QEvent::MouseButtonRelease, handle);
    EXPECT_EQ(divider->x(), qRound(width * 0.1));
}
