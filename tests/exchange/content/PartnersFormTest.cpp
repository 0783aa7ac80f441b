/*
 * Drives the partner-code window and TPartnerEditor against the vault fixture's local content
 * server, with archive import and the content refresh replaced by recorders. SetUp installs
 * TRecordingContent as the partner content service and swaps the static
 * TPartnersForm::ImportArchive for a lambda that notes each archive's file name and returns
 * ImportSucceeds. Tests can therefore see which archives reached import and make import fail. The
 * server lists two partner archives under QMA/, but only ABC123.qma has a file behind it. TearDown
 * destroys the form before restoring the hooks.
 */
#include "ContentFixture.h"
#include "MisbehavingServer.h"
#include "Screenshot.h"
#include "SqlRows.h"
#include "core/DailyBackup.h"
#include "core/MainDM.h"
#include "core/services/PartnerContentService.h"
#include "exchange/content/ContentSettings.h"
#include "exchange/content/PartnerEditor.h"
#include "exchange/content/PartnersForm.h"
#include "exchange/menu/MainMenuService.h"
#include "core/ui/HintBubble.h"
#include "core/ui/ProgressForm.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QTimer>

using namespace qm;
using namespace qm::test;

namespace {

// Records the refreshes the window asks for.
class TRecordingContent final : public IPartnerContentService {
public:
    // The read methods answer empty, so the window gets no splash content, download date, own code
    // or partner list from the service.
    TSplashContent LoadAndRotateSplashImages(const QString&) override { return {}; }
    QString GetLastDateSplashimagesDownloadFromDB() override { return {}; }
    QString GetPartnerCodeFromDB() override { return {}; }
    QStringList GetPartnersFromDB(int) override { return {}; }
    // Records the codes of each refresh and calls onFinish at once on the caller's thread, so the
    // refresh is complete before StartUpdate returns. The final flag is ignored.
    void StartUpdate(const QStringList& codes, std::function<void()> onFinish, bool) override
    {
        Updates.push_back(codes);
        if (onFinish)
            onFinish();
    }
    // One entry per StartUpdate call, in call order.
    std::vector<QStringList> Updates;
};

// Replaces the content service and the archive import for each test, on top of the vault fixture's
// database and server.
class PartnersFormTest : public TContentVaultTest {
protected:
    void SetUp() override
    {
        TContentVaultTest::SetUp();
        auto content = std::make_unique<TRecordingContent>();
        // The raw pointer is taken before the unique_ptr is moved away, so tests can still read
        // the recorded updates.
        Content = content.get();
        SetPartnerContentService(std::move(content));
        // The real import function is kept so TearDown can put the static hook back. Otherwise
        // later tests would call a lambda that captures this destroyed fixture.
        FRealImport = TPartnersForm::ImportArchive;
        TPartnersForm::ImportArchive = [this](const QString& path) {
            Imported << QFileInfo(path).fileName();
            return ImportSucceeds;
        };
        Server.PutPage(QStringLiteral("QMA/"), "<a href=\"ABC123.qma\">ABC123.qma</a>"
                                              "<a href=\"xyz789.qma\">xyz789.qma</a>");
        Server.PutFile(QStringLiteral("QMA/ABC123.qma"), "not really an archive");
    }
    void TearDown() override
    {
        // The form goes first, while the hooks and service it may call are still the ones set up
        // here.
        Form.reset();
        TPartnersForm::ImportArchive = FRealImport;
        SetPartnerContentService(nullptr);
        TContentVaultTest::TearDown();
    }
    void Open()
    {
        Form = std::make_unique<TPartnersForm>();
        Form->show();
    }
    // Sends one key press per character instead of setting the text, so the line edit's own input
    // handling applies as it would to typing. The upper-casing and the refused seventh symbol in
    // the adding test depend on this.
    void Type(const QString& code)
    {
        Form->CodeEdit()->clear();
        for (const QChar c : code) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(Form->CodeEdit(), &press);
        }
    }
    // Reads KIND 0 codes in insertion order straight from the database, so tests check what was
    // stored rather than what the grid shows.
    QStringList Partners()
    {
        return Rows(Db(), QStringLiteral("SELECT CODE FROM PARTNERS WHERE KIND = 0 ORDER BY ROWID"));
    }

    std::unique_ptr<TPartnersForm> Form;
    TRecordingContent* Content = nullptr;
    QStringList Imported;
    // Read at each import call, so a test can flip it between runs.
    bool ImportSucceeds = true;
    std::function<bool(const QString&)> FRealImport;
};

} // namespace

TEST_F(PartnersFormTest, CheckCodeTable)
{
    Db().Exec(QStringLiteral("INSERT INTO PARTNERS (CODE, TXT, IMG1_INDEX, IMG2_INDEX, MSG_INDEX, KIND) "
                             "VALUES ('QWE456', '', 0, 0, 0, 0)"));
    Open();
    // The control-character case splits its literal after "\x01" so the hex escape does not absorb
    // the digits that follow.
    const struct {
        const char* code;
        bool ok;
        const char* notice;
    } cases[] = {
        {"", false, "Please, enter partner code"},
        {"abc12", false, "Incomplete Code. Please enter six symbols of code and try again."},
        {"qwe456", false, "Partner is already added"},
        {"ab/123", false, "A partner code holds no blanks and none of / \\ . % ? #"},
        {"ab.123", false, "A partner code holds no blanks and none of / \\ . % ? #"},
        {"ab%123", false, "A partner code holds no blanks and none of / \\ . % ? #"},
        {"ab 123", false, "A partner code holds no blanks and none of / \\ . % ? #"},
        {"ab\x01" "123", false, "A partner code holds no blanks and none of / \\ . % ? #"},
        {"zzz999", false,
         "Incorrect Code. Please verify the code you received from the Promotional Partner and try again. Thank You."},
        {"abc123", true, "Checking..."},
        {"XYZ789", true, "Checking..."},
    };
    // All cases run on the one open form; QWE456 is stored upper case, so "qwe456" being reported
    // as already added shows the duplicate check ignores case. "zzz999" is well formed but not in
    // the QMA/ listing. CheckCode accepts XYZ789 even though the server holds no file for it.
    for (const auto& c : cases) {
        EXPECT_EQ(Form->CheckCode(QString::fromLatin1(c.code)), c.ok) << c.code;
        EXPECT_EQ(Form->LastNotice(), QString::fromLatin1(c.notice)) << c.code;
    }
    // A 500 on the QMA listing makes even a listed code fail, with the connection notice in place
    // of the incorrect-code one.
    Server.SetStatusFor(QStringLiteral("QMA"), 500);
    EXPECT_FALSE(Form->CheckCode(QStringLiteral("abc123")));
    EXPECT_EQ(Form->LastNotice(), QStringLiteral("Unable to connect to server..."));
}

// While the server is asked about a code the window goes on answering: it
// shows "Checking...", refuses a second addition, repaints, and can be left;
// leaving it ends the check without storing anything.
TEST_F(PartnersFormTest, TheCodeCheckKeepsTheWindowAnsweringAndCanBeLeft)
{
    // This server accepts the connection and never answers, so the check stays pending until the
    // window is left.
    TMisbehavingServer silent(TMisbehavingServer::bSilent);
    AppSettings::SetValue(QLatin1String(ContentSettings::HostKey), QStringLiteral("127.0.0.1:%1").arg(silent.Port()));
    AppSettings::SetValue(QLatin1String(ContentSettings::SchemeKey), QStringLiteral("http"));
    Open();
    Type(QStringLiteral("abc123"));
    auto* add = Form->FindControl<QAbstractButton*>(QStringLiteral("AddButton"));
    bool looked = false;
    // This runs only if the pending check keeps the event loop turning; an Add that blocked the UI
    // thread would never reach these checks.
    QTimer::singleShot(0, Form.get(), [&] {
        EXPECT_EQ(Form->LastNotice(), QStringLiteral("Checking..."));
        EXPECT_FALSE(add->isEnabled());
        Form->Add(); // a second press while checking: nothing
        SaveScreenshot(Form.get(), QStringLiteral("partners_checking"));
        looked = true;
    });
    // leaving once the server holds the request
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, Form.get(), [&] {
        // Both conditions are needed so done(1) cannot close the window before the single-shot
        // checks have run.
        if (silent.Connections() > 0 && looked)
            Form->done(1);
    });
    poll.start(10);
    // Add returns only once done(1) has closed the window; the timers fire only inside it. The
    // checks after it show the button enabled again, with neither a partner row nor an import
    // made.
    Form->Add();
    poll.stop();
    EXPECT_TRUE(looked);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(add->isEnabled());
    EXPECT_TRUE(Partners().isEmpty());
    EXPECT_TRUE(Imported.isEmpty());
}

// The partner row is stored as soon as Add is clicked, but the import arrives later, hence
// RunUntil. The downloaded archive is not left in ArchiveFolder, one refresh is requested for the
// new code, and the code field is cleared.
TEST_F(PartnersFormTest, TypingShowsUpperCaseAndAddingDownloadsImportsAndStores)
{
    Open();
    Type(QStringLiteral("abc1234"));
    EXPECT_EQ(Form->getCode(), QStringLiteral("ABC123")); // a seventh symbol is refused
    SaveScreenshot(Form.get(), QStringLiteral("partners_typed"));
    Form->FindControl<QAbstractButton*>(QStringLiteral("AddButton"))->click();
    EXPECT_EQ(Partners(), QStringList{QStringLiteral("ABC123")});
    ASSERT_TRUE(RunUntil([&] { return !Imported.isEmpty(); }));
    EXPECT_EQ(Imported, QStringList{QStringLiteral("ABC123.qma")});
    EXPECT_FALSE(QFile::exists(TPartnerEditor::ArchiveFolder() + QStringLiteral("/ABC123.qma")));
    ASSERT_EQ(Content->Updates.size(), 1u);
    EXPECT_EQ(Content->Updates[0], QStringList{QStringLiteral("ABC123")});
    EXPECT_EQ(Form->getCode(), QString());

    // A code of five symbols stores nothing, the refresh still runs.
    Type(QStringLiteral("abc12"));
    Form->FindControl<QAbstractButton*>(QStringLiteral("AddButton"))->click();
    EXPECT_EQ(Partners(), QStringList{QStringLiteral("ABC123")});
    EXPECT_EQ(Content->Updates.size(), 2u);
    SaveScreenshot(Form.get(), QStringLiteral("partners_notice"));
}

// Seven codes fill the grid. SPLASHIMAGES holds one row under "bbb222" and one under "CCC333";
// deleting BBB222 removes the lower-case row as well, so the delete matches codes without regard
// to case.
TEST_F(PartnersFormTest, RowsDeleteAndTheLastCodeStays)
{
    for (const char* code : {"AAA111", "BBB222", "CCC333", "DDD444", "EEE555", "FFF666", "GGG777"})
        Db().Exec(QStringLiteral("INSERT INTO PARTNERS (CODE, TXT, IMG1_INDEX, IMG2_INDEX, MSG_INDEX, KIND) "
                                 "VALUES (:C, '', 0, 0, 0, 0)"),
                  {{QStringLiteral("C"), QString::fromLatin1(code)}});
    Db().Exec(QStringLiteral("INSERT INTO SPLASHIMAGES (TYPE_USER, CODE, NAMEDATE) VALUES (0, 'bbb222', 'qmifull1.png')"));
    Db().Exec(QStringLiteral("INSERT INTO SPLASHIMAGES (TYPE_USER, CODE, NAMEDATE) VALUES (0, 'CCC333', 'qmifull1.png')"));
    Open();
    EXPECT_EQ(Form->Grid()->rowCount(), 7);
    SaveScreenshot(Form.get(), QStringLiteral("partners_codes"));
    Form->Delete();
    EXPECT_EQ(Form->LastNotice(), QStringLiteral("Please, select partner to delete"));
    Form->setFCurrentRow(1);
    EXPECT_EQ(Form->getCode(), QStringLiteral("BBB222"));
    Form->Delete();
    EXPECT_EQ(Form->LastNotice(), QStringLiteral("Partner deleted"));
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT CODE FROM SPLASHIMAGES WHERE TYPE_USER = 0")),
              QStringList{QStringLiteral("CCC333")});
    EXPECT_FALSE(Partners().contains(QStringLiteral("BBB222")));
    // Codes() shrinks with each deletion, so row 0 remains a valid selection until one code is
    // left; the last delete is then refused.
    while (Form->Codes().size() > 1) {
        Form->setFCurrentRow(0);
        Form->Delete();
    }
    Form->setFCurrentRow(0);
    Form->Delete();
    EXPECT_EQ(Form->LastNotice(), QStringLiteral("At least one Partner must be active"));
    EXPECT_EQ(Partners().size(), 1);
}

// With no partner rows the grid still shows one row with an empty code, and opening the form
// inserts nothing.
TEST_F(PartnersFormTest, NoCodesAndNoOwnCodeShowsOneEmptyRow)
{
    Open();
    EXPECT_EQ(Form->Codes(), QStringList{QString()});
    EXPECT_TRUE(Partners().isEmpty());
}

// Uses a TPartnerEditor directly, with its own import hook. The regional archive under QMB/ is
// imported only when its listed time is later than OPTIONS.LAST_LOADED_PATH, and that column
// changes only after a successful import. The listing capitalises the month while the stored text
// does not, so equal times differing only in case count as not newer.
TEST_F(PartnersFormTest, RegionalArchiveOnlyWhenNewerAndItsDateOnlyAfterAnImport)
{
    Db().Exec(QStringLiteral("UPDATE OPTIONS SET PARTNER_CODE = 'RGN001', LAST_LOADED_PATH = '12-jan-2020 10:23'"));
    Server.PutFile(QStringLiteral("QMB/RGN.qmb"), "regional", QStringLiteral("12-Jan-2020 10:23"));
    TPartnerEditor editor(Db());
    editor.ImportArchive = [this](const QString& path) {
        Imported << QFileInfo(path).fileName();
        return ImportSucceeds;
    };
    bool done = false;
    editor.OnArchivesDone = [&](bool) { done = true; };
    // A failing ASSERT inside this lambda only returns from the lambda, so the test carries on to
    // its later checks.
    auto run = [&] {
        done = false;
        Imported.clear();
        ASSERT_TRUE(editor.DownloadAndImportArchives(QStringLiteral("ABC123")));
        ASSERT_TRUE(RunUntil([&] { return done; }));
    };
    run(); // same date: only the partner archive
    EXPECT_EQ(Imported, QStringList{QStringLiteral("ABC123.qma")});

    Server.PutFile(QStringLiteral("QMB/RGN.qmb"), "regional", QStringLiteral("13-Jan-2020 08:00"));
    ImportSucceeds = false;
    run(); // newer, but the import failed: the stored date stays
    // Checked with contains, not equality, because the partner archive is imported on every run as
    // well.
    EXPECT_TRUE(Imported.contains(QStringLiteral("RGN.qmb")));
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT LAST_LOADED_PATH FROM OPTIONS")),
              QStringList{QStringLiteral("12-jan-2020 10:23")});

    ImportSucceeds = true;
    run();
    // After a successful import the listing's time is stored with the month in lower case.
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT LAST_LOADED_PATH FROM OPTIONS")),
              QStringList{QStringLiteral("13-jan-2020 08:00")});
    run(); // now up to date
    EXPECT_EQ(Imported, QStringList{QStringLiteral("ABC123.qma")});
}

// The menu's "Update": the regional archive alone, with its notice when
// nothing is to load; the progress window goes and the entries answer again
// whatever the download brought.
TEST_F(PartnersFormTest, TheMenusRegionalUpdateLoadsOnlyTheRegionalArchive)
{
    // After each run the update lambda checks that the progress window has gone and the host is
    // enabled again, whatever the outcome.
    TBaseForm host(nullptr, QStringLiteral("Host"));
    host.show();
    const auto update = [&] {
        Imported.clear();
        RunRegionalUpdate(&host);
        EXPECT_TRUE(ProgressForm.isNull());
        EXPECT_TRUE(host.isEnabled());
    };
    // The notice is read from a THintBubble child of the host; an empty string when none was
    // found.
    const auto notice = [&host] {
        auto* hint = host.findChild<THintBubble*>();
        return hint ? hint->Text() : QString();
    };
    const auto stored = [this] { return Rows(Db(), QStringLiteral("SELECT LAST_LOADED_PATH FROM OPTIONS")); };

    // With no partner code set, the update only shows the notice.
    Db().Exec(QStringLiteral("UPDATE OPTIONS SET PARTNER_CODE = '', LAST_LOADED_PATH = '12-jan-2020 10:23'"));
    update();
    EXPECT_EQ(notice(), QStringLiteral("You haven't enter protecting partner code"));

    Db().Exec(QStringLiteral("UPDATE OPTIONS SET PARTNER_CODE = 'RGN001'"));
    // A 500 on the QMB/ listing gives the connection notice; the override is reset afterwards.
    Server.SetStatusFor(QStringLiteral("QMB/"), 500);
    update();
    EXPECT_EQ(notice(), QStringLiteral("Unable to connect"));
    Server.SetStatusFor(QStringLiteral("QMB/"), 0);

    Server.PutFile(QStringLiteral("QMB/RGN.qmb"), "regional", QStringLiteral("12-Jan-2020 10:23"));
    update();
    EXPECT_EQ(notice(), QStringLiteral("You already have the latest update"));
    EXPECT_TRUE(Imported.isEmpty());

    Server.PutFile(QStringLiteral("QMB/RGN.qmb"), "regional", QStringLiteral("13-Jan-2020 08:00"));
    ImportSucceeds = false;
    update(); // the import failed: the date stays
    EXPECT_EQ(Imported, QStringList{QStringLiteral("RGN.qmb")});
    EXPECT_EQ(stored(), QStringList{QStringLiteral("12-jan-2020 10:23")});

    // The 404 applies to GET alone, so the archive is still listed but the download brings nothing
    // to import, and the stored date stays.
    Server.SetStatusFor(QStringLiteral("QMB/RGN.qmb"), 404, QStringLiteral("GET"));
    update(); // listed, but the download brought no file
    EXPECT_TRUE(Imported.isEmpty());
    EXPECT_EQ(stored(), QStringList{QStringLiteral("12-jan-2020 10:23")});
    Server.SetStatusFor(QStringLiteral("QMB/RGN.qmb"), 0);

    ImportSucceeds = true;
    update();
    EXPECT_EQ(Imported, QStringList{QStringLiteral("RGN.qmb")});
    EXPECT_EQ(stored(), QStringList{QStringLiteral("13-jan-2020 08:00")});
}
