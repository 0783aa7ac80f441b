#include "UiTestFixture.h"
#include "core/ui/BaseForm.h"
#include "core/ui/CallerSetAside.h"

#include <QLabel>

using namespace qm;

namespace {
class CallerSetAsideTest : public qm::test::TUiTest {};
} // namespace

TEST_F(CallerSetAsideTest, TheCallersWindowIsHiddenAndComesBackOnce)
{
    TBaseForm caller;
    auto* child = new QLabel(&caller); // a control of the window asks
    caller.show();
    {
        TCallerSetAside aside(child);
        EXPECT_FALSE(caller.isVisible());
        aside.Restore();
        EXPECT_TRUE(caller.isVisible());
        caller.hide(); // a second Restore (the destructor) does not show it again
    }
    EXPECT_FALSE(caller.isVisible());

    // The destructor restores as well.
    caller.show();
    { TCallerSetAside aside(&caller); }
    EXPECT_TRUE(caller.isVisible());
}

TEST_F(CallerSetAsideTest, WindowsThatAreNotToBeTouchedStayAsTheyAre)
{
    { TCallerSetAside none(nullptr); }

    TBaseForm hidden; // not on screen: nothing to set aside, nothing to show later
    { TCallerSetAside aside(&hidden); }
    EXPECT_FALSE(hidden.isVisible());

    TBaseForm leaving; // its deferred hide is pending: it goes its own way
    leaving.show();
    leaving.HideOnTimer();
    {
        TCallerSetAside aside(&leaving);
        EXPECT_TRUE(leaving.isVisible());
    }
    EXPECT_TRUE(leaving.IsHidePending());

    auto* freed = new TBaseForm;
    freed->show();
    TCallerSetAside aside(freed);
    delete freed;
    aside.Restore(); // nothing left to show
}
