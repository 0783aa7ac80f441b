#include "RealXFixture.h"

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

    // Slides a start or thank-you screen: a press on its arrow.
    void Slide(const TShownWindow& w)
    {
        for (const char* name : {"AfterUnlockLayout", "Layout1", "AfterUnLockBtn"})
            if (const auto r = w.Control(QString::fromLatin1(name))) {
                X.Click(r->center());
                return;
            }
        ADD_FAILURE() << "no slide arrow on " << w.Class.toStdString();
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
    Slide(first);

    // the slide leads to the grid
    TShownWindow grid;
    ASSERT_TRUE(ScreenShowsWindow(IsGrid, QStringLiteral("2-grid"), &grid));
    const QList<QRect> own = OwnFacesOnScreen(grid);
    ASSERT_FALSE(own.isEmpty()) << "no own face on the grid";
    for (const QRect& cell : own)
        X.Click(cell.center());

    TShownWindow thanks;
    ASSERT_TRUE(ScreenShowsWindow(IsThankYou, QStringLiteral("3-thank-you"), &thanks));
    Slide(thanks);

    TShownWindow main;
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("4-main-window"), &main));

    // the exit question over the main window, answered No
    auto back = main.Control(QStringLiteral("NavLeftLayout"));
    ASSERT_TRUE(back);
    X.Click(back->center());
    TShownWindow question;
    ASSERT_TRUE(ScreenShowsWindow(IsExitQuestion, QStringLiteral("5-exit-question"), &question));
    auto no = question.ButtonWithText(QStringLiteral("No"));
    ASSERT_TRUE(no);
    X.Click(no->center());
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("6-main-window-again"), &main));

    // a new destination in the editor, left with a change: the save question
    auto add = main.Control(QStringLiteral("Image79"));
    ASSERT_TRUE(add);
    X.Click(add->center());
    TShownWindow editor;
    ASSERT_TRUE(ScreenShowsWindow(IsEditor, QStringLiteral("7-editor"), &editor));
    auto name = editor.Control(QStringLiteral("NameEdit"));
    ASSERT_TRUE(name);
    X.Click(name->center());
    X.Type(QStringLiteral("example"));
    ASSERT_TRUE(WaitForWindow([](const TShownWindow& w) { return IsEditor(w) && w.HasText(QStringLiteral("example")); },
                              QStringLiteral("editor with the typed name")));
    auto leave = editor.Control(QStringLiteral("NavLeftLayout"));
    ASSERT_TRUE(leave);
    X.Click(leave->center());
    TShownWindow save;
    ASSERT_TRUE(ScreenShowsWindow(IsSaveQuestion, QStringLiteral("8-save-question"), &save));
    // the answer No, then the check button
    no = save.Control(QStringLiteral("NoBtn"));
    auto confirm = save.Control(QStringLiteral("SaveBtn"));
    ASSERT_TRUE(no && confirm);
    X.Click(no->center());
    X.Click(confirm->center());
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("9-main-window-after-editor"), &main));

    // the start screen from the gear, its Faces tile: a challenge over it
    auto gear = main.Control(QStringLiteral("SettingsBtn"));
    ASSERT_TRUE(gear);
    X.Click(gear->center());
    TShownWindow start;
    ASSERT_TRUE(ScreenShowsWindow(IsStartScreen, QStringLiteral("10-start-screen"), &start));
    auto faces = start.Control(QStringLiteral("FacesRectangle"));
    ASSERT_TRUE(faces);
    X.Click(faces->center());
    ASSERT_TRUE(ScreenShowsWindow(IsGrid, QStringLiteral("11-grid-over-start-screen"), &grid));
    const QList<QRect> ownAgain = OwnFacesOnScreen(grid);
    ASSERT_FALSE(ownAgain.isEmpty()) << "no own face on the grid";
    for (const QRect& cell : ownAgain)
        X.Click(cell.center());
    TShownWindow facesWindow;
    ASSERT_TRUE(ScreenShowsWindow(IsFacesWindow, QStringLiteral("12-faces-window"), &facesWindow));
    // back out of the faces window to the start screen, then Places
    auto cancel = facesWindow.Control(QStringLiteral("AcquireTabCancelBtn"));
    ASSERT_TRUE(cancel);
    X.Click(cancel->center());
    ASSERT_TRUE(WaitForWindow([](const TShownWindow& w) { return IsFacesWindow(w) && !w.Control(QStringLiteral("AcquireTabCancelBtn")); },
                              QStringLiteral("faces window on its list of faces"), &facesWindow));
    leave = facesWindow.Control(QStringLiteral("NavLeftLayout"));
    ASSERT_TRUE(leave);
    X.Click(leave->center());
    ASSERT_TRUE(ScreenShowsWindow(IsStartScreen, QStringLiteral("13-start-screen-again"), &start));
    auto places = start.Control(QStringLiteral("PlacesRectangle"));
    ASSERT_TRUE(places);
    X.Click(places->center());
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("14-main-window-from-places"), &main));

    // out: the exit question answered Yes ends the program
    back = main.Control(QStringLiteral("NavLeftLayout"));
    ASSERT_TRUE(back);
    X.Click(back->center());
    ASSERT_TRUE(ScreenShowsWindow(IsExitQuestion, QStringLiteral("15-exit-question"), &question));
    auto yes = question.ButtonWithText(QStringLiteral("Yes"));
    ASSERT_TRUE(yes);
    X.Click(yes->center());
    ASSERT_TRUE(Program->waitForFinished(60000));
    EXPECT_EQ(Program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program->exitCode(), 0);
}

TEST_F(UserPathOnXTest, FromTheFirstScreenToTheMainWindowAndOutOnAPlainXServer) { RunUserPath(false); }
TEST_F(UserPathOnXTest, FromTheFirstScreenToTheMainWindowAndOutUnderOpenbox) { RunUserPath(true); }

} // namespace
