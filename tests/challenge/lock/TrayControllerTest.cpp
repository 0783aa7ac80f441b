#include "LockFakes.h"
#include "challenge/lock/LockState.h"
#include "challenge/lock/TrayController.h"
#include "core/ui/BaseForm.h"
#include "core/ui/FormPlacement.h"
#include "core/ui/ManualUiClock.h"

#include <QApplication>

using namespace qm;

namespace {
class TrayControllerTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        auto icon = std::make_unique<TNullTrayIcon>();
        Icon = icon.get();
        Tray = std::make_unique<TTrayController>(std::move(icon));
        Tray->Install();
        WinSplash = new TFormWinSplash;
        WinSplash->show();
        WinSplash->move(0, 0);
    }
    void TearDown() override
    {
        Tray.reset();
        delete WinSplash.data();
        TBaseForm::FLastActiveForm = nullptr;
    }
    TNullTrayIcon* Icon = nullptr;
    std::unique_ptr<TTrayController> Tray;
};
} // namespace

TEST_F(TrayControllerTest, MinimisingParksTheBackdropOnceAndRestoringBringsItBack)
{
    EXPECT_EQ(Icon->Hint(), QStringLiteral("Quillmere"));
    EXPECT_FALSE(Icon->IsVisible());
    TBaseForm first(nullptr, QStringLiteral("First"));
    TBaseForm second(nullptr, QStringLiteral("Second"));
    first.show();
    second.show();

    first.showMinimized();
    EXPECT_TRUE(Icon->IsVisible());
    EXPECT_EQ(WinSplash->x(), kParkedLeft);
    EXPECT_EQ(Tray->LastSplashLeftPos(), 0);
    EXPECT_EQ(TBaseForm::FLastActiveForm, &first);

    // a backdrop already parked is not parked twice
    second.showMinimized();
    EXPECT_EQ(Tray->LastSplashLeftPos(), 0);

    second.showNormal();
    EXPECT_FALSE(Icon->IsVisible());
    EXPECT_EQ(WinSplash->x(), 0);
}

TEST_F(TrayControllerTest, ClickOnTheIconRestoresTheLastMinimisedWindow)
{
    TBaseForm form(nullptr, QStringLiteral("Form"));
    form.show();
    form.showMinimized();
    ASSERT_TRUE(Icon->IsVisible());
    Icon->Activate();
    EXPECT_FALSE(form.isMinimized());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(Icon->IsVisible());
    EXPECT_EQ(WinSplash->x(), 0);
}

TEST_F(TrayControllerTest, WindowsOutsideTheProgramAreIgnored)
{
    QWidget plain;
    plain.show();
    plain.showMinimized();
    EXPECT_FALSE(Icon->IsVisible());
    EXPECT_EQ(WinSplash->x(), 0);
}

// The icon is made when a window is first minimised, not when the lock is
// set up; restoring before that makes none.
TEST_F(TrayControllerTest, TheIconIsMadeWhenAWindowIsFirstMinimised)
{
    int made = 0;
    TNullTrayIcon* icon = nullptr;
    TTrayController lazy(TTrayController::TIconFactory([&made, &icon] {
        ++made;
        auto i = std::make_unique<TNullTrayIcon>();
        icon = i.get();
        return i;
    }));
    TBaseForm form(nullptr, QStringLiteral("Form"));
    lazy.WindowRestored(&form);
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(lazy.IconVisible());

    lazy.WindowMinimized(&form);
    lazy.WindowMinimized(&form);
    EXPECT_EQ(made, 1);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Hint(), QStringLiteral("Quillmere"));
    EXPECT_TRUE(lazy.IconVisible());
    lazy.WindowRestored(&form);
    EXPECT_FALSE(icon->IsVisible());

    // a factory that gives none: the minimised window stays in the task bar
    TTrayController none(TTrayController::TIconFactory([] { return std::unique_ptr<ITrayIcon>(); }));
    none.WindowMinimized(&form);
    EXPECT_NO_FATAL_FAILURE(none.Icon().SetVisible(false));
}

namespace {
// An icon of a desktop whose notification area comes and goes.
class TAreaIcon final : public ITrayIcon {
public:
    explicit TAreaIcon(const bool& area) : FArea(area) {}
    bool IsAvailable() const override { return FArea; }
    void SetVisible(bool visible) override { FVisible = visible; }
    bool IsVisible() const override { return FVisible; }
    void SetHint(const QString&) override {}

private:
    const bool& FArea;
    bool FVisible = false;
};
} // namespace

// A notification area that appears after the program started (a panel
// started later) gets the icon while a window is minimised; restoring
// stops the asking.
TEST_F(TrayControllerTest, TheIconAppearsWhenANotificationAreaAppearsLater)
{
    TManualUiClock clock;
    SetUiClock(&clock);
    bool area = false;
    int asked = 0;
    std::vector<TAreaIcon*> made;
    TTrayController tray(
        TTrayController::TIconFactory([&] {
            // the desktop's factory: the real icon only where there is an area
            if (!area)
                return std::unique_ptr<ITrayIcon>(std::make_unique<TNullTrayIcon>());
            auto icon = std::make_unique<TAreaIcon>(area);
            made.push_back(icon.get());
            return std::unique_ptr<ITrayIcon>(std::move(icon));
        }),
        [&] {
            ++asked;
            return area;
        });
    TBaseForm form(nullptr, QStringLiteral("Form"));
    tray.WindowMinimized(&form);
    EXPECT_TRUE(tray.IsWaitingForArea());
    EXPECT_FALSE(tray.Icon().IsAvailable());

    clock.Advance(TTrayController::AreaRetryMs * 3);
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(made.empty());

    area = true; // the panel starts
    clock.Advance(TTrayController::AreaRetryMs);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made.front()->IsVisible());
    EXPECT_TRUE(tray.IconVisible());
    EXPECT_FALSE(tray.IsWaitingForArea());
    // a click on it brings the window back and takes the icon down
    made.front()->Activate();
    EXPECT_FALSE(made.front()->IsVisible());

    // minimised again with the area there: the same icon, no asking
    asked = 0;
    tray.WindowMinimized(&form);
    EXPECT_TRUE(made.front()->IsVisible());
    EXPECT_FALSE(tray.IsWaitingForArea());
    clock.Advance(TTrayController::AreaRetryMs * 2);
    EXPECT_EQ(asked, 0);
    SetUiClock(nullptr);
}

TEST_F(TrayControllerTest, RestoringBeforeAnAreaAppearsStopsTheAsking)
{
    TManualUiClock clock;
    SetUiClock(&clock);
    int asked = 0;
    TTrayController tray(TTrayController::TIconFactory([] { return std::unique_ptr<ITrayIcon>(); }), [&] {
        ++asked;
        return false;
    });
    TBaseForm form(nullptr, QStringLiteral("Form"));
    tray.WindowMinimized(&form);
    clock.Advance(TTrayController::AreaRetryMs);
    EXPECT_EQ(asked, 1);
    tray.WindowRestored(&form);
    EXPECT_FALSE(tray.IsWaitingForArea());
    clock.Advance(TTrayController::AreaRetryMs * 5);
    EXPECT_EQ(asked, 1);
    SetUiClock(nullptr);
}

// The icon's click brings back every minimised window and raises the one
// in front: the modal window, which the program waits on.
TEST_F(TrayControllerTest, ClickOnTheIconBringsBackTheModalWindowInFront)
{
    TBaseForm behind(nullptr, QStringLiteral("Behind"));
    TBaseForm modal(nullptr, QStringLiteral("Modal"));
    behind.show();
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    EXPECT_EQ(TTrayController::FrontWindow(), &modal);
    modal.showMinimized();
    behind.showMinimized();
    EXPECT_TRUE(Tray->IsAnyWindowMinimized());
    Icon->Activate();
    EXPECT_FALSE(modal.isMinimized());
    EXPECT_FALSE(behind.isMinimized());
    EXPECT_TRUE(modal.isVisible());
    EXPECT_FALSE(Tray->IsAnyWindowMinimized());
    EXPECT_FALSE(Icon->IsVisible());
    EXPECT_EQ(WinSplash->x(), 0);
}

// A minimised window that goes away (closed, or hidden by the program)
// leaves nothing to bring back: the backdrop returns and the icon goes.
TEST_F(TrayControllerTest, AMinimisedWindowThatGoesAwayTakesTheIconWithIt)
{
    for (bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "hidden");
        auto form = std::make_unique<TBaseForm>(nullptr, QStringLiteral("Picture"));
        form->show();
        form->showMinimized();
        ASSERT_TRUE(Icon->IsVisible());
        ASSERT_EQ(WinSplash->x(), kParkedLeft);
        if (close)
            form->close();
        else
            form->hide();
        QCoreApplication::processEvents();
        EXPECT_FALSE(Icon->IsVisible());
        EXPECT_EQ(WinSplash->x(), 0);
    }
}

// While the vault is locked, a lock window minimised where no notification
// area takes the icon comes back by itself, unless a window of the program
// (the lock screen) is still in sight to lead the way back.
TEST_F(TrayControllerTest, WithoutANotificationAreaALockWindowComesBackByItself)
{
    TManualUiClock clock;
    SetUiClock(&clock);
    const bool wasLocked = IsLocked();
    SetLocked(true);
    {
        TTrayController tray(TTrayController::TIconFactory([] { return std::unique_ptr<ITrayIcon>(); }),
                             [] { return false; });
        tray.Install();
        TBaseForm lockScreen(nullptr, QStringLiteral("LockScreen"));
        TBaseForm picture(nullptr, QStringLiteral("Picture"));
        lockScreen.show();
        picture.show();
        picture.showMinimized();
        EXPECT_TRUE(tray.IsReturnPending());
        // the lock screen in sight is a way back: nothing comes by itself
        clock.Advance(TTrayController::LockWindowReturnMs);
        EXPECT_TRUE(picture.isMinimized());
        // once nothing is in sight, the picture comes back by itself
        lockScreen.hide();
        clock.Advance(TTrayController::LockWindowReturnMs - 1);
        EXPECT_TRUE(picture.isMinimized());
        clock.Advance(1);
        EXPECT_FALSE(picture.isMinimized());
        EXPECT_FALSE(tray.IsReturnPending());

        // unlocked, a minimised window stays where the user put it
        SetLocked(false);
        picture.showMinimized();
        EXPECT_FALSE(tray.IsReturnPending());
        clock.Advance(TTrayController::LockWindowReturnMs * 2);
        EXPECT_TRUE(picture.isMinimized());
    }
    SetLocked(wasLocked);
    SetUiClock(nullptr);
}
