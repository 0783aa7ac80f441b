#include "RealXFixture.h"
#include "SqlRows.h"

using namespace qm;
using namespace qm::test;

namespace {

class UserPathOnXTest : public RealXFixture {
protected:
    static bool IsThankYou(const TShownWindow& w)
    {
        return w.Class == QLatin1String("qm::TAfterUnlockForm") && w.HasText(QStringLiteral("Thank You"));
    }
    static bool IsFirstScreen(const TShownWindow& w)
    {
        // the partner start screen (a picture and the bar's arrow) or the plain lock screen
        return (w.Class == QLatin1String("qm::TAfterUnlockForm") && !w.HasText(QStringLiteral("Thank You"))) ||
               w.Class == QLatin1String("qm::TIOSSplashForm");
    }
    static bool IsGrid(const TShownWindow& w) { return w.Class == QLatin1String("qm::TIqueForm"); }
    static bool IsMainWindow(const TShownWindow& w) { return w.Class == QLatin1String("qm::TRecordsForm"); }
    static bool IsExitQuestion(const TShownWindow& w)
    {
        return w.HasText(QStringLiteral("Are you sure you want to exit?"));
    }
    static bool IsStartScreen(const TShownWindow& w) { return w.Class == QLatin1String("qm::TFirstVideoForm"); }
    static bool IsFacesWindow(const TShownWindow& w) { return w.Class == QLatin1String("qm::TBaseMainForm"); }
    static bool IsEditor(const TShownWindow& w) { return w.Class == QLatin1String("qm::TRecordEditorForm"); }
    static bool IsSaveQuestion(const TShownWindow& w)
    {
        return w.Class == QLatin1String("qm::TDialogForm") && w.HasText(QStringLiteral("Save Changes?"));
    }

    // The arrow that slides a start or thank-you screen.
    static QPoint SlideArrow(const TShownWindow& w)
    {
        for (const char* name : {"AfterUnlockLayout", "Layout1", "AfterUnLockBtn"})
            if (const auto r = w.Control(QString::fromLatin1(name)))
                return r->center();
        ADD_FAILURE() << "no slide arrow on " << w.Class.toStdString();
        return {};
    }
    // The main window, with no question over it.
    bool MainWindowAlone()
    {
        bool main = false;
        for (const TShownWindow& w : Report()) {
            if (IsExitQuestion(w) || IsSaveQuestion(w) || IsEditor(w) || IsStartScreen(w))
                return false;
            main = main || IsMainWindow(w);
        }
        return main;
    }
    QStringList StoredNames() const
    {
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        return Rows(db, QStringLiteral("SELECT NAME FROM RECORDS"));
    }

    void RunUserPath(bool withWindowManager);
};

void UserPathOnXTest::RunUserPath(bool withWindowManager)
{
    StartServer(withWindowManager);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(RunLibraryTool({QStringLiteral("--if-missing"), QStringLiteral("--count"), QStringLiteral("60")}), 0);
    Program = Start(XEnvironment());
    ASSERT_TRUE(WaitForVault(*Program)) << Program->readAllStandardError().constData();

    // the first screen: a new vault holds the default lock-screen picture
    TShownWindow first;
    ASSERT_TRUE(ScreenShowsWindow(IsFirstScreen, QStringLiteral("1-first-screen"), &first));
    SeedOwnFaces(12);

    // the slide leads to the grid; the own face on it leads to the thank-you screen
    ASSERT_TRUE(ClickUntilWindow(SlideArrow(first), IsGrid, QStringLiteral("the grid")));
    TShownWindow grid;
    ASSERT_TRUE(ScreenShowsWindow(IsGrid, QStringLiteral("2-grid"), &grid));
    QList<QRect> own = OwnFacesOnScreen(grid);
    ASSERT_EQ(own.size(), 1) << "one own face on the 3x3 grid";
    ASSERT_TRUE(ClickUntilWindow(own.first().center(), IsThankYou, QStringLiteral("the thank-you screen")));
    TShownWindow thanks;
    ASSERT_TRUE(ScreenShowsWindow(IsThankYou, QStringLiteral("3-thank-you"), &thanks));

    ASSERT_TRUE(ClickUntilWindow(SlideArrow(thanks), IsMainWindow, QStringLiteral("the main window")));
    TShownWindow main;
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("4-main-window"), &main));

    // the exit question over the main window, answered No
    auto back = main.Control(QStringLiteral("NavLeftLayout"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(ClickUntilWindow(back->center(), IsExitQuestion, QStringLiteral("the exit question")));
    TShownWindow question;
    ASSERT_TRUE(ScreenShowsWindow(IsExitQuestion, QStringLiteral("5-exit-question"), &question));
    auto no = question.ButtonWithText(QStringLiteral("No"));
    ASSERT_TRUE(no);
    ASSERT_TRUE(ClickUntil(no->center(), [this] { return MainWindowAlone(); }, QStringLiteral("the main window again")));
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("6-main-window-again"), &main));

    // a new destination in the editor, left with a change: the save question
    auto add = main.Control(QStringLiteral("Image79"));
    ASSERT_TRUE(add);
    ASSERT_TRUE(ClickUntilWindow(add->center(), IsEditor, QStringLiteral("the destination editor")));
    TShownWindow editor;
    ASSERT_TRUE(ScreenShowsWindow(IsEditor, QStringLiteral("7-editor"), &editor));
    auto name = editor.Control(QStringLiteral("NameEdit"));
    ASSERT_TRUE(name);
    ASSERT_TRUE(ClickUntilWindow(
        name->center(), [](const TShownWindow& w) { return IsEditor(w) && w.Focus == QLatin1String("NameEdit"); },
        QStringLiteral("the name field taking the keys")));
    X.Type(QStringLiteral("example"));
    ASSERT_TRUE(WaitForWindow([](const TShownWindow& w) { return IsEditor(w) && w.HasText(QStringLiteral("example")); },
                              QStringLiteral("the editor with the typed name"), &editor));
    auto leave = editor.Control(QStringLiteral("NavLeftLayout"));
    ASSERT_TRUE(leave);
    ASSERT_TRUE(ClickUntilWindow(leave->center(), IsSaveQuestion, QStringLiteral("the save question")));
    TShownWindow save;
    ASSERT_TRUE(ScreenShowsWindow(IsSaveQuestion, QStringLiteral("8-save-question"), &save));
    // the answer No (the choice lights up), then the check button
    no = save.Control(QStringLiteral("NoBtn"));
    auto confirm = save.Control(QStringLiteral("SaveBtn"));
    ASSERT_TRUE(no && confirm);
    const QImage noBefore = X.Screen(*no);
    ASSERT_TRUE(ClickUntil(no->center(), [&] { return X.Screen(*no) != noBefore; }, QStringLiteral("No chosen")));
    ASSERT_TRUE(ClickUntil(confirm->center(), [this] { return MainWindowAlone(); },
                           QStringLiteral("the main window after the editor")));
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("9-main-window-after-editor"), &main));
    EXPECT_FALSE(StoredNames().contains(QStringLiteral("example"))) << "No stores nothing";

    // the start screen from the gear; its Faces tile: a challenge over it, then the faces window
    auto gear = main.Control(QStringLiteral("SettingsBtn"));
    ASSERT_TRUE(gear);
    ASSERT_TRUE(ClickUntilWindow(gear->center(), IsStartScreen, QStringLiteral("the start screen")));
    TShownWindow start;
    ASSERT_TRUE(ScreenShowsWindow(IsStartScreen, QStringLiteral("10-start-screen"), &start));
    auto faces = start.Control(QStringLiteral("FacesRectangle"));
    ASSERT_TRUE(faces);
    ASSERT_TRUE(ClickUntilWindow(faces->center(), IsGrid, QStringLiteral("the grid over the start screen")));
    ASSERT_TRUE(ScreenShowsWindow(IsGrid, QStringLiteral("11-grid-over-start-screen"), &grid));
    own = OwnFacesOnScreen(grid);
    ASSERT_EQ(own.size(), 1) << "one own face on the 3x3 grid";
    ASSERT_TRUE(ClickUntilWindow(own.first().center(), IsFacesWindow, QStringLiteral("the faces window")));
    TShownWindow facesWindow;
    ASSERT_TRUE(ScreenShowsWindow(IsFacesWindow, QStringLiteral("12-faces-window"), &facesWindow));

    // back out of the faces window to the start screen, then Places
    auto cancel = facesWindow.Control(QStringLiteral("AcquireTabCancelBtn"));
    ASSERT_TRUE(cancel);
    const auto onFaceList = [](const TShownWindow& w) {
        return IsFacesWindow(w) && !w.Control(QStringLiteral("AcquireTabCancelBtn"));
    };
    ASSERT_TRUE(ClickUntilWindow(cancel->center(), onFaceList, QStringLiteral("the faces window's list")));
    ASSERT_TRUE(WaitForWindow(onFaceList, QStringLiteral("the faces window's list"), &facesWindow));
    leave = facesWindow.Control(QStringLiteral("NavLeftLayout"));
    ASSERT_TRUE(leave);
    ASSERT_TRUE(ClickUntilWindow(
        leave->center(), [](const TShownWindow& w) { return IsStartScreen(w); }, QStringLiteral("the start screen again")));
    ASSERT_TRUE(ScreenShowsWindow(IsStartScreen, QStringLiteral("13-start-screen-again"), &start));
    auto places = start.Control(QStringLiteral("PlacesRectangle"));
    ASSERT_TRUE(places);
    ASSERT_TRUE(ClickUntil(places->center(), [this] { return MainWindowAlone(); }, QStringLiteral("the main window")));
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("14-main-window-from-places"), &main));

    // out: the exit question answered Yes ends the program
    back = main.Control(QStringLiteral("NavLeftLayout"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(ClickUntilWindow(back->center(), IsExitQuestion, QStringLiteral("the exit question")));
    ASSERT_TRUE(ScreenShowsWindow(IsExitQuestion, QStringLiteral("15-exit-question"), &question));
    auto yes = question.ButtonWithText(QStringLiteral("Yes"));
    ASSERT_TRUE(yes);
    ASSERT_TRUE(ClickUntil(yes->center(), [this] { return Program->state() == QProcess::NotRunning; },
                           QStringLiteral("the program's end")));
    ASSERT_EQ(Program->state(), QProcess::NotRunning);
    EXPECT_EQ(Program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program->exitCode(), 0);
}

TEST_F(UserPathOnXTest, FromTheFirstScreenToTheMainWindowAndOutOnAPlainXServer) { RunUserPath(false); }
TEST_F(UserPathOnXTest, FromTheFirstScreenToTheMainWindowAndOutUnderOpenbox) { RunUserPath(true); }

} // namespace
