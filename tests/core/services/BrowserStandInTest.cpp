#include "Screenshot.h"
#include "TempHome.h"
#include "core/services/BrowserStandInForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/TopBar.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

using namespace qm;

namespace {

// Receives openings that QDesktopServices hands over. Open is called by name through
// setUrlHandler, so it must stay a slot, which needs Q_OBJECT and the moc include at the end.
class TUrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    void Open(const QUrl& url) { Opened << url; }
};

class BrowserStandInTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        // From here on, QDesktopServices::openUrl for these schemes calls Sink.Open instead of the
        // system browser.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &Sink, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &Sink, "Open");
    }
    void TearDown() override
    {
        // The handlers point at Sink, which dies with the fixture, so they are removed before it
        // goes.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        SetInAppBrowserService(nullptr);
    }
    // Fills each secret field with a distinct marker, so any leak of one into the window can be
    // found by searching the text.
    static TBrowserValues Destination(const QString& url)
    {
        TBrowserValues v;
        v.Url = url;
        v.Login = QStringLiteral("jo.user");
        v.Pwd = QStringLiteral("s3cret-pw");
        v.Email = QStringLiteral("jo@example.org");
        v.Tel = QStringLiteral("555-0100");
        v.Content = QStringLiteral("the content");
        return v;
    }
    // Every text the window shows.
    static QStringList Texts(QWidget* w)
    {
        QStringList texts;
        for (QLabel* l : w->findChildren<QLabel*>())
            texts << l->text();
        for (QLineEdit* e : w->findChildren<QLineEdit*>())
            texts << e->text();
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            texts << b->text();
        return texts;
    }
    TUrlSink Sink;
};

} // namespace

TEST_F(BrowserStandInTest, ShowsTheAddressOpensItOnRequestAndNeverACredential)
{
    IInAppBrowserService& browser = InAppBrowser();
    EXPECT_FALSE(browser.Exists());
    // With nothing prepared, ShowModal returns mrNone and shows nothing.
    EXPECT_EQ(browser.ShowModal(nullptr), mrNone); // nothing prepared
    browser.Prepare(Destination(QStringLiteral("  https://bank.example/login  ")));
    ASSERT_TRUE(browser.Exists());
    // Relies on InAppBrowser() returning a TBrowserStandInService, which is the only way to reach
    // its form.
    auto* form = static_cast<TBrowserStandInService&>(browser).Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), QStringLiteral("BrowserForm"));
    EXPECT_EQ(browser.Values().Url, QStringLiteral("https://bank.example/login"));
    EXPECT_EQ(form->AddressEdit()->text(), QStringLiteral("https://bank.example/login"));
    EXPECT_TRUE(form->OpenButton()->isEnabled());
    const QString shot = test::SaveScreenshot(form, QStringLiteral("BrowserStandInForm"));
    EXPECT_FALSE(shot.isEmpty());
    // Every label, line edit and button text is searched for each of the five markers, so only the
    // address may appear.
    for (const QString& text : Texts(form))
        for (const char* secret : {"jo.user", "s3cret-pw", "jo@example.org", "555-0100", "the content"})
            EXPECT_FALSE(text.contains(QLatin1String(secret))) << text.toStdString();

    // The click goes through QDesktopServices to Sink, so exactly one URL must arrive.
    form->OpenButton()->click();
    ASSERT_EQ(Sink.Opened.size(), 1);
    EXPECT_EQ(Sink.Opened[0], QUrl(QStringLiteral("https://bank.example/login")));

    // the back arrow ends the modal showing with 1 and frees the window
    QTimer::singleShot(0, form, [form] { form->TopBar()->NavLeft()->Clicked(); });
    // The queued click fires once ShowModal is running its loop. Afterwards the window no longer
    // exists and the values are cleared.
    EXPECT_EQ(browser.ShowModal(nullptr), mrOk);
    EXPECT_FALSE(browser.Exists());
    EXPECT_TRUE(browser.Values().Url.isEmpty());
}

TEST_F(BrowserStandInTest, AnAddressNoBrowserCanTakeIsShownButNotOpened)
{
    struct TCase {
        const char* Url;
        bool Openable;
    };
    // Empty, javascript: and file: addresses cannot be opened; only the plain http one can.
    for (const TCase& c : {TCase{"", false}, TCase{"javascript:alert(1)", false}, TCase{"file:///etc/passwd", false},
                           TCase{"http://plain.example", true}}) {
        TBrowserStandInForm form;
        form.SetValues(Destination(QLatin1String(c.Url)));
        EXPECT_EQ(form.OpenButton()->isEnabled(), c.Openable) << c.Url;
        EXPECT_EQ(form.OpenInDefaultBrowser(), c.Openable) << c.Url;
    }
    // Only the http case reached the sink, which shows that the three refused addresses never went
    // to openUrl.
    EXPECT_EQ(Sink.Opened.size(), 1);
    // A form with no values set must still render a screenshot.
    TBrowserStandInForm empty;
    EXPECT_FALSE(test::SaveScreenshot(&empty, QStringLiteral("BrowserStandInForm-NoAddress")).isEmpty());
}

#include "BrowserStandInTest.moc"
