/*
 * Exercises two menu dialogs and the video question. It covers the permission list with its option
 * rows and their on/off texts, and the video dialog whose text grows on the clock. It also covers
 * TVideoQuestion, which asks only on a first start and only once per run. The fixture routes the
 * UI clock through a manual one, so animations move only when the test calls Advance.
 */
#include "Screenshot.h"
#include "TempHome.h"
#include "core/ui/ManualUiClock.h"
#include "exchange/menu/AndroidPermissionForm.h"
#include "exchange/menu/ShowVideoDialogForm.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qm;

namespace {
class MenuDialogsTest : public test::TTempHomeTest {
protected:
    void SetUp() override { SetUiClock(&Clock); }
    void TearDown() override { SetUiClock(nullptr); }
    TManualUiClock Clock;
};
} // namespace

TEST_F(MenuDialogsTest, PermissionListShowsItsExplanationAboveAnEmptyList)
{
    TAndroidPermissionForm form;
    form.show();
    EXPECT_TRUE(form.OptionItems().empty());
    // With no options the example area stays hidden.
    EXPECT_FALSE(form.ExampleRect()->isVisibleTo(&form));
    EXPECT_TRUE(form.ModeLabel()->text().startsWith(QStringLiteral("The following options must be in the ON \r\n")));
    test::SaveScreenshot(&form, QStringLiteral("android_permission_form"));
    form.OnResume(); // nothing pending: nothing checked, nothing fails
    EXPECT_TRUE(form.FNeedCheckThisPermission.isEmpty());
}

TEST_F(MenuDialogsTest, OptionRowsShowTheirStateAndRecheckOnResume)
{
    TAndroidPermissionForm form;
    bool lockOn = false;
    int clicks = 0;
    // AddOption takes a key, a label, a getter for the state and an optional click handler; the
    // getter is read to fill the on/off text.
    TOptionItem* lock = form.AddOption(QStringLiteral("LockScreenEnable"), QStringLiteral("Secure lock"),
                                       [&] { return lockOn; }, [&] { ++clicks; });
    TOptionItem* other = form.AddOption(QStringLiteral("Overlay"), QStringLiteral("Draw over apps"), [] { return true; });
    ASSERT_TRUE(lock->Label() && lock->LabelOnOff() && lock->Button());
    EXPECT_EQ(lock->Label()->text(), QStringLiteral("Secure lock"));
    EXPECT_EQ(lock->LabelOnOff()->text(), QStringLiteral("NO"));
    EXPECT_EQ(other->LabelOnOff()->text(), QStringLiteral("ON"));
    lock->Button()->click();
    EXPECT_EQ(clicks, 1);
    lockOn = true;
    // Naming a key in FNeedCheckThisPermission makes OnResume read that option's getter again and
    // then clear the name.
    form.FNeedCheckThisPermission = QStringLiteral("LockScreenEnable");
    form.OnResume();
    EXPECT_EQ(lock->LabelOnOff()->text(), QStringLiteral("YES"));
    EXPECT_TRUE(form.FNeedCheckThisPermission.isEmpty());
    other->SetChecked(false);
    EXPECT_EQ(other->LabelOnOff()->text(), QStringLiteral("OFF"));
    form.show();
    test::SaveScreenshot(&form, QStringLiteral("android_permission_form_rows"));
}

TEST_F(MenuDialogsTest, PermissionSettingsPictureAsksForTheStartScreen)
{
    TAndroidPermissionForm form;
    form.SettingsImageClick();
    EXPECT_TRUE(form.SettingsNeed());
    // The settings picture records the need and closes the form with 1.
    EXPECT_EQ(form.result(), 1);
}

TEST_F(MenuDialogsTest, VideoDialogTextsGrowOnTheClockAndAnswer)
{
    TShowVideoDialogForm form;
    form.show();
    EXPECT_DOUBLE_EQ(form.CurrentFontSize(), 10);
    // The size starts at 10, is between 10 and 19 after 250 ms, and sits at 19 once 550 ms have
    // passed.
    Clock.Advance(250);
    EXPECT_GT(form.CurrentFontSize(), 10);
    EXPECT_LT(form.CurrentFontSize(), 19);
    Clock.Advance(300);
    EXPECT_DOUBLE_EQ(form.CurrentFontSize(), 19);
    test::SaveScreenshot(&form, QStringLiteral("show_video_dialog_form"));
    // Yes closes with 6, No with 7.
    form.YesBtn()->click();
    EXPECT_EQ(form.result(), 6);
    TShowVideoDialogForm skip;
    skip.NoBtn()->click();
    EXPECT_EQ(skip.result(), 7);
}

TEST_F(MenuDialogsTest, VideoQuestionOncePerRunAndOnlyOnFirstStart)
{
    TVideoQuestion::ResetForTests();
    EXPECT_TRUE(TVideoQuestion::ShouldAsk(true));
    EXPECT_FALSE(TVideoQuestion::ShouldAsk(true)); // second showing of the menu
    TVideoQuestion::ResetForTests();
    // A first call with false also uses up the run, so a later true no longer asks.
    EXPECT_FALSE(TVideoQuestion::ShouldAsk(false)); // existing database
    EXPECT_FALSE(TVideoQuestion::ShouldAsk(true));
}

TEST_F(MenuDialogsTest, AcceptedVideoOpensTheConfiguredAddress)
{
    QStringList opened;
    // The opener is replaced so the address is recorded instead of opened, and is reset at the
    // end.
    TVideoQuestion::SetOpener([&](const QString& url) { opened << url; });
    // Posted before Ask so it runs inside the dialog's modal loop and presses Yes there.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TShowVideoDialogForm*>(w); d && d->isVisible())
                d->YesBtn()->click();
    });
    EXPECT_EQ(TVideoQuestion::Ask(nullptr), 6);
    EXPECT_EQ(opened.size(), 1);
    TVideoQuestion::SetOpener({});
}
