#include "ContentServerStandIn.h"
#include "RealXFixture.h"
#include "SqlRows.h"
#include "core/model/StoredScript.h"
#include "core/script/ScriptParser.h"

#include <QElapsedTimer>
#include <QPainter>

using namespace qm;
using namespace qm::test;

namespace {

class UserPathOnXTest : public RealXFixture {
protected:
    // These predicates go only by the class the window report gives. TDialogForm serves more than
    // one question, so IsChallengeOffQuestion also looks for its text.
    static bool IsMenu(const TShownWindow& w) { return w.Class == QLatin1String("qm::TUpdateForm"); }
    static bool IsVideoQuestion(const TShownWindow& w)
    {
        return w.Class == QLatin1String("qm::TShowVideoDialogForm");
    }
    static bool IsChallengeSettings(const TShownWindow& w)
    {
        return w.Class == QLatin1String("qm::TFaceChallengeForm");
    }
    static bool IsChallengeOffQuestion(const TShownWindow& w)
    {
        return w.Class == QLatin1String("qm::TDialogForm") && w.HasText(QStringLiteral("anyone at this computer"));
    }
    static bool IsStartScreen(const TShownWindow& w) { return w.Class == QLatin1String("qm::TFirstVideoForm"); }
    static bool IsFacesWindow(const TShownWindow& w) { return w.Class == QLatin1String("qm::TBaseMainForm"); }
    static bool IsBrowser(const TShownWindow& w) { return w.Class == QLatin1String("qm::TBrowserForm"); }
    // The main window, with no question over it.
    bool MainWindowAlone()
    {
        // Any question, editor, start screen or menu in the report ends the check at once,
        // wherever it stands in the list. Only a report holding a main window and none of those
        // gives true. For example, a report of [main window, exit question] gives false.
        bool main = false;
        for (const TShownWindow& w : Report()) {
            if (IsExitQuestion(w) || IsSaveQuestion(w) || IsEditor(w) || IsStartScreen(w) || IsMenu(w))
                return false;
            main = main || IsMainWindow(w);
        }
        return main;
    }
    // Opens the user database afresh on each call, so it sees only what the program has already
    // written. It returns the NAME of every row in RECORDS.
    QStringList StoredNames() const
    {
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        return Rows(db, QStringLiteral("SELECT NAME FROM RECORDS"));
    }
    // Reads PANELCOUNT from OPTIONS. QVariant::toInt gives 0 when the value is not a number.
    int StoredLayout() const
    {
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        return db.QueryValue(QStringLiteral("SELECT PANELCOUNT FROM OPTIONS")).toInt();
    }

    // A browser the program finds on PATH: it only notes the address it was given.
    QString BrowserNote() const { return Root + QStringLiteral("/browser-opened.txt"); }
    // Writes the script on every call. The script prints each argument on a line of its own into a
    // .part file, then renames that file to BrowserNote. A waiter polling
    // QFile::exists(BrowserNote()) therefore never reads a half-written note.
    QProcessEnvironment ProgramEnvironment() const override
    {
        QProcessEnvironment env = XEnvironment();
        const QString bin = Root + QStringLiteral("/bin");
        QDir().mkpath(bin);
        QFile script(bin + QStringLiteral("/chromium"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + BrowserNote().toLocal8Bit() +
                     ".part'\nmv '" + BrowserNote().toLocal8Bit() + ".part' '" + BrowserNote().toLocal8Bit() + "'\n");
        script.close();
        // The shell can run the script only with the owner's execute bit set.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Putting bin first makes this chromium win over any other on PATH.
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        // the in-app browser's web view; as root its sandbox must be off
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
        return env;
    }

    // The site of the destination the path opens: a page of four coloured
    // quarters, served on this computer.
    TContentServerStandIn Site;
    // The order is top-left, top-right, bottom-left, bottom-right, the same as the corners in
    // PutSite and the fills in Quarters.
    static constexpr QRgb kQuarters[4] = {qRgb(0xD2, 0x45, 0x2B), qRgb(0x2B, 0x8F, 0xD2), qRgb(0xF0, 0xC4, 0x19),
                                          qRgb(0x3A, 0xA6, 0x55)};
    static QString OpenedName() { return QStringLiteral("Lantern Mail"); }
    QString SiteAddress() const { return Site.Root() + QStringLiteral("lantern.html"); }
    void PutSite()
    {
        // Zero margins and hidden overflow let each fixed div fill exactly half the view's width
        // and height, which is what Quarters paints.
        QByteArray page = "<!doctype html><html><head><title>Lantern Mail</title><style>html,body{margin:0;height:100%;"
                          "overflow:hidden}div{position:fixed;width:50%;height:50%}</style></head><body>";
        const char* corners[4] = {"left:0;top:0", "right:0;top:0", "left:0;bottom:0", "right:0;bottom:0"};
        // QColor::name gives each colour as #rrggbb for the div's background.
        for (int i = 0; i < 4; ++i)
            page += QStringLiteral("<div style=\"%1;background:%2\"></div>")
                        .arg(QLatin1String(corners[i]), QColor(kQuarters[i]).name())
                        .toUtf8();
        Site.PutPage(QStringLiteral("lantern.html"), page + "</body></html>");
    }
    // The page as the test draws it, at a size.
    static QImage Quarters(const QSize& size)
    {
        QImage page(size, QImage::Format_RGB32);
        QPainter p(&page);
        // The halves round down, and the right and bottom quarters take the rest. For 801x601, the
        // left quarters are 400 wide and the right ones 401, the top ones 300 high and the bottom
        // ones 301.
        const int w = size.width() / 2, h = size.height() / 2;
        p.fillRect(QRect(0, 0, w, h), QColor(kQuarters[0]));
        p.fillRect(QRect(w, 0, size.width() - w, h), QColor(kQuarters[1]));
        p.fillRect(QRect(0, h, w, size.height() - h), QColor(kQuarters[2]));
        p.fillRect(QRect(w, h, size.width() - w, size.height() - h), QColor(kQuarters[3]));
        return page;
    }
    // The opened destination leads to the site: its address in its script.
    void PointAtSite() const
    {
        // Builds a script of one WEBURL operation holding SiteAddress and stores it encrypted,
        // with CT2ENCRYPTED set to 1, on the row named OpenedName. If no such row exists, the
        // UPDATE changes nothing and reports no error.
        TScriptParser parser;
        auto op = parser.GetOperationTemplateByName(QStringLiteral("WEBURL"));
        op->SetValue(SiteAddress());
        parser.OperationList().push_back(std::move(op));
        const TStoredScript stored = EncryptStoredScript(parser.GetOperationsText());
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        db.Exec(QStringLiteral("UPDATE RECORDS SET COMMANDTEXT = :CT, COMMANDTEXT2 = :CT2, CT2ENCRYPTED = 1 WHERE NAME = :N"),
                {{QStringLiteral("CT"), stored.CommandText},
                 {QStringLiteral("CT2"), stored.CommandText2},
                 {QStringLiteral("N"), OpenedName()}});
    }

    // The main window with the seeded destinations drawn in its list.
    void ExpectRowsDrawn(const TShownWindow& main, const QString& step)
    {
        QString why;
        // When RowsDrawn fails it fills why, and the message puts the step in front of it.
        EXPECT_TRUE(RowsDrawn(main, SeededNames(), &why)) << step.toStdString() << ": " << why.toStdString();
    }

    // The order matters: PointAtSite updates a row that SeedDestinations must have created first.
    void SeedVault() override
    {
        SeedDestinations();
        PointAtSite();
    }
    void RunUserPath(bool withWindowManager);
    void OpenADestination(TShownWindow& main);
    void ThroughPlaces(const TShownWindow& start, const QString& step, TShownWindow& main);
    void HelpVideoAndBackToTheList(TShownWindow& main);
    void ChallengeStaysOnAfterAStrayNone(TShownWindow& main);
};

void UserPathOnXTest::RunUserPath(bool withWindowManager)
{
    // every control the path clicks shows what it should
    EveryMarkKnown = true;
    // The page can be put only on a running server, and the path later needs the site.
    ASSERT_TRUE(Site.IsRunning());
    PutSite();
    // the first screen, a wrong face, the lock-out, a new grid, the list
    TShownWindow first, main;
    StartProgramOnX(withWindowManager, &first);
    // An ASSERT inside a helper returns only from that helper, so each caller checks
    // HasFatalFailure itself and stops here.
    if (HasFatalFailure())
        return;
    UnlockToMainWindow(first, &main, true);
    if (HasFatalFailure())
        return;
    ExpectRowsDrawn(main, QStringLiteral("4-main-window"));
    OpenADestination(main);
    if (HasFatalFailure())
        return;

    // the exit question over the main window, answered No
    ASSERT_TRUE(ClickControl(main, QStringLiteral("NavLeftLayout"), IsExitQuestion, QStringLiteral("the exit question")));
    TShownWindow question;
    ASSERT_TRUE(ScreenShowsWindow(IsExitQuestion, QStringLiteral("5-exit-question"), &question));
    // The exit question's buttons are found by their text, not by a control name.
    auto no = question.ButtonWithText(QStringLiteral("No"));
    ASSERT_TRUE(no);
    // Clicking No counts as done only when the main window stands alone again, with no question
    // over it.
    ASSERT_TRUE(ClickUntil(no->center(), [this] { return MainWindowAlone(); }, QStringLiteral("the main window again")));
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("6-main-window-again"), &main));

    // a new destination in the editor, left with a change: the save question
    ASSERT_TRUE(ClickControl(main, QStringLiteral("Image79"), IsEditor, QStringLiteral("the destination editor")));
    TShownWindow editor;
    ASSERT_TRUE(ScreenShowsWindow(IsEditor, QStringLiteral("7-editor"), &editor));
    auto name = editor.Control(QStringLiteral("NameEdit"));
    ASSERT_TRUE(name);
    // Clicks the field until the report shows NameEdit holding the focus, so the typed keys land
    // in it.
    ASSERT_TRUE(ClickUntilWindow(
        name->center(), [](const TShownWindow& w) { return IsEditor(w) && w.Focus == QLatin1String("NameEdit"); },
        QStringLiteral("the name field taking the keys")));
    // X.Type sends only Latin-1 characters; any others are skipped.
    X.Type(QStringLiteral("example"));
    ASSERT_TRUE(WaitForWindow([](const TShownWindow& w) { return IsEditor(w) && w.HasText(QStringLiteral("example")); },
                              QStringLiteral("the editor with the typed name"), &editor));
    // the typed name stands in the field on the screen, as the test draws it
    ASSERT_TRUE(ExpectWordsAt(IsEditor, QStringLiteral("NameEdit"), NameFieldWords(QStringLiteral("example")),
                              QStringLiteral("7a-typed-name"), &editor));
    ASSERT_TRUE(ClickControl(editor, QStringLiteral("NavLeftLayout"), IsSaveQuestion, QStringLiteral("the save question")));
    TShownWindow save;
    ASSERT_TRUE(ScreenShowsWindow(IsSaveQuestion, QStringLiteral("8-save-question"), &save));
    // the answer No (the choice lights up), then the check button
    no = save.Control(QStringLiteral("NoBtn"));
    auto confirm = save.Control(QStringLiteral("SaveBtn"));
    ASSERT_TRUE(no && confirm);
    ASSERT_TRUE(ExpectMark(save, QStringLiteral("NoBtn"), QStringLiteral("8-save-question")));
    ASSERT_TRUE(ExpectMark(save, QStringLiteral("SaveBtn"), QStringLiteral("8-save-question")));
    // No counts as chosen once its pixels differ from this picture taken before the click, that
    // is, once the choice lights up.
    const QImage noBefore = X.Screen(*no);
    ASSERT_TRUE(ClickUntil(no->center(), [&] { return X.Screen(*no) != noBefore; }, QStringLiteral("No chosen")));
    ASSERT_TRUE(ClickUntil(confirm->center(), [this] { return MainWindowAlone(); },
                           QStringLiteral("the main window after the editor")));
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("9-main-window-after-editor"), &main));
    // The editor was left with No, so the typed name must not reach RECORDS.
    EXPECT_FALSE(StoredNames().contains(QStringLiteral("example"))) << "No stores nothing";

    // the start screen from the gear; its Faces tile: a challenge over it, then the faces window
    ASSERT_TRUE(ClickControl(main, QStringLiteral("SettingsBtn"), IsStartScreen, QStringLiteral("the start screen")));
    TShownWindow start;
    ASSERT_TRUE(ScreenShowsWindow(IsStartScreen, QStringLiteral("10-start-screen"), &start));
    ASSERT_TRUE(
        ClickControl(start, QStringLiteral("FacesRectangle"), IsGrid, QStringLiteral("the grid over the start screen")));
    TShownWindow grid;
    ASSERT_TRUE(ScreenShowsWindow(IsGrid, QStringLiteral("11-grid-over-start-screen"), &grid));
    // The Faces tile is guarded by a grid. First a wrong face is refused, then the grid is passed
    // into the faces window.
    RefuseWrongFace(&grid, QStringLiteral("11"));
    if (HasFatalFailure())
        return;
    PassGrid(grid, IsFacesWindow, QStringLiteral("the faces window"));
    if (HasFatalFailure())
        return;
    TShownWindow facesWindow;
    ASSERT_TRUE(ScreenShowsWindow(IsFacesWindow, QStringLiteral("12-faces-window"), &facesWindow));

    // back out of the faces window to the start screen, then Places
    const auto onFaceList = [](const TShownWindow& w) {
        return IsFacesWindow(w) && !w.Control(QStringLiteral("AcquireTabCancelBtn"));
    };
    ASSERT_TRUE(ClickControl(facesWindow, QStringLiteral("AcquireTabCancelBtn"), onFaceList,
                             QStringLiteral("the faces window's list")));
    ASSERT_TRUE(ScreenShowsWindow(onFaceList, QStringLiteral("12a-faces-list"), &facesWindow));
    ASSERT_TRUE(ClickControl(facesWindow, QStringLiteral("NavLeftLayout"), IsStartScreen,
                             QStringLiteral("the start screen again")));
    ASSERT_TRUE(ScreenShowsWindow(IsStartScreen, QStringLiteral("13-start-screen-again"), &start));
    ThroughPlaces(start, QStringLiteral("14-main-window-from-places"), main);
    if (HasFatalFailure())
        return;

    HelpVideoAndBackToTheList(main);
    if (HasFatalFailure())
        return;
    ChallengeStaysOnAfterAStrayNone(main);
    if (HasFatalFailure())
        return;

    // out: the exit question answered Yes ends the program
    ASSERT_TRUE(ClickControl(main, QStringLiteral("NavLeftLayout"), IsExitQuestion, QStringLiteral("the exit question")));
    ASSERT_TRUE(ScreenShowsWindow(IsExitQuestion, QStringLiteral("15-exit-question"), &question));
    auto yes = question.ButtonWithText(QStringLiteral("Yes"));
    ASSERT_TRUE(yes);
    // Clicks Yes until the process has ended. The ASSERT_EQ then stops the test before it reads
    // the exit status of a program that still runs.
    ASSERT_TRUE(ClickUntil(yes->center(), [this] { return Program->state() == QProcess::NotRunning; },
                           QStringLiteral("the program's end")));
    ASSERT_EQ(Program->state(), QProcess::NotRunning);
    EXPECT_TRUE(Program->exitStatus() == QProcess::NormalExit && Program->exitCode() == 0)
        << "Yes on the exit question ends the program with exit status 0:" << ProgramEnd().toStdString();
}

// A tap on a destination of the list: its challenge, then the in-app
// browser with the destination's site on the screen; its back arrow leads
// to the list again.
void UserPathOnXTest::OpenADestination(TShownWindow& main)
{
    // Sorts a copy of the rows by their top edge so that an index follows screen order. The stable
    // sort keeps rows at the same height in their reported order.
    QList<TShownRow> rows = main.Rows;
    std::stable_sort(rows.begin(), rows.end(), [](const TShownRow& a, const TShownRow& b) { return a.Rect.y() < b.Rect.y(); });
    // Finds OpenedName's position among the seeded names and uses it as the row index, so the list
    // must show the destinations in seeded order.
    const qsizetype at = SeededNames().indexOf(OpenedName());
    ASSERT_GT(rows.size(), at) << "the list shows no row for " << OpenedName().toStdString();
    // the row the screen shows it on (checked by the rows' order)
    ASSERT_TRUE(ClickUntilWindow(rows.at(at).Rect.center(), IsGrid, QStringLiteral("the challenge of the destination")));
    TShownWindow grid, browser;
    ASSERT_TRUE(ScreenShowsWindow(IsGrid, QStringLiteral("4a-grid-of-the-destination"), &grid));
    PassGrid(grid, IsBrowser, QStringLiteral("the in-app browser"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitForWindow(IsBrowser, QStringLiteral("the in-app browser"), &browser));

    // the site on the screen: the web view shows the page's four quarters
    QString why;
    bool shown = false;
    QElapsedTimer t;
    t.start();
    // Polls for up to 30 s, but only while the program answers. Each pass takes the latest browser
    // window from the report and compares its WebBrowser control with Quarters drawn at that
    // control's size. waitForFinished(100) is the pause between passes, and it returns early if
    // the program ends.
    while (!shown && t.elapsed() < 30000 && ProgramAnswers()) {
        for (const TShownWindow& w : Report())
            if (IsBrowser(w)) {
                browser = w;
                const auto view = browser.Control(QStringLiteral("WebBrowser"));
                shown = view && PictureShown(browser, QStringLiteral("WebBrowser"), Quarters(view->size()), &why);
            }
        if (!shown)
            Program->waitForFinished(100);
    }
    if (!shown) {
        // On failure, saves the whole screen under the run's Mode. The message counts how often
        // the server was asked for the page, which separates a page never fetched from one drawn
        // differently.
        const QString whole = ShotFolder() + QStringLiteral("/%1-4b-destination-site-whole-screen.png").arg(Mode);
        X.Screen().save(whole);
        FAIL() << "4b-destination-site: the in-app browser does not show the site of " << OpenedName().toStdString()
               << " (" << SiteAddress().toStdString() << ", asked for "
               << Site.LogFor(QStringLiteral("lantern.html")).size() << " times): " << why.toStdString()
               << " (the whole screen: " << whole.toStdString() << ")\n"
               << Situation().toStdString();
    }
    ASSERT_TRUE(ScreenShowsWindow(IsBrowser, QStringLiteral("4b-destination-site"), &browser));

    // back to the list
    ASSERT_TRUE(ClickControl(browser, QStringLiteral("NavLeftLayout"), [this](const TShownWindow&) { return MainWindowAlone(); },
                             QStringLiteral("the main window after the browser")));
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("4c-main-window-after-the-site"), &main));
    ExpectRowsDrawn(main, QStringLiteral("4c-main-window-after-the-site"));
}

// The start screen's Places: the main window alone, its list drawn.
void UserPathOnXTest::ThroughPlaces(const TShownWindow& start, const QString& step, TShownWindow& main)
{
    // Places must be present and show its mark before the click. The click repeats until the main
    // window stands alone.
    auto places = start.Control(QStringLiteral("PlacesRectangle"));
    ASSERT_TRUE(places);
    ASSERT_TRUE(ExpectMark(start, QStringLiteral("PlacesRectangle"), step));
    ASSERT_TRUE(ClickUntil(places->center(), [this] { return MainWindowAlone(); }, QStringLiteral("the main window")));
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, step, &main));
    ExpectRowsDrawn(main, step);
}

// The menu's help video, the first time the menu shows: the browser opens
// it and the program's windows step aside; back in the program, the list
// still shows its destinations.
void UserPathOnXTest::HelpVideoAndBackToTheList(TShownWindow& main)
{
    TShownWindow start, video;
    ASSERT_TRUE(ClickThrough(main, QStringLiteral("SettingsBtn"), IsStartScreen, QStringLiteral("16-start-screen"), &start));
    ASSERT_TRUE(ClickThrough(start, QStringLiteral("SettingsRectangle"), IsVideoQuestion,
                             QStringLiteral("17-video-question"), &video));
    auto display = video.ButtonWithText(QStringLiteral("Display Video"));
    ASSERT_TRUE(display);
    ASSERT_TRUE(ExpectMark(video, QStringLiteral("YesBtn"), QStringLiteral("17-video-question")));
    // Waits for the note file, which the script only renames into place once it is complete.
    ASSERT_TRUE(ClickUntil(display->center(), [this] { return QFile::exists(BrowserNote()); },
                           QStringLiteral("the browser opening the video")));
    QFile note(BrowserNote());
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    // Checks only that some argument contains http, not which address it was.
    EXPECT_TRUE(note.readAll().contains("http")) << "the browser was given the video's address";

    // the menu steps aside for the browser; the user brings it back (the
    // task bar's way; without a window manager it never left the screen)
    const auto minimised = WaitForWindow([](const TShownWindow& w) { return IsMenu(w) && w.Minimized; },
                                         QStringLiteral("the menu minimised"), 60000, true);
    ASSERT_TRUE(minimised);
    TShownWindow menu = *minimised;
    // With a window manager, a _NET_ACTIVE_WINDOW request brings the menu back. On a plain server
    // the menu stays where it was and is used as found.
    if (X.HasWindowManager()) {
        X.Activate(menu.WinId);
        ASSERT_TRUE(ScreenShowsWindow(IsMenu, QStringLiteral("18-menu-again"), &menu));
    }
    ASSERT_TRUE(ClickThrough(menu, QStringLiteral("NavLeftLayout"), IsStartScreen,
                             QStringLiteral("19-start-screen-after-video"), &start));
    ThroughPlaces(start, QStringLiteral("20-main-window-after-video"), main);
}

// A tap on None in the challenge settings asks first; No keeps the
// challenge, which the next unlock asks.
void UserPathOnXTest::ChallengeStaysOnAfterAStrayNone(TShownWindow& main)
{
    TShownWindow start, menu, grid, window, question;
    ASSERT_TRUE(ClickThrough(main, QStringLiteral("SettingsBtn"), IsStartScreen, QStringLiteral("21-start-screen"), &start));
    ASSERT_TRUE(ClickThrough(start, QStringLiteral("SettingsRectangle"), IsMenu, QStringLiteral("22-menu"), &menu));
    ASSERT_TRUE(ClickThrough(menu, QStringLiteral("FaceChallengeLayout"), IsGrid,
                             QStringLiteral("23-grid-before-settings"), &grid));
    RefuseWrongFace(&grid, QStringLiteral("23"));
    if (HasFatalFailure())
        return;
    PassGrid(grid, IsChallengeSettings, QStringLiteral("the challenge settings"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(ScreenShowsWindow(IsChallengeSettings, QStringLiteral("24-challenge-settings"), &window));

    // None asks; No, then the check button, keeps the layout
    ASSERT_TRUE(ClickThrough(window, QStringLiteral("BGNoneRectangle"), IsChallengeOffQuestion,
                             QStringLiteral("25-challenge-off-question"), &question));
    auto no = question.Control(QStringLiteral("NoBtn"));
    ASSERT_TRUE(no);
    ASSERT_TRUE(ExpectMark(question, QStringLiteral("NoBtn"), QStringLiteral("25-challenge-off-question")));
    // A single click on No, with no wait. The SaveBtn click that follows must bring back the
    // challenge settings.
    X.Click(no->center());
    ASSERT_TRUE(ClickThrough(question, QStringLiteral("SaveBtn"), IsChallengeSettings,
                             QStringLiteral("26-challenge-settings-again"), &window));
    // the back arrow stores what the window shows
    ASSERT_TRUE(ClickThrough(window, QStringLiteral("NavLeftLayout"), IsMenu, QStringLiteral("27-menu-after-settings"),
                             &menu));
    // The back arrow stores what the window shows, so the stored PANELCOUNT must still read 33
    // after the No.
    EXPECT_EQ(StoredLayout(), 33) << "the challenge is still one 3x3 grid";
    ASSERT_TRUE(ClickThrough(menu, QStringLiteral("NavLeftLayout"), IsStartScreen, QStringLiteral("28-start-screen"),
                             &start));
    ThroughPlaces(start, QStringLiteral("29-main-window"), main);
    if (HasFatalFailure())
        return;

    // F12 locks (the vault's lock-screen picture over the lock screen); the
    // next unlock asks the challenge
    ASSERT_TRUE(KeyUntilWindow("F12", IsPictureScreen, QStringLiteral("the lock screen")));
    TShownWindow lock;
    ASSERT_TRUE(ScreenShowsWindow(IsPictureScreen, QStringLiteral("30-lock-screen"), &lock));
    QString why;
    EXPECT_TRUE(PictureShown(lock, QStringLiteral("SplashImage"), DefaultLockScreenPicture(), &why))
        << "30-lock-screen: " << why.toStdString();
    ASSERT_TRUE(SlideUntilWindow(lock, IsGrid, QStringLiteral("the grid of the unlock")));
    ASSERT_TRUE(ScreenShowsWindow(IsGrid, QStringLiteral("31-grid-of-the-unlock"), &grid));
    RefuseWrongFace(&grid, QStringLiteral("31"));
    if (HasFatalFailure())
        return;
    const auto backInTheList = [](const TShownWindow& w) { return IsThankYou(w) || IsMainWindow(w); };
    PassGrid(grid, backInTheList, QStringLiteral("the way back to the list"));
    if (HasFatalFailure())
        return;
    // After the grid, either a thank-you screen or the main window may come. Only the thank-you
    // screen needs checking and a slide before the main window.
    if (auto shown = WaitForWindow(backInTheList, QStringLiteral("the way back to the list")); shown && IsThankYou(*shown)) {
        TShownWindow thanks;
        ASSERT_TRUE(ScreenShowsWindow(IsThankYou, QStringLiteral("32-thank-you"), &thanks));
        ExpectThankYouScreen(thanks, QStringLiteral("32-thank-you"));
        ASSERT_TRUE(SlideUntilWindow(thanks, IsMainWindow, QStringLiteral("the main window")));
    }
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("33-main-window-after-unlock"), &main));
    ExpectRowsDrawn(main, QStringLiteral("33-main-window-after-unlock"));
}

// The same path runs on a bare X server here and with a window manager in the next test.
TEST_F(UserPathOnXTest, FromTheFirstScreenToTheMainWindowAndOutOnAPlainXServer) { RunUserPath(false); }
TEST_F(UserPathOnXTest, FromTheFirstScreenToTheMainWindowAndOutUnderOpenbox) { RunUserPath(true); }

} // namespace
