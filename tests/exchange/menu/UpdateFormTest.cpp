#include "Screenshot.h"
#include "TempHome.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/lock/ChallengeRunner.h"
#include "core/MainDM.h"
#include "core/ui/ManualUiClock.h"
#include "exchange/menu/ShowVideoDialogForm.h"
#include "exchange/menu/UpdateForm.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace qm;

namespace {

struct TRunnerLog {
    bool Pass = false;
    std::vector<std::pair<int, int>> Calls; // CountMode, UserImageCount
};

class TLoggingRunner final : public IChallengeRunner {
public:
    explicit TLoggingRunner(TRunnerLog& log) : FLog(log) {}
    void Run(QWidget*, std::function<void(bool)> onResult) override
    {
        FLog.Calls.emplace_back(int(Model::CurrentSettings.CountMode), Model::CurrentSettings.UserImageCount);
        onResult(FLog.Pass);
    }
    int ShowPartnerPicture(QWidget*, const TSplashContent&) override { return 0; }

private:
    TRunnerLog& FLog;
};

class UpdateFormTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        Home.WriteLibrary(4);
        SetUiClock(&Clock);
        ASSERT_TRUE(DM.DataModuleCreate());
        Model::LibraryManager().LoadUserSplashScreenSettings();
        SetChallengeRunner(std::make_unique<TLoggingRunner>(Log));
        TVideoQuestion::ResetForTests();
        TVideoQuestion::ShouldAsk(false); // the question is tested on its own
    }
    void TearDown() override
    {
        MenuWindows() = {};
        SetChallengeRunner(nullptr);
        Model::FreeLibraryManager();
        SetUiClock(nullptr);
    }
    TManualUiClock Clock;
    TMainDM DM;
    TRunnerLog Log;
};

} // namespace

TEST_F(UpdateFormTest, FollowUpsAndResultsPerEntry)
{
    const struct {
        const char* Label;
        int Result;
        bool Settings, Groups, New;
    } cases[] = {
        {nullptr, 2, true, false, false}, // the back arrow
        {"Group Editor", 1, false, true, false},
        {"+ Dest", 1, false, false, true},
        {"Destinations", 1, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label ? c.Label : "back");
        TUpdateForm form;
        form.show();
        if (c.Label)
            form.ClickEntry(QString::fromUtf8(c.Label));
        else
            form.CloseByBack();
        EXPECT_EQ(form.result(), c.Result);
        EXPECT_EQ(form.FollowUps().SettingsNeed, c.Settings);
        EXPECT_EQ(form.FollowUps().GroupsNeed, c.Groups);
        EXPECT_EQ(form.FollowUps().NewNeed, c.New);
        EXPECT_EQ(form.FollowUps().RestoreUpdateForm, c.New);
    }
}

TEST_F(UpdateFormTest, ChildResultEightClosesWithTwo)
{
    int shown = 0;
    MenuWindows().PartnerEditor = [&](QWidget*) {
        ++shown;
        return 8;
    };
    TUpdateForm form;
    form.show();
    form.ClickEntry(QStringLiteral("Edit Partner"));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(form.result(), 2);
}

TEST_F(UpdateFormTest, CardsAskTheLargeChallengeAndTheUserLayoutComesBack)
{
    const int userMode = int(Model::CurrentSettings.CountMode);
    TUpdateForm form;
    form.show();
    form.ClickEntry(QStringLiteral("ID/Credit Cards"));
    ASSERT_EQ(Log.Calls.size(), 1u);
    EXPECT_EQ(Log.Calls[0], std::make_pair(46, 3));
    EXPECT_EQ(int(Model::CurrentSettings.CountMode), userMode);
    form.ClickEntry(QStringLiteral("eyeSpeed"));
    ASSERT_EQ(Log.Calls.size(), 2u);
    EXPECT_EQ(Log.Calls[1].first, 0);
    EXPECT_EQ(int(Model::CurrentSettings.CountMode), userMode);
}

TEST_F(UpdateFormTest, BackKeyClosesWithTwo)
{
    for (int key : {int(Qt::Key_Back), 137}) {
        TUpdateForm form;
        form.show();
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &release);
        EXPECT_EQ(form.result(), 2) << key;
    }
}

TEST_F(UpdateFormTest, HiddenEntriesAndScreenshots)
{
    TUpdateForm form;
    form.show();
    // whether the menu hid the entry (the page itself is drawn by the scaled area)
    auto shown = [&](const char* label) {
        QWidget* w = form.Entry(QString::fromUtf8(label));
        return !(w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden));
    };
    for (const QString& label : TUpdateForm::HiddenEntryLabels())
        EXPECT_FALSE(shown(label.toUtf8().constData())) << label.toStdString();
    EXPECT_TRUE(shown("Share App"));
    test::SaveScreenshot(&form, QStringLiteral("update_form"));
    form.SetHiddenEntriesVisible(true);
    test::SaveScreenshot(&form, QStringLiteral("update_form_hidden_entries"));
    EXPECT_TRUE(shown("Send Log"));
}
