#include "DesktopParts.h"
#include "RealXFixture.h"

#include <QElapsedTimer>
#include <poll.h>

using namespace qm;
using namespace qm::test;

namespace {

// The ways back to a vault locked by F12 when its lock window was minimised
// through the window manager, as a user on openbox finds them: the lock
// screen left in sight, and the icon in a notification area. And the
// backdrop beside a panel that reserves a strip of the screen.
class LockWayBackOnXTest : public RealXFixture {
protected:
    static bool IsLockScreen(const TShownWindow& w) { return w.Class == QLatin1String("qm::TIOSSplashFormCopy"); }
    static bool IsBackdrop(const TShownWindow& w) { return w.Class == QLatin1String("qm::TFormWinSplash"); }
    void SeedVault() override { SeedDestinations(); }
    void TearDown() override
    {
        Panel.Stop();
        RealXFixture::TearDown();
    }

    // The window minimised by the window manager, as the program reports it.
    bool MinimiseThroughTheWindowManager(const TShownWindow& window, const std::function<bool(const TShownWindow&)>& which,
                                         const QString& what)
    {
        MinimizeThroughWindowManager(X.DisplayName(), window.WinId);
        return bool(WaitForWindow([&](const TShownWindow& w) { return which(w) && w.Minimized; },
                                  what + QStringLiteral(" minimised"), 30000, true));
    }
    // Waits (bounded) until the window shows again, not minimised.
    bool BackInSight(const std::function<bool(const TShownWindow&)>& which, const QString& step, TShownWindow* shown)
    {
        return ScreenShowsWindow([&](const TShownWindow& w) { return which(w) && !w.Minimized; }, step, shown);
    }
    // The own face of the unlock's grid, the thank-you screen's slide, the
    // main window with its rows drawn.
    void ThroughTheGridToTheRows(const QString& step)
    {
        TShownWindow grid, main;
        ASSERT_TRUE(ScreenShowsWindow(IsGrid, step + QStringLiteral("-grid"), &grid));
        const auto backInTheList = [](const TShownWindow& w) { return IsThankYou(w) || IsMainWindow(w); };
        PassGrid(grid, backInTheList, QStringLiteral("the way back to the list"));
        if (HasFatalFailure())
            return;
        if (auto shown = WaitForWindow(backInTheList, QStringLiteral("the way back to the list"));
            shown && IsThankYou(*shown)) {
            TShownWindow thanks;
            ASSERT_TRUE(ScreenShowsWindow(IsThankYou, step + QStringLiteral("-thank-you"), &thanks));
            ExpectThankYouScreen(thanks, step + QStringLiteral("-thank-you"));
            ASSERT_TRUE(ClickUntilWindow(SlideArrow(thanks), IsMainWindow, QStringLiteral("the main window")));
        }
        ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, step + QStringLiteral("-main-window"), &main));
        QString why;
        EXPECT_TRUE(RowsDrawn(main, SeededNames(), &why)) << step.toStdString() << ": " << why.toStdString();
    }
    // The icon's place on the screen once it docked in the panel (after
    // `before` icons had docked).
    std::optional<QRect> DockedIcon(int before)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000 && Program && Program->state() == QProcess::Running) {
            bool mapped = false;
            const QRect icon = Panel.Docked() > before ? X.WindowRect(Panel.IconWindow(), &mapped) : QRect();
            if (mapped && !icon.isEmpty())
                return icon;
            Program->waitForFinished(50);
        }
        ADD_FAILURE() << "the program's icon never docked in the notification area" << ProgramEnd().toStdString();
        return std::nullopt;
    }
    // The backdrop stands on exactly the work area.
    bool BackdropCoversTheWorkArea(const QString& step)
    {
        QElapsedTimer t;
        t.start();
        QRect last;
        while (t.elapsed() < 30000 && Program && Program->state() == QProcess::Running) {
            for (const TShownWindow& w : Report())
                if (IsBackdrop(w))
                    last = X.WindowRect(w.WinId);
            if (last == X.WorkArea())
                return true;
            Program->waitForFinished(100);
        }
        X.Screen().save(ShotFolder() + QLatin1Char('/') + Mode + QLatin1Char('-') + step + QStringLiteral("-whole-screen.png"));
        ADD_FAILURE() << step.toStdString() << ": the backdrop stands at " << last.x() << "," << last.y() << " "
                      << last.width() << "x" << last.height() << ", the work area is " << X.WorkArea().x() << ","
                      << X.WorkArea().y() << " " << X.WorkArea().width() << "x" << X.WorkArea().height()
                      << ProgramEnd().toStdString();
        return false;
    }

    // The panel, once openbox has taken its strut in (the work area loses
    // the panel's strip). A panel mapped while openbox is still starting up
    // is managed without its strut: it is started again then.
    bool StartPanel()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            QString error;
            if (!Panel.Start(X.DisplayName(), &error)) {
                ADD_FAILURE() << error.toStdString();
                return false;
            }
            QElapsedTimer t;
            t.start();
            while (X.WorkArea().top() != TTrayPanel::Height && t.elapsed() < 3000)
                ::poll(nullptr, 0, 50);
            if (X.WorkArea().top() == TTrayPanel::Height)
                return true;
            Panel.Stop();
        }
        ADD_FAILURE() << "openbox never took the panel's strut in";
        return false;
    }

    TTrayPanel Panel;
};

// F12, the picture screen minimised: the lock screen stays in sight and
// works. A click on it brings the picture back; its slide leads to the grid.
TEST_F(LockWayBackOnXTest, TheLockScreenInSightLeadsBackAfterThePictureWasMinimised)
{
    TShownWindow main;
    StartUnlockedOnX(&main, true);
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(KeyUntilWindow("F12", IsPictureScreen, QStringLiteral("the lock's picture screen")));
    TShownWindow picture, lock;
    ASSERT_TRUE(ScreenShowsWindow(IsPictureScreen, QStringLiteral("lock-1-picture-screen"), &picture));
    ASSERT_TRUE(MinimiseThroughTheWindowManager(picture, IsPictureScreen, QStringLiteral("the picture screen")));
    ASSERT_TRUE(ScreenShowsWindow(IsLockScreen, QStringLiteral("lock-2-lock-screen-in-sight"), &lock));
    EXPECT_TRUE(lock.HasText(QStringLiteral("Your vault is locked")));
    for (const TShownWindow& w : Report()) {
        bool mapped = false;
        const QRect place = IsBackdrop(w) ? X.WindowRect(w.WinId, &mapped) : QRect();
        EXPECT_FALSE(mapped && place.intersected(X.WorkArea()).width() * place.intersected(X.WorkArea()).height() > 1)
            << "the parked backdrop stands in sight at " << place.x() << "," << place.y() << " " << place.width()
            << "x" << place.height();
    }

    // a click on the lock screen brings the picture back
    const auto panel = lock.Control(QStringLiteral("Rectangle1"));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(ClickUntilWindow(panel->center(), [](const TShownWindow& w) { return IsPictureScreen(w) && !w.Minimized; },
                                 QStringLiteral("the picture screen again")));
    ASSERT_TRUE(BackInSight(IsPictureScreen, QStringLiteral("lock-3-picture-screen-again"), &picture));
    // the backdrop was out of sight while a window was minimised (openbox
    // keeps a window sent off the screen partly on it: a pixel at most) and
    // is back in its place
    EXPECT_TRUE(BackdropCoversTheWorkArea(QStringLiteral("lock-3-backdrop")));

    // minimised once more, the lock screen's slide leads to the grid
    ASSERT_TRUE(MinimiseThroughTheWindowManager(picture, IsPictureScreen, QStringLiteral("the picture screen")));
    ASSERT_TRUE(ScreenShowsWindow(IsLockScreen, QStringLiteral("lock-4-lock-screen-in-sight"), &lock));
    ASSERT_TRUE(ClickUntilWindow(SlideArrow(lock), IsGrid, QStringLiteral("the grid after the lock screen's slide")));
    ThroughTheGridToTheRows(QStringLiteral("lock-5"));
}

// With a notification area: the icon brings the minimised picture screen
// back, and the minimised grid too, although the grid is modal. The panel
// reserves its strip: the backdrop leaves it in sight.
TEST_F(LockWayBackOnXTest, TheTrayIconBringsBackThePictureScreenAndTheModalGrid)
{
    StartServer(true);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(StartPanel());
    ASSERT_EQ(RunLibraryTool({QStringLiteral("--if-missing"), QStringLiteral("--count"), QStringLiteral("60")}), 0);
    Program = Start(ProgramEnvironment());
    ASSERT_TRUE(WaitForVault(*Program)) << ProgramEnd().toStdString();
    TShownWindow first, main;
    ASSERT_TRUE(ScreenShowsWindow(IsFirstScreen, QStringLiteral("tray-1-first-screen"), &first));
    ASSERT_TRUE(BackdropCoversTheWorkArea(QStringLiteral("tray-1-backdrop")));
    UnlockToMainWindow(first, &main);
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(KeyUntilWindow("F12", IsPictureScreen, QStringLiteral("the lock's picture screen")));
    TShownWindow picture, grid;
    ASSERT_TRUE(ScreenShowsWindow(IsPictureScreen, QStringLiteral("tray-2-picture-screen"), &picture));
    int docked = Panel.Docked();
    ASSERT_TRUE(MinimiseThroughTheWindowManager(picture, IsPictureScreen, QStringLiteral("the picture screen")));
    auto icon = DockedIcon(docked);
    ASSERT_TRUE(icon);
    ASSERT_TRUE(ClickUntilWindow(icon->center(), [](const TShownWindow& w) { return IsPictureScreen(w) && !w.Minimized; },
                                 QStringLiteral("the picture screen back from the icon")));
    ASSERT_TRUE(BackInSight(IsPictureScreen, QStringLiteral("tray-3-picture-screen-again"), &picture));

    // the picture's slide leads to the grid; the grid minimised, the icon brings it back
    ASSERT_TRUE(ClickUntilWindow(SlideArrow(picture), IsGrid, QStringLiteral("the grid")));
    ASSERT_TRUE(ScreenShowsWindow(IsGrid, QStringLiteral("tray-4-grid"), &grid));
    docked = Panel.Docked();
    ASSERT_TRUE(MinimiseThroughTheWindowManager(grid, IsGrid, QStringLiteral("the grid")));
    icon = DockedIcon(docked);
    ASSERT_TRUE(icon);
    ASSERT_TRUE(ClickUntilWindow(icon->center(), [](const TShownWindow& w) { return IsGrid(w) && !w.Minimized; },
                                 QStringLiteral("the grid back from the icon")));
    ThroughTheGridToTheRows(QStringLiteral("tray-5"));
}

// A panel that starts while the program runs: the backdrop moves out of its
// strip (it stood at the whole screen before, and never off the screen).
TEST_F(LockWayBackOnXTest, TheBackdropFollowsTheWorkAreaWhenAPanelStartsLater)
{
    TShownWindow first;
    StartProgramOnX(true, &first);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(BackdropCoversTheWorkArea(QStringLiteral("panel-1-backdrop-before")));
    EXPECT_EQ(X.WorkArea(), QRect(QPoint(0, 0), X.ScreenSize()));
    ASSERT_TRUE(StartPanel());
    ASSERT_TRUE(BackdropCoversTheWorkArea(QStringLiteral("panel-2-backdrop-after")));
    EXPECT_EQ(X.WorkArea().top(), TTrayPanel::Height);
    // the panel's strip shows the panel, not the backdrop's black
    const QImage strip = X.Screen(QRect(X.ScreenSize().width() - TTrayPanel::Width + 2, 2, 20, 20));
    EXPECT_EQ(strip.pixel(10, 10) & 0xFFFFFF, 0x405060u);
    X.Screen().save(ShotFolder() + QStringLiteral("/openbox-panel-3-whole-screen.png"));
}

} // namespace
