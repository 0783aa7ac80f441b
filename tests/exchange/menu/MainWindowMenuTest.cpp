// The main window with the program's menu service installed.
#include "../../records/main/RecordsFixture.h"
#include "challenge/startscreen/FirstVideoForm.h"
#include "core/services/MainMenuService.h"
#include "exchange/menu/MainMenuService.h"
#include "records/main/RecordsForm.h"

#include <QTimer>

using namespace qm;

namespace {

class MainWindowMenuTest : public test::TRecordsTest {
protected:
    void SetUp() override
    {
        test::TRecordsTest::SetUp();
        // The program's menu service replaces the default for the test; TearDown clears it before
        // the base fixture tears down.
        SetMainMenuService(std::make_unique<TMainMenuService>());
    }
    void TearDown() override
    {
        SetMainMenuService(nullptr);
        test::TRecordsTest::TearDown();
    }
    // Closes the next start screen with result once it is up.
    void AnswerStartScreen(int result)
    {
        // Parented to Answers so a timer that never fired is freed with the fixture; it polls
        // until the start screen is visible, then closes it once.
        auto* timer = new QTimer(&Answers);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, result] {
            if (!FirstVideoForm || !FirstVideoForm->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            ++StartScreens;
            FirstVideoForm->done(result);
        });
        timer->start();
    }
    QObject Answers;
    int StartScreens = 0;
};

} // namespace

TEST_F(MainWindowMenuTest, TheFacesWindowsMainMenuOpensTheStartScreenTenMillisecondsLater)
{
    auto* form = OpenForm<TRecordsForm>();
    MainMenu().OpenMenuAfterFacesWindow();
    EXPECT_TRUE(form->SettingsTimer().IsActive());
    AnswerStartScreen(TFirstVideoForm::srPlaces);
    // One millisecond short of the interval no start screen is up; the last millisecond opens it
    // and stops the timer.
    Clock.Advance(TRecordsForm::SettingsIntervalMs - 1);
    EXPECT_EQ(StartScreens, 0);
    Clock.Advance(1);
    EXPECT_EQ(StartScreens, 1);
    EXPECT_FALSE(form->SettingsTimer().IsActive());
    // Waits for the form's thread manager before the fixture tears down.
    form->ThreadsManager().Wait();
}
