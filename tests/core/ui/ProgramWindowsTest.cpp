#include "UiTestFixture.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ProgramWindows.h"
#include "core/ui/ScaledArea.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QWindow>
#include <functional>

using namespace qm;
using qm::test::TPlainForm;

namespace {

class ProgramWindowsTest : public qm::test::TUiTest {
protected:
    // A page with something on it, as every window has.
    static QLabel* Fill(TPlainForm& form)
    {
        auto* label = new QLabel(QStringLiteral("a row"), form.ScaledArea()->Page());
        label->setObjectName(QStringLiteral("Row"));
        label->show();
        return label;
    }
    static bool PageShown(TPlainForm& form)
    {
        QWidget* page = form.ScaledArea()->Page();
        return page->isVisible() && !page->isMinimized();
    }
};

} // namespace

TEST_F(ProgramWindowsTest, TheWindowsAreTheFormsNotTheirPagesNorPopups)
{
    TPlainForm shown(QStringLiteral("Shown"));
    TPlainForm hidden(QStringLiteral("Hidden"));
    shown.show();
    QMenu menu;
    menu.addAction(QStringLiteral("one"));
    const QList<QWidget*> windows = ProgramWindows();
    EXPECT_TRUE(windows.contains(&shown));
    EXPECT_TRUE(windows.contains(&hidden));
    EXPECT_FALSE(windows.contains(&menu));
    // the pages are top-level widgets of Qt, but parts of their windows
    for (TPlainForm* form : {&shown, &hidden}) {
        QWidget* page = form->ScaledArea()->Page();
        EXPECT_TRUE(QApplication::topLevelWidgets().contains(page));
        EXPECT_FALSE(windows.contains(page));
        EXPECT_FALSE(IsProgramWindow(page));
    }
}

// The main window hides while the menu is up; the help video minimises the
// program's windows. The main window's page must come back with it.
TEST_F(ProgramWindowsTest, MinimisingTheWindowsLeavesThePagesOfHiddenWindowsAlone)
{
    TPlainForm main(QStringLiteral("MainLike"));
    TPlainForm menu(QStringLiteral("MenuLike"));
    QLabel* row = Fill(main);
    Fill(menu);
    main.show();
    menu.show();
    main.hide();

    // the menu comes back after a question and is minimised at once: the
    // window system takes the request once it shows the window
    MinimizeProgramWindows();
    for (int turn = 0; turn < 100 && !menu.isMinimized(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(menu.isMinimized());
    EXPECT_FALSE(main.isVisible()) << "a hidden window stays hidden";
    EXPECT_FALSE(main.isMinimized());
    EXPECT_TRUE(PageShown(main));
    EXPECT_TRUE(PageShown(menu));

    menu.hide();
    main.show();
    EXPECT_TRUE(PageShown(main));
    EXPECT_TRUE(row->isVisible());
}

// Whatever minimised or hid a page meanwhile, its window shown again shows it.
TEST_F(ProgramWindowsTest, AWindowShownAgainShowsItsPage)
{
    const struct {
        const char* what;
        void (*act)(QWidget* page);
    } cases[] = {
        {"minimised", [](QWidget* page) { page->showMinimized(); }},
        {"hidden", [](QWidget* page) { page->hide(); }},
    };
    for (const auto& c : cases) {
        TPlainForm form;
        QLabel* row = Fill(form);
        form.show();
        c.act(form.ScaledArea()->Page());
        form.hide();
        form.show();
        EXPECT_TRUE(PageShown(form)) << c.what;
        EXPECT_TRUE(row->isVisible()) << c.what;
    }
}

// When the program the windows made room for cannot be started after all,
// the windows minimised for it come back, and only those.
TEST_F(ProgramWindowsTest, WindowsMinimisedForAnotherProgramComeBackWhenItCannotStart)
{
    TPlainForm main(QStringLiteral("MainLike"));
    TPlainForm menu(QStringLiteral("MenuLike"));
    TPlainForm parked(QStringLiteral("ParkedLike"));
    Fill(main);
    main.show();
    menu.show();
    parked.show();
    parked.showMinimized(); // minimised before, by the user
    const QList<QPointer<QWidget>> minimised = MinimizeProgramWindows();
    for (int turn = 0; turn < 100 && !(main.isMinimized() && menu.isMinimized()); ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(minimised.size(), 2);
    EXPECT_TRUE(main.isMinimized());

    RestoreProgramWindows(minimised);
    for (int turn = 0; turn < 100 && (main.isMinimized() || menu.isMinimized()); ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(main.isMinimized());
    EXPECT_FALSE(menu.isMinimized());
    EXPECT_TRUE(PageShown(main));
    EXPECT_TRUE(parked.isMinimized()) << "a window the user minimised stays so";
}

// A window not yet exposed is minimised at its first exposure, but only
// within PendingMinimiseMs and only while it was not hidden meanwhile: a
// request left waiting never minimises a window shown later (the menu the
// user brought back, then left and came back to).
TEST_F(ProgramWindowsTest, AMinimiseWaitingForTheExposureIsDroppedWhenLateOrWhenTheWindowHides)
{
    TManualUiClock clock;
    SetUiClock(&clock);
    struct TCase {
        const char* Name;
        std::function<void(TPlainForm&)> Meanwhile;
        bool Minimised;
    };
    const TCase cases[] = {
        {"exposed in time", [](TPlainForm&) {}, true},
        {"exposed too late", [&clock](TPlainForm&) { clock.Advance(PendingMinimiseMs); }, false},
        {"hidden and shown again", [](TPlainForm& f) {
             f.hide();
             f.show();
         }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPlainForm menu(QStringLiteral("MenuLike"));
        Fill(menu);
        menu.show(); // not exposed before the event loop runs
        if (menu.windowHandle()->isExposed()) {
            SetUiClock(nullptr);
            GTEST_SKIP() << "this platform exposes a window at once";
        }
        const QList<QPointer<QWidget>> minimised = MinimizeProgramWindows();
        EXPECT_EQ(minimised.size(), 1);
        c.Meanwhile(menu);
        for (int turn = 0; turn < 100 && !menu.windowHandle()->isExposed(); ++turn)
            QCoreApplication::processEvents();
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        EXPECT_EQ(menu.isMinimized(), c.Minimised);
        // long after, nothing waits to minimise it
        menu.showNormal();
        clock.Advance(PendingMinimiseMs * 4);
        menu.hide();
        menu.show();
        for (int turn = 0; turn < 50; ++turn)
            QCoreApplication::processEvents();
        EXPECT_FALSE(menu.isMinimized());
    }
    SetUiClock(nullptr);
}
