#include "RealXFixture.h"

using namespace qm;
using namespace qm::test;

namespace {

// A lock from whatever window the user is at, under openbox as a user meets
// it: F12 (or the idle lock) over windows that wait one over the other in
// their modal runs; the lock's picture screen, its slide, the grid and the
// thank-you screen all take the user's clicks, nothing of the vault stays
// in sight meanwhile, and the unlock leads back to the very window the user
// left, in front and taking the input.
class LockFromEveryWindowOnXTest : public RealXFixture {
protected:
    static bool IsStartScreen(const TShownWindow& w) { return w.Class == QLatin1String("qm::TFirstVideoForm"); }
    static bool IsFacesWindow(const TShownWindow& w) { return w.Class == QLatin1String("qm::TBaseMainForm"); }
    static bool IsFaceEditor(const TShownWindow& w)
    {
        return IsFacesWindow(w) && w.Control(QStringLiteral("AcquireTabCancelBtn")).has_value();
    }
    static bool IsHelp(const TShownWindow& w) { return w.Class == QLatin1String("qm::THelpForm"); }
    static bool IsMenu(const TShownWindow& w) { return w.Class == QLatin1String("qm::TUpdateForm"); }
    static bool IsVideoQuestion(const TShownWindow& w)
    {
        return w.Class == QLatin1String("qm::TShowVideoDialogForm");
    }
    // A window of the vault: none may stand in sight while it is locked.
    static bool IsVaultWindow(const TShownWindow& w)
    {
        return IsStartScreen(w) || IsFacesWindow(w) || IsHelp(w) || IsMenu(w) || IsVideoQuestion(w) ||
               IsMainWindow(w) || IsEditor(w) || IsExitQuestion(w);
    }
    void SeedVault() override { SeedDestinations(); }
    // An idle period stored (0: the shortest, 15 s; 6: the longest, 15 min);
    // the program takes it at the next challenge.
    void StoreIdlePeriod(int index) const
    {
        TSqliteConnection db;
        db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
        db.Exec(QStringLiteral("UPDATE OPTIONS SET SPLASHTIMER = :P"), {{QStringLiteral("P"), index}});
    }

    // F12 on the window the user is at, then the way back in.
    void LockWithF12AndBack(const std::function<bool(const TShownWindow&)>& which, const QString& step,
                            TShownWindow* back)
    {
        const QList<TShownWindow> before = WindowsInSight();
        ASSERT_TRUE(KeyUntilWindow("F12", IsPictureScreen, step + QStringLiteral(": the lock's picture screen")));
        UnlockBackTo(which, before, step, back);
    }
    // The lock's picture screen, its slide, the grid passed with the own
    // face, the thank-you screen's slide, all with the mouse; then the
    // window the user left, in front, modal and active, and every window
    // that was in sight before the lock.
    void UnlockBackTo(const std::function<bool(const TShownWindow&)>& which, const QList<TShownWindow>& before,
                      const QString& step, TShownWindow* back)
    {
        TShownWindow picture, grid;
        ASSERT_TRUE(ScreenShowsWindow(IsPictureScreen, step + QStringLiteral("-a-picture-screen"), &picture));
        for (const TShownWindow& w : Report(true))
            EXPECT_FALSE(IsVaultWindow(w)) << step.toStdString() << ": " << w.Class.toStdString()
                                           << " stands in sight while the vault is locked";
        ASSERT_TRUE(ClickUntilWindow(SlideArrow(picture), IsGrid, step + QStringLiteral(": the grid of the unlock")));
        ASSERT_TRUE(ScreenShowsWindow(IsGrid, step + QStringLiteral("-b-grid"), &grid));
        const auto onTheWayBack = [&which](const TShownWindow& w) { return IsThankYou(w) || which(w); };
        PassGrid(grid, onTheWayBack, step + QStringLiteral(": the way back"));
        if (HasFatalFailure())
            return;
        if (auto shown = WaitForWindow(onTheWayBack, step + QStringLiteral(": the way back")); shown && IsThankYou(*shown)) {
            TShownWindow thanks;
            ASSERT_TRUE(ScreenShowsWindow(IsThankYou, step + QStringLiteral("-c-thank-you"), &thanks));
            ExpectThankYouScreen(thanks, step + QStringLiteral("-c-thank-you"));
            ASSERT_TRUE(ClickUntilWindow(SlideArrow(thanks), which, step + QStringLiteral(": the window left")));
        }
        ASSERT_TRUE(WindowsBack(before, step));
        ASSERT_TRUE(WaitForWindow([&which](const TShownWindow& w) { return which(w) && w.Active && w.Modal; },
                                  step + QStringLiteral(": the window left, in front and taking the input"), back));
        ASSERT_TRUE(ScreenShowsWindow(which, step + QStringLiteral("-d-back"), back));
    }
    // The start screen's Faces tile, its grid, the face editor.
    void ToTheFaceEditor(const TShownWindow& main, const QString& step, TShownWindow* editor)
    {
        TShownWindow start, grid;
        ASSERT_TRUE(ClickThrough(main, QStringLiteral("SettingsBtn"), IsStartScreen, step + QStringLiteral("-a-start-screen"),
                                 &start));
        ASSERT_TRUE(ClickThrough(start, QStringLiteral("FacesRectangle"), IsGrid, step + QStringLiteral("-b-grid"), &grid));
        PassGrid(grid, IsFaceEditor, step + QStringLiteral(": the face editor"));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(ScreenShowsWindow(IsFaceEditor, step + QStringLiteral("-c-face-editor"), editor));
    }
    // The face editor left for the face list, the faces window for the start screen.
    void FromTheFaceEditorToTheStartScreen(const TShownWindow& editor, const QString& step, TShownWindow* start)
    {
        const auto onFaceList = [](const TShownWindow& w) { return IsFacesWindow(w) && !IsFaceEditor(w); };
        TShownWindow faces;
        ASSERT_TRUE(ClickThrough(editor, QStringLiteral("AcquireTabCancelBtn"), onFaceList,
                                 step + QStringLiteral("-a-face-list"), &faces));
        ASSERT_TRUE(ClickThrough(faces, QStringLiteral("NavLeftLayout"), IsStartScreen,
                                 step + QStringLiteral("-b-start-screen"), start));
    }
};

// The start screen's tiles: the face editor behind the Faces tile and its
// grid (the start screen waits under it), the help window of Support, the
// menu of Settings (after its video question); then Places.
TEST_F(LockFromEveryWindowOnXTest, F12FromTheWindowsOfTheStartScreensTilesLeadsBackToThem)
{
    TShownWindow main, editor, start, help, video, menu;
    StartUnlockedOnX(&main, true);
    if (HasFatalFailure())
        return;

    ToTheFaceEditor(main, QStringLiteral("tiles-1"), &editor);
    if (HasFatalFailure())
        return;
    LockWithF12AndBack(IsFaceEditor, QStringLiteral("tiles-2-face-editor"), &editor);
    if (HasFatalFailure())
        return;
    FromTheFaceEditorToTheStartScreen(editor, QStringLiteral("tiles-3"), &start);
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(ClickThrough(start, QStringLiteral("SupportRectangle"), IsHelp, QStringLiteral("tiles-4-help"), &help));
    LockWithF12AndBack(IsHelp, QStringLiteral("tiles-5-help"), &help);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(ClickThrough(help, QStringLiteral("NavLeftLayout"), IsStartScreen, QStringLiteral("tiles-6-start-screen"),
                             &start));

    ASSERT_TRUE(ClickThrough(start, QStringLiteral("SettingsRectangle"), IsVideoQuestion,
                             QStringLiteral("tiles-7-video-question"), &video));
    ASSERT_TRUE(ClickThrough(video, QStringLiteral("NoBtn"), IsMenu, QStringLiteral("tiles-8-menu"), &menu));
    LockWithF12AndBack(IsMenu, QStringLiteral("tiles-9-menu"), &menu);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(ClickThrough(menu, QStringLiteral("NavLeftLayout"), IsStartScreen, QStringLiteral("tiles-10-start-screen"),
                             &start));
    LockWithF12AndBack(IsStartScreen, QStringLiteral("tiles-11-start-screen"), &start);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(ClickThrough(start, QStringLiteral("PlacesRectangle"), IsMainWindow, QStringLiteral("tiles-12-main-window"),
                             &main));
    QString why;
    EXPECT_TRUE(RowsDrawn(main, SeededNames(), &why)) << why.toStdString();
}

// The destination editor over the main window, and the message box of the
// exit question: each comes back after the unlock and still waits for its
// answer (No keeps the program running).
TEST_F(LockFromEveryWindowOnXTest, F12FromTheEditorAndFromAMessageBoxLeadsBackToThem)
{
    TShownWindow main, editor, question;
    StartUnlockedOnX(&main, true);
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(ClickThrough(main, QStringLiteral("Image79"), IsEditor, QStringLiteral("editor-1"), &editor));
    LockWithF12AndBack(IsEditor, QStringLiteral("editor-2"), &editor);
    if (HasFatalFailure())
        return;
    // A new destination's editor veils itself for a few seconds under its
    // hint to name the destination; when the unlock came back within them,
    // the user taps the veil away before going back.
    if (const auto hint = editor.Control(QStringLiteral("Hint1Layout"))) {
        ASSERT_TRUE(ClickUntilWindow(
            hint->center(), [](const TShownWindow& w) { return IsEditor(w) && !w.Control(QStringLiteral("Hint1Layout")); },
            QStringLiteral("the editor without its hint")));
        ASSERT_TRUE(WaitForWindow(IsEditor, QStringLiteral("the editor after its hint"), &editor));
    }
    ASSERT_TRUE(ClickThrough(editor, QStringLiteral("NavLeftLayout"), IsMainWindow, QStringLiteral("editor-3-main-window"),
                             &main));

    ASSERT_TRUE(ClickThrough(main, QStringLiteral("NavLeftLayout"), IsExitQuestion, QStringLiteral("box-1-exit-question"),
                             &question));
    LockWithF12AndBack(IsExitQuestion, QStringLiteral("box-2-exit-question"), &question);
    if (HasFatalFailure())
        return;
    auto no = question.ButtonWithText(QStringLiteral("No"));
    ASSERT_TRUE(no);
    ASSERT_TRUE(ClickUntil(no->center(), [this] { return !AnyWindow(IsExitQuestion) && AnyWindow(IsMainWindow); },
                           QStringLiteral("the main window after No")));
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("box-3-main-window"), &main));
    EXPECT_TRUE(ProgramAnswers()) << ProgramEnd().toStdString();
}

// The idle lock at its shortest period (15 s, its idle times moved on
// through the window report instead of waiting) while the user adds a
// face: the lock comes over the face editor and the mouse alone leads back
// to it.
TEST_F(LockFromEveryWindowOnXTest, TheIdleLockOverTheFaceEditorIsOpenedWithTheMouse)
{
    TShownWindow main, editor;
    StartUnlockedOnX(&main, true);
    if (HasFatalFailure())
        return;
    // (stored now: the steps before it are no idle time's race)
    StoreIdlePeriod(0);
    ToTheFaceEditor(main, QStringLiteral("idle-1"), &editor);
    if (HasFatalFailure())
        return;
    // The lock's own challenge takes the longest period: the way back and
    // the look at the editor, slow on a loaded machine, are no idle time
    // for a second lock. (Stored before the lock: the period in force
    // until then stays the shortest.)
    StoreIdlePeriod(6);
    const QList<TShownWindow> before = WindowsInSight();
    ASSERT_TRUE(Ask("idle 15").contains("\"idle\":15")) << ProgramEnd().toStdString();
    ASSERT_TRUE(WaitForWindow(IsPictureScreen, QStringLiteral("the idle lock's picture screen")));
    UnlockBackTo(IsFaceEditor, before, QStringLiteral("idle-2-face-editor"), &editor);
}

} // namespace

namespace {

// The program at QT_SCALE_FACTOR=2 on a plain X server: its windows are
// half as wide in Qt's pixels as at 1 (246 x 410 on 1280 x 1024), drawn
// twice as large on the screen.
class ScaledPictureScreenOnXTest : public RealXFixture {
protected:
    QProcessEnvironment ProgramEnvironment() const override
    {
        QProcessEnvironment env = XEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        return env;
    }
};

// The picture screen's slide arrow stays big enough to see and to hit, and
// the wordmark in the bar keeps clear of it; the screen shows both, each
// compared with the test's own rendering of it.
TEST_F(ScaledPictureScreenOnXTest, TheArrowIsBigEnoughAndClearOfTheWordmark)
{
    StartServer(false);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(RunLibraryTool({QStringLiteral("--if-missing"), QStringLiteral("--count"), QStringLiteral("60")}), 0);
    Program = Start(ProgramEnvironment());
    ASSERT_TRUE(WaitForVault(*Program)) << ProgramEnd().toStdString();
    // (the layout's place of the fixture is Qt's pixels at a scale of 1: the
    // window is checked against its own picture only)
    std::optional<TShownWindow> shown;
    TScreenCheck check;
    QImage screen, own;
    ASSERT_TRUE(ActUntil([] {},
                         [&] {
                             shown = WaitForWindow(IsFirstScreen, QStringLiteral("the picture screen"));
                             if (!shown)
                                 return false;
                             check = Compare(*shown, &screen, &own);
                             return check.Mapped && check.Matching > 0.95;
                         },
                         QStringLiteral("waiting"), QStringLiteral("the picture screen on the screen"),
                         [&] { return check.Detail(); }));
    screen.save(ShotFolder() + QStringLiteral("/plain-scale-2-picture-screen-screen.png"));
    own.save(ShotFolder() + QStringLiteral("/plain-scale-2-picture-screen-window.png"));
    const TShownWindow first = *shown;
    const auto arrow = first.Control(QStringLiteral("AfterUnLockBtn"));
    const auto wordmark = first.Control(QStringLiteral("ArfterUnlockBGImage"));
    ASSERT_TRUE(arrow && wordmark);
    // (the report's places are Qt's pixels, the screen's are twice as many)
    const QRect onScreenArrow(arrow->topLeft() * 2, arrow->size() * 2);
    const QRect onScreenWordmark(wordmark->topLeft() * 2, wordmark->size() * 2);
    EXPECT_GE(onScreenArrow.width(), 70) << "the arrow's button is too small to hit";
    EXPECT_GE(onScreenArrow.height(), 42);
    EXPECT_LE(onScreenWordmark.right() + 16, onScreenArrow.left()) << "the wordmark runs under the arrow";
    EXPECT_GE(onScreenWordmark.height(), 40) << "the wordmark can no longer be read";
    // the screen shows the arrow where the button stands, and the wordmark
    // (the top bar's title picture, drawn over the whole of its place) where
    // it stands
    const auto arrowMark = MarkOf(first, QStringLiteral("AfterUnLockBtn"), 2);
    ASSERT_TRUE(arrowMark);
    QString why;
    EXPECT_TRUE(MarkShownIn(onScreenArrow.adjusted(-8, -8, 8, 8), onScreenArrow.width() / arrowMark->Across, *arrowMark,
                            ShotFolder() + QStringLiteral("/plain-scale-2-picture-screen-arrow"), &why))
        << "the picture screen does not show " << arrowMark->What.toStdString() << ": " << why.toStdString();
    ExpectWordmark(first, 2, QStringLiteral("scale-2-picture-screen"));
}

} // namespace
