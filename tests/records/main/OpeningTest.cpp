/*
 * Tests how the main window opens a destination from its list: the address normalising helper, the
 * challenge layout each mode picks, what a failed challenge or the number zone leaves undone, the
 * browser values set for each opening, partner-name matching, and handing the address to Chrome
 * when its extension is installed. Every fixture test opens a row through OpenRow, which selects
 * the row and runs the opening, then checks what the fakes (Runner, Browser, Partners) recorded.
 * Launched reads the id the Chrome script holds, which the tests expect to be -1 whenever no
 * destination has been named.
 */
#include "RecordsFixture.h"
#include "challenge/afterunlock/SplashContentModel.h"
#include "core/AppSettings.h"
#include "core/launch/ChromeBrowser.h"
#include "records/main/DestinationOpening.h"
#include "records/main/RecordsForm.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;

namespace {

class OpeningTest : public test::TRecordsTest {
protected:
    TRecordsForm* Open() { return OpenForm<TRecordsForm>(); }
    // Opens the destination in the row through its name zone.
    void OpenRow(TRecordsForm* form, int row, bool call = false)
    {
        form->PathsGrid()->setCurrentIndex(form->PathsGrid()->model()->index(row, 0));
        // With call set, the number zone of the row is used instead of the name zone;
        // TheNumberZoneStampsTheHistoryOnly relies on this.
        form->ExecuteSelected(call);
        // Lets anything the opening leaves to the event loop run before the caller checks the
        // fakes.
        Flush();
    }
    int Launched() const { return DM.CurrentChromeScript.ID.load(); }
};

} // namespace

TEST(AddressWithSchemeTest, OnlyHttpAndHttpsCountAsASchemeAtTheStart)
{
    const std::pair<const char*, const char*> cases[] = {
        {"httpbin.org", "http://httpbin.org"},
        {"example.org/login", "http://example.org/login"},
        {"  example.org  ", "http://example.org"},
        {"https://bank.example", "https://bank.example"},
        {"HTTPS://Bank.example", "HTTPS://Bank.example"},
        {"Http://old.example", "Http://old.example"},
        {"www.example.org/http", "http://www.example.org/http"},
        {"ftp://files.example", "http://ftp://files.example"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AddressWithScheme(QLatin1String(in)), QLatin1String(out)) << in;
}

TEST_F(OpeningTest, ModeTableSetsTheChallengeLayoutAndTheUsersOwnComesBack)
{
    struct TCase {
        TIqueMode Mode;
        // The expected panel count of the challenge; Own is the expected number of the user's own
        // images it uses.
        int CountMode; // 0: no challenge
        int Own;
    };
    const std::vector<TCase> cases = {{im46, 46, 3}, {im44, 44, 2}, {im33New, 33, 1}, {im335, 335, 1}, {imDef, 0, 0}};
    // &c - cases.data() is the case's index, so positions run from 1 to 5 in table order and row i
    // of the list belongs to case i.
    for (const TCase& c : cases)
        Add({QStringLiteral("M%1").arg(int(c.Mode)), 0, int(&c - cases.data()) + 1, c.Mode,
             QStringLiteral("https://m%1.example").arg(int(c.Mode))});
    // a user who chose five 3x3 grids for himself
    Db().Exec(QStringLiteral("UPDATE OPTIONS SET PANELCOUNT = 335"));
    // Reloads the user's settings after the PANELCOUNT change, so the current layout starts at 335
    // before any opening.
    Model::LibraryManager().LoadUserSplashScreenSettings();
    TRecordsForm* form = Open();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Runner.Calls.clear();
        Browser.Shown.clear();
        OpenRow(form, int(i));
        if (cases[i].CountMode == 0) {
            EXPECT_TRUE(Runner.Calls.empty());
        } else {
            ASSERT_EQ(Runner.Calls.size(), 1u) << i;
            EXPECT_EQ(Runner.Calls[0].CountMode, cases[i].CountMode) << i;
            EXPECT_EQ(Runner.Calls[0].UserImageCount, cases[i].Own) << i;
            // While the challenge runs, no destination is named yet.
            EXPECT_EQ(Runner.Calls[0].LaunchedDuring, -1) << i; // nothing named before the pass
        }
        // Whatever layout a destination's mode asked for, the user's own 335 is in place again
        // after the opening.
        EXPECT_EQ(Model::CurrentSettings.CountMode, 335) << i;
        // The browser is shown once per opening, including for imDef, which runs no challenge.
        EXPECT_EQ(Browser.Shown.size(), 1u) << i;
    }
}

TEST_F(OpeningTest, AFailedChallengeOpensNothingAndNamesNoDestination)
{
    const int id = Add(test::TDest(QStringLiteral("Bank"), 0, 1, im44, QStringLiteral("https://bank.example"))
                           .WithUser(QStringLiteral("me"))
                           .WithPass(QStringLiteral("secret")));
    TRecordsForm* form = Open();
    // Preset so the test can see that a failed challenge sets the id to -1 rather than keeping an
    // earlier launch's.
    DM.CurrentChromeScript.ID = 77; // an earlier launch
    Runner.Pass = false;
    OpenRow(form, 0);
    EXPECT_EQ(Runner.Calls.size(), 1u);
    EXPECT_EQ(Launched(), -1);
    EXPECT_EQ(Browser.Prepared, 0);
    EXPECT_TRUE(Browser.Shown.empty());
    EXPECT_GT(DateOpened(id), 0); // the opening was stamped all the same
    EXPECT_EQ(Model::CurrentSettings.CountMode, 33);
    EXPECT_TRUE(form->isVisible());

    // The same row with a passing challenge names the destination and shows the browser once.
    Runner.Pass = true;
    OpenRow(form, 0);
    EXPECT_EQ(Launched(), id);
    ASSERT_EQ(Browser.Shown.size(), 1u);
}

TEST_F(OpeningTest, TheNumberZoneStampsTheHistoryOnly)
{
    const int id = Add(test::TDest(QStringLiteral("Call me"), 0, 1, im44, QStringLiteral("https://c.example"))
                           .WithTel(QStringLiteral("+1 555 0100")));
    TRecordsForm* form = Open();
    OpenRow(form, 0, true);
    EXPECT_GT(DateOpened(id), 0);
    EXPECT_TRUE(Runner.Calls.empty());
    EXPECT_TRUE(Browser.Shown.empty());
    EXPECT_EQ(Launched(), -1);
    // The history list holds one entry, the stamp made by the number zone.
    form->HistoryBtnClick();
    EXPECT_EQ(form->List().Count(), 1);
}

TEST_F(OpeningTest, EveryOpeningSetsEveryBrowserValue)
{
    Add(test::TDest(QStringLiteral("Full"), 0, 1, imDef, QStringLiteral(" bank.example/login "))
            .WithUrl2(QStringLiteral("https://sso.example"))
            .WithUser(QStringLiteral("jo"), false)
            .WithPass(QStringLiteral("pw1"))
            .WithEmail(QStringLiteral("jo@example.org"))
            .WithTel(QStringLiteral("555"))
            .WithContent(QStringLiteral("content"))
            .WithSignIn(true, QStringLiteral("email")));
    Add({QStringLiteral("Bare"), 0, 2, imDef, QStringLiteral("https://bare.example")});
    const int none = Add({QStringLiteral("No address"), 0, 3});
    TRecordsForm* form = Open();

    OpenRow(form, 0);
    ASSERT_EQ(Browser.Shown.size(), 1u);
    const TBrowserValues full = Browser.Shown[0];
    EXPECT_EQ(full.Url, QStringLiteral("http://bank.example/login"));
    EXPECT_EQ(full.SecondUrl, QStringLiteral("https://sso.example"));
    EXPECT_EQ(full.Login, QStringLiteral("jo"));
    EXPECT_FALSE(full.IsLoginMain); // its user-name step is switched off
    EXPECT_EQ(full.Pwd, QStringLiteral("pw1"));
    EXPECT_EQ(full.Email, QStringLiteral("jo@example.org"));
    EXPECT_EQ(full.Tel, QStringLiteral("555"));
    EXPECT_EQ(full.Content, QStringLiteral("content"));
    EXPECT_TRUE(full.AutoLogin);
    EXPECT_EQ(full.LoginType, ltEmail);
    EXPECT_TRUE(full.NeedRefreshUrl);

    // the next destination lacks those steps: nothing of the last one stays
    OpenRow(form, 1);
    ASSERT_EQ(Browser.Shown.size(), 2u);
    const TBrowserValues bare = Browser.Shown[1];
    EXPECT_EQ(bare.Url, QStringLiteral("https://bare.example"));
    for (const QString& v : {bare.SecondUrl, bare.Login, bare.Pwd, bare.Email, bare.Tel, bare.Content})
        EXPECT_TRUE(v.isEmpty()) << v.toStdString();
    EXPECT_FALSE(bare.AutoLogin);
    EXPECT_EQ(bare.LoginType, ltDefault);

    // without an address the browser opens empty and no destination is named
    OpenRow(form, 2);
    ASSERT_EQ(Browser.Shown.size(), 3u);
    EXPECT_TRUE(Browser.Shown[2].Url.isEmpty());
    EXPECT_EQ(Launched(), -1);
    EXPECT_GT(DateOpened(none), 0);
    EXPECT_EQ(AutoLoginText(false), QStringLiteral("fasle"));
    EXPECT_EQ(AutoLoginText(true), QStringLiteral("true"));
}

TEST_F(OpeningTest, APartnersNameBringsItsPicturesAndWildcardsMatchOnlyThemselves)
{
    Db().Exec(QStringLiteral("INSERT INTO PARTNERS (CODE, TXT, KIND) VALUES ('P-SHOP', 'Shop', 0), "
                             "('P-PCT', '100% Sale', 0)"));
    Add({QStringLiteral("shop"), 0, 1, im33New, QStringLiteral("https://shop.example")});
    Add({QStringLiteral("Sh_p"), 0, 2, im33New, QStringLiteral("https://x.example")});
    Add({QStringLiteral("%"), 0, 3, im33New, QStringLiteral("https://y.example")});
    Add({QStringLiteral("Shop"), 0, 4, imDef, QStringLiteral("https://shop.example")});
    Add({QStringLiteral("100% Sale"), 0, 5, im33New, QStringLiteral("https://sale.example")});
    TRecordsForm* form = Open();
    for (int row = 0; row < 5; ++row)
        OpenRow(form, row);
    // Only two names match a partner: "shop" matches P-SHOP regardless of case, and "100% Sale"
    // matches P-PCT exactly. "Sh_p" and "%" are not treated as wildcards, and the imDef "Shop" row
    // adds no entry.
    EXPECT_EQ(Partners->Rotated, (QStringList{"P-SHOP", "P-PCT"}));
    // The imDef row runs no challenge, so the four calls belong to rows 0, 1, 2 and 4, and only
    // the partner matches ask for the after-unlock form.
    ASSERT_EQ(Runner.Calls.size(), 4u);
    EXPECT_TRUE(Runner.Calls[0].ShowAfterUnlockForm);
    EXPECT_FALSE(Runner.Calls[1].ShowAfterUnlockForm);
    EXPECT_FALSE(Runner.Calls[2].ShowAfterUnlockForm);
    EXPECT_TRUE(Runner.Calls[3].ShowAfterUnlockForm);
    // The global flag is cleared again after each opening.
    EXPECT_FALSE(Model::ShowAfterUnlockForm);
    EXPECT_EQ(PartnerCodeForName(Db(), QStringLiteral("SHOP")), QStringLiteral("P-SHOP"));
    // A % in the looked-up name is matched literally, so it finds nothing.
    EXPECT_TRUE(PartnerCodeForName(Db(), QStringLiteral("S%")).isEmpty());
}

// Chrome with the companion extension: a fake google-chrome on PATH writes
// its arguments into a FIFO the test reads.
TEST_F(OpeningTest, WithTheExtensionInstalledChromeTakesTheAddress)
{
    // Saved so that both variables can be restored after the run.
    const QByteArray savedPath = qgetenv("PATH");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QString bin = Home.Root() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    {
        QFile chrome(bin + QStringLiteral("/google-chrome"));
        ASSERT_TRUE(chrome.open(QIODevice::WriteOnly));
        // The fake browser writes each of its arguments, each ended by a NUL byte, to the path
        // given in QM_FAKE_BROWSER_OUT.
        chrome.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$QM_FAKE_BROWSER_OUT\"\n");
        chrome.close();
        chrome.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString config = Home.Root() + QStringLiteral("/xdg-config");
    // An extension folder under the first known id is what makes ChromePluginExists report true.
    QDir().mkpath(config + QStringLiteral("/google-chrome/Default/Extensions/") + ChromeExtensionIds().first());
    const QString fifo = Home.Root() + QStringLiteral("/chrome-args");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The fake bin folder comes first on PATH, so google-chrome resolves to the script.
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("QM_FAKE_BROWSER_OUT", QFile::encodeName(fifo));
    ASSERT_TRUE(ChromePluginExists());

    const int id = Add(test::TDest(QStringLiteral("Bank"), 0, 1, im44, QStringLiteral("bank.example"))
                           .WithUser(QStringLiteral("me"))
                           .WithPass(QStringLiteral("secret")));
    TRecordsForm* form = Open();
    // The read end is opened non-blocking before the opening, so the script's open for writing
    // finds a reader and does not hang.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    OpenRow(form, 0);

    QByteArray args;
    // Reads until the writer closes the FIFO, at which point read returns 0, or until poll waits
    // 60 s with nothing to read.
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0)
            break; // Chrome never ran: the comparison fails
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        args.append(buf, n);
    }
    ::close(fd);
    qputenv("PATH", savedPath);
    // Unsets the variable if it was not set before, rather than setting it to an empty value.
    savedConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", savedConfig);
    qunsetenv("QM_FAKE_BROWSER_OUT");

    // Each argument ends in a NUL byte, so splitting leaves a final empty element; Chrome
    // therefore got exactly two arguments.
    EXPECT_EQ(args.split('\0'), (QList<QByteArray>{"--new-http", "http://bank.example", ""}));
    // The password never appears on Chrome's command line.
    EXPECT_FALSE(args.contains("secret"));
    EXPECT_TRUE(Browser.Shown.empty()); // the in-app browser is not needed
    EXPECT_EQ(Launched(), id);          // the extension may ask for this one now
    EXPECT_TRUE(form->isVisible());
}
