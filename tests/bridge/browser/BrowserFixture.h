#pragma once
// The in-app browser over a fresh vault: the records fixture (data module,
// manual clock, destinations), the page scripts beside the program (with
// Debian's jQuery), a page server on 127.0.0.1 that records what forms
// post, and helpers that wait for pages and scripts without fixed sleeps.
#include "tests/records/main/RecordsFixture.h"

#include "bridge/browser/BrowserForm.h"
#include "bridge/browser/PageScripts.h"
#include "records/personal/PersonalInfo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <httplib.h>
#include <thread>

namespace qm::test {

// One form post the page server received.
struct TPost {
    QString Host; // the Host header
    QString Path;
    QMap<QString, QString> Fields;
};

// Pages for the sign-in tests. Every POST is recorded; /post, /email-post
// and /pw-post answer with a short page (/email-post sends on to /password).
class TPageServer {
public:
    TPageServer()
    {
        const auto page = [](const char* html) {
            return [html](const httplib::Request&, httplib::Response& res) {
                res.set_content(html, "text/html; charset=utf-8");
            };
        };
        FServer.Get("/login", page(R"(<!doctype html><html><body>
<form id="signin" action="/post" method="post">
 <label>User name <input type="text" name="user" id="user"></label>
 <label>Password <input type="password" name="pass" id="pass"></label>
 <button type="submit">Sign in</button>
</form>
<form id="profile" action="/profile" method="post">
 <input type="text" name="first_name" id="first_name" placeholder="First name">
 <input type="text" name="city" id="city" placeholder="City">
 <input type="text" name="note" id="note" placeholder="Note">
</form>
<script>var $ = 'the page\'s own';</script>
</body></html>)"));
        FServer.Get("/email", page(R"(<!doctype html><html><body>
<form action="/email-post" method="post">
 <input type="email" name="email" id="email" placeholder="E-mail">
 <button type="submit">Next</button>
</form></body></html>)"));
        FServer.Get("/password", page(R"(<!doctype html><html><body>
<form action="/pw-post" method="post">
 <input type="password" name="pass" id="pass">
 <button type="submit">Sign in</button>
</form></body></html>)"));
        FServer.Get("/redirect", [this](const httplib::Request&, httplib::Response& res) {
            const std::string html = "<!doctype html><html><body>Moving on<script>setTimeout(function(){location.href="
                                     "'http://localhost:" + std::to_string(FPort) + "/login';},300);</script></body></html>";
            res.set_content(html, "text/html; charset=utf-8");
        });
        FServer.Get("/plain", page("<!doctype html><html><body><h1>Plain page</h1></body></html>"));
        const auto post = [this](const httplib::Request& req, httplib::Response& res) {
            TPost p;
            p.Host = QString::fromStdString(req.get_header_value("Host"));
            p.Path = QString::fromStdString(req.path);
            QString body = QString::fromUtf8(req.body.data(), qsizetype(req.body.size()));
            body.replace(QLatin1Char('+'), QLatin1Char(' '));
            for (const auto& [k, v] : QUrlQuery(body).queryItems(QUrl::FullyDecoded))
                p.Fields.insert(k, v);
            {
                QMutexLocker lock(&FLock);
                FPosts.push_back(p);
            }
            if (req.path == "/email-post") {
                res.set_redirect("/password", 303);
                return;
            }
            res.set_content("<!doctype html><html><body>Thank you</body></html>", "text/html; charset=utf-8");
        };
        FServer.Post("/post", post);
        FServer.Post("/email-post", post);
        FServer.Post("/pw-post", post);
        FServer.Post("/profile", post);
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::yield();
    }
    ~TPageServer()
    {
        FServer.stop();
        FThread.join();
    }
    int Port() const { return FPort; }
    QString Url(const QString& host, const QString& path) const
    {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(FPort).arg(path);
    }
    std::vector<TPost> Posts()
    {
        QMutexLocker lock(&FLock);
        return FPosts;
    }

private:
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    QMutex FLock;
    std::vector<TPost> FPosts;
};

// Waits (events running) until the condition holds or the limit passes.
inline bool WaitFor(const std::function<bool()>& condition, int limitMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Counts the finished loads of a web view from its making on.
class TLoadWatch {
public:
    explicit TLoadWatch(QWebEngineView* view)
    {
        FConnection = QObject::connect(view, &QWebEngineView::loadFinished, [this](bool ok) {
            ++FCount;
            FOks.push_back(ok);
        });
    }
    ~TLoadWatch() { QObject::disconnect(FConnection); }
    // Waits for one more finished load than seen so far.
    bool wait(int limitMs = 20000)
    {
        const int seen = FSeen;
        const bool ok = WaitFor([&] { return FCount > seen; }, limitMs);
        FSeen = FCount;
        return ok;
    }
    int size() const { return FCount; }
    bool FirstOk() const { return !FOks.empty() && FOks.front(); }

private:
    QMetaObject::Connection FConnection;
    int FCount = 0;
    int FSeen = 0;
    std::vector<bool> FOks;
};

class TBrowserTest : public TRecordsTest {
protected:
    static void SetUpTestSuite()
    {
        // as the other web tests do: no sandbox (tests run as root), no GPU;
        // provider names (accounts.google.com, google.phish.test) reach the
        // page server. Set before the first page is made.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-sandbox"))
            flags += " --no-sandbox --disable-gpu";
        if (!flags.contains("host-resolver-rules"))
            flags += " --host-resolver-rules=\"MAP * 127.0.0.1\"";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    }
    void SetUp() override
    {
        TRecordsTest::SetUp();
        QDir().mkpath(Home.ExeDir() + QStringLiteral("/js"));
        QFile::copy(QStringLiteral("/usr/share/javascript/jquery/jquery.min.js"),
                    Home.ExeDir() + QStringLiteral("/js/jquery.min.js"));
        FMainWindowExists = TBrowserForm::MainWindowExists;
        TBrowserForm::MainWindowExists = [] { return true; };
    }
    void TearDown() override
    {
        TBrowserForm::MainWindowExists = FMainWindowExists;
        TRecordsTest::TearDown();
    }

    void SavePersonal(const QString& first, const QString& middle, const QString& last)
    {
        TPersonalInfo info;
        info.FirstName = first;
        info.MiName = middle;
        info.LastName = last;
        info.City = QStringLiteral("Springfield");
        info.Street = QStringLiteral("1 Main Street");
        info.State = QStringLiteral("IL");
        info.Zip = QStringLiteral("62701");
        info.Emails[0] = QStringLiteral("ann@example.org");
        info.Mobile = QStringLiteral("5551234");
        TPersonalInfoStore(Db()).Save(info, 45000);
    }

    // A shown browser with the values, its first page loaded.
    TBrowserForm* Open(const TBrowserValues& values)
    {
        auto* form = new TBrowserForm;
        form->SetValues(values);
        form->resize(360, 615);
        form->show();
        Flush();
        TLoadWatch loaded(form->Browser());
        Clock.Advance(TBrowserForm::ShowDelayMs);
        EXPECT_TRUE(loaded.wait(20000)) << "the page did not load";
        return form;
    }
    // Loads an address in the browser and waits for it.
    static bool Load(TBrowserForm* form, const QString& address)
    {
        TLoadWatch loaded(form->Browser());
        form->Navigate(address);
        return loaded.wait(20000);
    }
    // Fires the script timer and waits until the page has run every call.
    void RunScripts(TBrowserForm* form)
    {
        Clock.Advance(TBrowserForm::ScriptDelayMs);
        Settle(form);
    }
    // A round trip through the program's script world: every call sent
    // before it has run when it returns.
    static void Settle(TBrowserForm* form)
    {
        bool done = false;
        form->Browser()->page()->runJavaScript(QStringLiteral("1"), QWebEngineScript::ApplicationWorld,
                                               [&](const QVariant&) { done = true; });
        EXPECT_TRUE(WaitFor([&] { return done; }));
    }
    // A value of the page's own world.
    static QString PageValue(TBrowserForm* form, const QString& expression)
    {
        QString result;
        bool done = false;
        form->Browser()->page()->runJavaScript(expression, QWebEngineScript::MainWorld, [&](const QVariant& v) {
            result = v.toString();
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }));
        return result;
    }
    static QString Field(TBrowserForm* form, const QString& id)
    {
        return PageValue(form, QStringLiteral("(function(){var e=document.getElementById('%1');return e?e.value:'<none>';})()").arg(id));
    }

    TPageServer Server;
    std::function<bool()> FMainWindowExists;
};

} // namespace qm::test
