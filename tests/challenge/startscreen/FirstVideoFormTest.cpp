/*
 * Tests the start screen form: its tiles and the results they end it with, its version label, its
 * hidden navigation arrows, its F1 help, and how the faces tile first runs the challenge and then
 * drives the faces window service. SetUp installs a fake faces service that writes each call as a
 * step into the fixture's Faces log. It also notes whether need-close was on while ShowAtTab ran.
 * Runner, from the lock test base, decides whether the challenge passes and records the flags each
 * call carried.
 */
#include "../lock/LockFakes.h"
#include "challenge/FacesWindowService.h"
#include "challenge/settings/SplashScreenSettings.h"
#include "challenge/startscreen/FirstVideoForm.h"
#include "challenge/startscreen/StartTile.h"
#include "core/ui/HelpForm.h"
#include "core/ui/TopBar.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>

using namespace qm;

namespace {
class TFakeFaces final : public IFacesWindowService {
public:
    // The log lives in the fixture and the fake only holds a reference to it, so TearDown removes
    // the fake before the fixture goes away.
    struct TLog {
        QStringList Steps;
        // Copied from FNeedClose inside ShowAtTab, so a test can tell that the flag was on during
        // the show and not merely set and cleared around it.
        bool NeedCloseDuringShow = false;
    };
    explicit TFakeFaces(TLog& log) : FLog(log) {}
    bool Exists() const override { return false; }
    void SetNeedCloseAfterWork(bool value) override
    {
        FNeedClose = value;
        // The bool is formatted as a number, so the step reads "NeedClose=1" or "NeedClose=0".
        FLog.Steps << QStringLiteral("NeedClose=%1").arg(value);
    }
    int ShowAtTab(QWidget*, const QString& tab) override
    {
        FLog.NeedCloseDuringShow = FNeedClose;
        FLog.Steps << QStringLiteral("Show:") + tab;
        return 1;
    }
    void AddPersonalImage() override { FLog.Steps << QStringLiteral("AddPersonalImage"); }
    int ShowFaceChallengeForm() override { return 0; }
    void SetStatisticsTexts(const TChallengeStatisticsTexts&) override {}

private:
    TLog& FLog;
    bool FNeedClose = false;
};

class FirstVideoFormTest : public test::TLockTest {
protected:
    void SetUp() override
    {
        test::TLockTest::SetUp();
        SetFacesWindowService(std::make_unique<TFakeFaces>(Faces));
    }
    void TearDown() override
    {
        // Cleared before the base teardown so that no installed service still refers to Faces once
        // the fixture ends.
        SetFacesWindowService(nullptr);
        test::TLockTest::TearDown();
    }
    TFakeFaces::TLog Faces;
};
} // namespace

TEST_F(FirstVideoFormTest, TilesEndTheScreenWithTheirResults)
{
    struct TCase {
        const char* Tile;
        int Result;
    };
    // Each tile is paired with the result that its click must end the form with, whatever tile is
    // clicked.
    const TCase cases[] = {{"PlacesRectangle", 102}, {"SettingsRectangle", 103}};
    for (const TCase& c : cases) {
        TFirstVideoForm form;
        form.show();
        EXPECT_TRUE(form.ShowTimer().IsActive());
        form.HideOnTimer(); // a deferred hide pending does not stop the tile
        ASSERT_NE(form.Tile(QLatin1String(c.Tile)), nullptr);
        form.Tile(QLatin1String(c.Tile))->click();
        EXPECT_EQ(form.result(), c.Result) << c.Tile;
        EXPECT_FALSE(form.isVisible());
    }
    TFirstVideoForm form;
    form.show();
    EXPECT_FALSE(form.TopBar()->NavLeft()->isVisible());
    EXPECT_FALSE(form.TopBar()->NavRigth()->isVisible());
    // The arrows are hidden, yet the layout handlers still end the form: left gives 7 and right
    // gives 6. The form is shown again between the two clicks.
    form.NavLeftLayoutClick();
    EXPECT_EQ(form.result(), 7);
    form.show();
    form.NavRigthLayoutClick();
    EXPECT_EQ(form.result(), 6);
}

TEST_F(FirstVideoFormTest, ShowsFourTilesAndTheVersion)
{
    TFirstVideoForm form;
    form.show();
    for (const char* name : {"FacesRectangle", "PlacesRectangle", "SettingsRectangle", "SupportRectangle"})
        EXPECT_NE(form.Tile(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(form.VersionLabel()->text(), QStringLiteral("Version: ") + AppVersion());
    // A non-empty return means the screenshot was drawn and saved over a black background.
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("FirstVideoForm"), Qt::black).isEmpty());
}

TEST_F(FirstVideoFormTest, FacesAsksForTheChallengeThenAddsAFace)
{
    TFirstVideoForm form;
    form.show();
    // With a refused challenge no faces step is recorded and the start screen stays up.
    Runner.Pass = false;
    form.Tile(QStringLiteral("FacesRectangle"))->click();
    ASSERT_EQ(Runner.Calls.size(), 1u);
    EXPECT_TRUE(Faces.Steps.isEmpty()); // refused: back to the start screen
    EXPECT_TRUE(form.isVisible());
    // the caller's flags are left alone: cancelling is possible
    EXPECT_FALSE(Runner.Calls[0].DisableCancelAction);
    EXPECT_FALSE(Runner.Calls[0].ShowAfterUnlockForm);

    Runner.Pass = true;
    form.Tile(QStringLiteral("FacesRectangle"))->click();
    // Need-close is set before the image is added and the window opens at AddTab, and it is
    // cleared afterwards. The result stays 0, so the start screen is not ended.
    EXPECT_EQ(Faces.Steps, (QStringList{QStringLiteral("NeedClose=1"), QStringLiteral("AddPersonalImage"),
                                        QStringLiteral("Show:AddTab"), QStringLiteral("NeedClose=0")}));
    EXPECT_TRUE(Faces.NeedCloseDuringShow);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), 0);
}

TEST_F(FirstVideoFormTest, APreviewOfNoneDoesNotSwitchTheChallengeOff)
{
    // a settings preview of "None" leaves mode 0 in memory
    ChallengeSettings::SetCountMode(Model::CurrentSettings, iqmNone);
    TFirstVideoForm form;
    form.show();
    form.ShowBaseMainForm(QStringLiteral("AddTab"));
    ASSERT_EQ(Runner.Calls.size(), 1u);
    EXPECT_EQ(Runner.Calls[0].CountMode, int(iqm3x3)); // the stored mode
}

// F1 on the start screen opens the help of the first steps over it, as "?"
// and F1 open the help on the list; the screen comes back afterwards.
TEST_F(FirstVideoFormTest, F1OpensTheHelpOfTheFirstSteps)
{
    TFirstVideoForm form;
    form.show();
    ASSERT_NE(form.HelpAction(), nullptr);
    EXPECT_EQ(form.HelpAction()->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(form.HelpAction()->shortcutContext(), Qt::WindowShortcut);

    THTMLMode shownMode = htmNone;
    bool screenHidden = false;
    bool helpShown = false;
    // The zero timer can fire before trigger returns only if the help runs its own event loop.
    // Inside that loop it records what is shown and closes the help with done(1), which lets
    // trigger return.
    QTimer::singleShot(0, &form, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* help = qobject_cast<THelpForm*>(w); help && help->isVisible()) {
                helpShown = true;
                shownMode = help->HTMLMode();
                screenHidden = !form.isVisible();
                help->done(1);
            }
    });
    form.HelpAction()->trigger();
    EXPECT_TRUE(helpShown);
    EXPECT_EQ(shownMode, htmFirstStart);
    EXPECT_TRUE(screenHidden);
    // The start screen was hidden while the help was up and is visible again once the help closes.
    EXPECT_TRUE(form.isVisible());
}
