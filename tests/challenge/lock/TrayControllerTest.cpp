#include "LockFakes.h"
#include "challenge/lock/TrayController.h"
#include "core/ui/BaseForm.h"
#include "core/ui/FormPlacement.h"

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
