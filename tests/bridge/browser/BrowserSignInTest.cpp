// Signing in and filling forms in the in-app browser with real pages: the
// page scripts run in a real QtWebEngine page served from 127.0.0.1, and
// the page server records what the forms post.
#include "BrowserFixture.h"

namespace qm::test {
namespace {

// The password holds a double quote, a backslash, an apostrophe, a non-ASCII letter and a closing
// script tag. Every test compares it exactly, so any escaping slip on the way into the page or
// into the post shows as a mismatch.
const QString TrickyPassword = QStringLiteral("p\"w\\x'\u00e9</script>");

class BrowserSignInTest : public TBrowserTest {
protected:
    // Builds one destination's values: user "bob", the password above and an e-mail, with the
    // login as the main step. The URL, auto-login flag and login type come from the caller, with
    // ltDefault when no type is given.
    TBrowserValues Destination(const QString& url, bool autoLogin, TLoginType type = ltDefault)
    {
        TBrowserValues v;
        v.Url = url;
        v.Login = QStringLiteral("bob");
        v.Pwd = TrickyPassword;
        v.Email = QStringLiteral("bob@example.org");
        v.IsLoginMain = true;
        v.AutoLogin = autoLogin;
        v.LoginType = type;
        return v;
    }
};

// With auto-login on, one script run fills and submits the page's form. The server must record a
// POST to /post carrying user and pass exactly as stored.
TEST_F(BrowserSignInTest, AutoLoginFillsAndPostsTheUserAndThePasswordExactly)
{
    SavePersonal(QStringLiteral("Ann"), {}, QStringLiteral("Lee"));
    TBrowserForm* form = Open(Destination(Server.Url(QStringLiteral("127.0.0.1"), QStringLiteral("/login")), true));
    TLoadWatch posted(form->Browser());
    RunScripts(form);
    // WaitFor polls until the server holds a post, and the streamed message names the failure if
    // it never does.
    ASSERT_TRUE(WaitFor([&] { return !Server.Posts().empty(); })) << "nothing was posted";
    const TPost post = Server.Posts().front();
    EXPECT_EQ(post.Path, QStringLiteral("/post"));
    EXPECT_EQ(post.Fields.value(QStringLiteral("user")), QStringLiteral("bob"));
    EXPECT_EQ(post.Fields.value(QStringLiteral("pass")), TrickyPassword);
    EXPECT_EQ(form->ScriptRuns(), 1);
}

// Without auto-login, the user, password and personal fields are filled but nothing is posted. The
// page scripts also run in a world separate from the page's own.
TEST_F(BrowserSignInTest, WithoutAutoLoginTheFormIsFilledNotPostedAndThePagesOwnDollarStays)
{
    SavePersonal(QStringLiteral("Ann"), {}, QStringLiteral("Lee"));
    TBrowserForm* form = Open(Destination(Server.Url(QStringLiteral("127.0.0.1"), QStringLiteral("/login")), false));
    RunScripts(form);
    EXPECT_EQ(Field(form, QStringLiteral("user")), QStringLiteral("bob"));
    EXPECT_EQ(Field(form, QStringLiteral("pass")), TrickyPassword);
    // the personal fields reach the destination's own page
    EXPECT_EQ(Field(form, QStringLiteral("first_name")), QStringLiteral("Ann"));
    EXPECT_EQ(Field(form, QStringLiteral("city")), QStringLiteral("Springfield"));
    // The note field gets nothing from autofill, which lets the paste check at the end tell a
    // pasted value apart.
    EXPECT_EQ(Field(form, QStringLiteral("note")), QString());
    // Showing the bar shrinks the page view. The wait lasts until the page's innerHeight fits the
    // browser height, so the screenshot shows the settled layout.
    form->SetNavigatePanelVisible(true); // as the user brings the bar back
    WaitFor([&] { return PageValue(form, QStringLiteral("String(window.innerHeight)")).toInt()
                         <= form->Browser()->height(); });
    Settle(form);
    EXPECT_FALSE(SaveScreenshot(form, QStringLiteral("BrowserForm-SignInPage")).isEmpty());
    // the scripts live in their own world: the page's "$" is its own
    EXPECT_EQ(PageValue(form, QStringLiteral("String($)")), QStringLiteral("the page's own"));
    EXPECT_EQ(PageValue(form, QStringLiteral("typeof Run")), QStringLiteral("undefined"));
    Settle(form);
    // After settling, the filled form must still not have been submitted.
    EXPECT_TRUE(Server.Posts().empty());

    // the paste bar puts the password into the focused field
    PageValue(form, QStringLiteral("document.getElementById('note').focus(); 1"));
    form->PastePasswordClick();
    Settle(form);
    EXPECT_EQ(Field(form, QStringLiteral("note")), TrickyPassword);
}

// A two-step sign-in with ltEmail. The first page gets only the e-mail and posts it to
// /email-post. Once the browser reaches /password, a second script run fills the password and
// posts it to /pw-post.
TEST_F(BrowserSignInTest, AnEMailPageThenAPasswordPageGetTheEMailThenThePassword)
{
    TBrowserForm* form = Open(
        Destination(Server.Url(QStringLiteral("127.0.0.1"), QStringLiteral("/email")), true, ltEmail));
    TLoadWatch loads(form->Browser());
    RunScripts(form);
    ASSERT_TRUE(WaitFor([&] { return !Server.Posts().empty(); }));
    // The wait needs both the new path and at least one load seen by the watch. That way the
    // second RunScripts works on the loaded password page, not on one still navigating.
    ASSERT_TRUE(WaitFor([&] { return form->Browser()->url().path() == QLatin1String("/password") && loads.size() > 0; }));
    RunScripts(form);
    ASSERT_TRUE(WaitFor([&] { return Server.Posts().size() >= 2; }));
    const auto posts = Server.Posts();
    EXPECT_EQ(posts[0].Path, QStringLiteral("/email-post"));
    EXPECT_EQ(posts[0].Fields.value(QStringLiteral("email")), QStringLiteral("bob@example.org"));
    EXPECT_EQ(posts[1].Path, QStringLiteral("/pw-post"));
    EXPECT_EQ(posts[1].Fields.value(QStringLiteral("pass")), TrickyPassword);
}

// The /redirect page sends the browser to the same server under the host name "localhost". That
// navigation comes within a second of the first, so RedirectDetected is set. The page it reaches
// gets no user, password or personal field, and nothing is posted.
TEST_F(BrowserSignInTest, AScriptRedirectToAnotherSiteGetsNoValueAndNoPersonalField)
{
    SavePersonal(QStringLiteral("Ann"), {}, QStringLiteral("Lee"));
    TBrowserForm* form = Open(Destination(Server.Url(QStringLiteral("127.0.0.1"), QStringLiteral("/redirect")), true));
    TLoadWatch loads(form->Browser());
    RunScripts(form); // the redirecting page itself has no form
    ASSERT_TRUE(WaitFor([&] { return form->Browser()->url().host() == QLatin1String("localhost") && loads.size() > 0; }));
    EXPECT_TRUE(form->RedirectDetected()); // within a second of the previous navigation
    RunScripts(form);
    // Two runs are counted, one for the redirecting page and one for the page it leads to. The
    // scripts still run on the other host; only the values are withheld.
    EXPECT_EQ(form->ScriptRuns(), 2);
    EXPECT_EQ(Field(form, QStringLiteral("user")), QString());
    EXPECT_EQ(Field(form, QStringLiteral("pass")), QString());
    EXPECT_EQ(Field(form, QStringLiteral("first_name")), QString());
    EXPECT_EQ(Field(form, QStringLiteral("city")), QString());
    EXPECT_FALSE(form->IsAltMethod());
    Settle(form);
    EXPECT_TRUE(Server.Posts().empty());
}

TEST_F(BrowserSignInTest, AProviderPageGetsTheProviderDestinationsValuesAndALookAlikeGetsNothing)
{
    const QString google = Server.Url(QStringLiteral("accounts.google.com"), QStringLiteral("/login"));
    Add(TDest(QStringLiteral("Google"), 0, 1, imDef, google)
            .WithUser(QStringLiteral("ann.g"))
            .WithPass(QStringLiteral("g-secret\"1"))
            .WithSignIn(false, QStringLiteral("login")));
    // the destination being opened is another site, auto-login off
    TBrowserForm* form = Open(Destination(Server.Url(QStringLiteral("127.0.0.1"), QStringLiteral("/plain")), false));
    RunScripts(form);

    // a look-alike of the provider first: nothing
    ASSERT_TRUE(Load(form, Server.Url(QStringLiteral("google.phish.test"), QStringLiteral("/login"))));
    RunScripts(form);
    EXPECT_FALSE(form->IsAltMethod());
    EXPECT_EQ(Field(form, QStringLiteral("user")), QString());
    EXPECT_EQ(Field(form, QStringLiteral("pass")), QString());
    Settle(form);
    EXPECT_TRUE(Server.Posts().empty());

    // the provider's own page: its destination's values, auto-login on
    Clock.Advance(1500);
    ASSERT_TRUE(Load(form, google));
    RunScripts(form);
    EXPECT_TRUE(form->IsAltMethod());
    ASSERT_TRUE(WaitFor([&] { return !Server.Posts().empty(); }));
    const TPost post = Server.Posts().front();
    // startsWith leaves room for a port after the provider's host name.
    EXPECT_TRUE(post.Host.startsWith(QStringLiteral("accounts.google.com"))) << post.Host.toStdString();
    EXPECT_EQ(post.Fields.value(QStringLiteral("user")), QStringLiteral("ann.g"));
    EXPECT_EQ(post.Fields.value(QStringLiteral("pass")), QStringLiteral("g-secret\"1"));
}

TEST_F(BrowserSignInTest, ANeighbourUnderTheSamePublicSuffixGetsNoValue)
{
    SavePersonal(QStringLiteral("Ann"), {}, QStringLiteral("Lee"));
    // In each pair both hosts share a public suffix but not a registrable name. The own host gets
    // the password, but the neighbour, loaded in the same form, gets no user, password or personal
    // field. With auto-login off, neither page posts.
    const struct {
        QString Own;
        QString Neighbour;
    } cases[] = {
        {QStringLiteral("bank.org.ua"), QStringLiteral("evil.org.ua")},
        {QStringLiteral("victim-app.herokuapp.com"), QStringLiteral("attacker-app.herokuapp.com")},
    };
    for (const auto& c : cases) {
        TBrowserForm* form = Open(Destination(Server.Url(c.Own, QStringLiteral("/login")), false));
        RunScripts(form);
        EXPECT_EQ(Field(form, QStringLiteral("pass")), TrickyPassword) << c.Own.toStdString();
        ASSERT_TRUE(Load(form, Server.Url(c.Neighbour, QStringLiteral("/login"))));
        RunScripts(form);
        // Two runs per form: the scripts run on the neighbour too, and only its values are
        // withheld.
        EXPECT_EQ(form->ScriptRuns(), 2);
        EXPECT_EQ(Field(form, QStringLiteral("user")), QString()) << c.Neighbour.toStdString();
        EXPECT_EQ(Field(form, QStringLiteral("pass")), QString()) << c.Neighbour.toStdString();
        EXPECT_EQ(Field(form, QStringLiteral("first_name")), QString()) << c.Neighbour.toStdString();
        delete form;
    }
    EXPECT_TRUE(Server.Posts().empty());
}

TEST_F(BrowserSignInTest, APlainHttpPageGetsNothingOfADestinationSavedForHttps)
{
    SavePersonal(QStringLiteral("Ann"), {}, QStringLiteral("Lee"));
    // The destination is saved for https; the same host and port answer
    // plain http (a stripped redirect, an open network). The https load
    // itself fails: the page server speaks http alone.
    const QString secure = QStringLiteral("https://bank.org.ua:%1/login").arg(Server.Port());
    const QString plain = Server.Url(QStringLiteral("bank.org.ua"), QStringLiteral("/login"));
    TBrowserForm* form = Open(Destination(secure, true));
    ASSERT_TRUE(Load(form, plain));
    RunScripts(form);
    // Only one run is counted. A failed load runs no script, as the failed-load test shows, so
    // this run belongs to the plain http page.
    EXPECT_EQ(form->ScriptRuns(), 1);
    EXPECT_FALSE(form->IsAltMethod());
    EXPECT_EQ(Field(form, QStringLiteral("user")), QString());
    EXPECT_EQ(Field(form, QStringLiteral("pass")), QString());
    EXPECT_EQ(Field(form, QStringLiteral("first_name")), QString());
    Settle(form);
    EXPECT_TRUE(Server.Posts().empty());
    delete form;

    // Saved for http, or without a scheme, the same page gets the sign-in.
    for (const QString& saved : {plain, plain.mid(QStringLiteral("http://").size())}) {
        form = Open(Destination(saved, false));
        RunScripts(form);
        EXPECT_EQ(Field(form, QStringLiteral("pass")), TrickyPassword) << saved.toStdString();
        EXPECT_EQ(Field(form, QStringLiteral("first_name")), QStringLiteral("Ann")) << saved.toStdString();
        delete form;
    }
}

TEST_F(BrowserSignInTest, TheSameAddressTwiceRunsTheScriptsOnce)
{
    TBrowserForm* form = Open(Destination(Server.Url(QStringLiteral("127.0.0.1"), QStringLiteral("/login")), false));
    QStringList calls;
    QObject::connect(form, &TBrowserForm::ScriptCalled, form, [&](const QString& f) { calls << f; });
    RunScripts(form);
    EXPECT_EQ(form->ScriptRuns(), 1);
    // the five files in order, then Run and autofill (no personal row yet... the vault has one)
    ASSERT_GE(calls.size(), 7);
    EXPECT_EQ(calls.mid(0, 5), PageScripts::FileNames());
    EXPECT_EQ(calls[5], QStringLiteral("Run"));
    EXPECT_EQ(calls.last(), QStringLiteral("autofill"));
    TLoadWatch loaded(form->Browser());
    // Reloading the same address runs no scripts again. ScriptRuns stays 1, and
    // LastScriptLoadedUrl still holds that address.
    form->Browser()->reload();
    ASSERT_TRUE(loaded.wait(20000));
    RunScripts(form);
    EXPECT_EQ(form->ScriptRuns(), 1);
    EXPECT_EQ(form->LastScriptLoadedUrl(), Server.Url(QStringLiteral("127.0.0.1"), QStringLiteral("/login")));
}

TEST_F(BrowserSignInTest, AMissingScriptFileIsShownAndTheAddressIsTriedAgain)
{
    // Removing one script file makes the script load fail: nothing runs, the base hint is shown,
    // and LastScriptLoadedUrl stays empty. An equal address is skipped, as the reload test shows,
    // so leaving it empty lets the same address be tried again.
    QFile::remove(Home.ExeDir() + QStringLiteral("/js/qmfiller.js"));
    TBrowserForm* form = Open(Destination(Server.Url(QStringLiteral("127.0.0.1"), QStringLiteral("/login")), true));
    RunScripts(form);
    EXPECT_EQ(form->ScriptRuns(), 0);
    EXPECT_TRUE(form->IsBaseHintVisible());
    EXPECT_TRUE(form->LastScriptLoadedUrl().isEmpty());
    EXPECT_EQ(Field(form, QStringLiteral("user")), QString());
}

TEST_F(BrowserSignInTest, AFailedLoadShowsErrorLoadAndRunsNoScript)
{
    // A failed load leaves the navigation bar visible, unlike a successful one, which hides it. It
    // arms no script timer, shows the base hint and still ends in tptPageLoaded.
    TBrowserForm* form = new TBrowserForm;
    TBrowserValues v = Destination(QStringLiteral("http://127.0.0.1:1/nothing"), true);
    form->SetValues(v);
    form->show();
    Flush();
    TLoadWatch loaded(form->Browser());
    Clock.Advance(TBrowserForm::ShowDelayMs);
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_FALSE(loaded.FirstOk());
    EXPECT_TRUE(form->IsBaseHintVisible());
    EXPECT_TRUE(form->IsNavigatePanelVisible());
    EXPECT_FALSE(form->IsScriptTimerActive());
    EXPECT_EQ(form->ToolPanelType(), tptPageLoaded);
    const QString shot = SaveScreenshot(form, QStringLiteral("BrowserForm-ErrorLoad"));
    EXPECT_FALSE(shot.isEmpty());
}

} // namespace
} // namespace qm::test
