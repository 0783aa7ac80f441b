// The program's menu service and the windows its entries open.
#include "Screenshot.h"
#include "TempHome.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/lock/ChallengeRunner.h"
#include "core/MainDM.h"
#include "core/db/DatabaseHelpers.h"
#include "core/ui/HintBubble.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/RestoreDialogForm.h"
#include "core/ui/TopBar.h"
#include "exchange/content/PartnersForm.h"
#include "exchange/covers/CoverLoop.h"
#include "exchange/impexp/ImpExpForm.h"
#include "exchange/impexp/SharePlacesForm.h"
#include "exchange/menu/MainMenuService.h"
#include "exchange/menu/ShowVideoDialogForm.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qm;

namespace {

// Reports a passed challenge at once, so entries behind the challenge go straight on without any
// window.
class TPassingRunner final : public IChallengeRunner {
public:
    void Run(QWidget*, std::function<void(bool)> onResult) override { onResult(true); }
    int ShowPartnerPicture(QWidget*, const TSplashContent&) override { return 0; }
};

// Runs action on the next modal window of type T once its loop runs.
template <typename T>
void WhenShown(std::function<void(T*)> action)
{
    // The timer has no parent and frees itself once it finds the wanted window. It must be armed
    // before the call that opens the modal, since that call blocks until the window closes.
    auto* poll = new QTimer;
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        // A zero interval polls on every pass of the event loop, so the action runs inside the
        // modal window's own loop.
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            action(modal);
        }
    });
    poll->start();
}

class MainMenuServiceTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        // The library files must exist before the data module is created from this home.
        Home.WriteLibrary(4);
        SetUiClock(&Clock);
        ASSERT_TRUE(DM.DataModuleCreate());
        Model::LibraryManager().LoadUserSplashScreenSettings();
        SetChallengeRunner(std::make_unique<TPassingRunner>());
        // One call after the reset uses up the once-per-run video question, so no menu in these
        // tests stops on it.
        TVideoQuestion::ResetForTests();
        TVideoQuestion::ShouldAsk(false);
        // Installs the program's real windows behind the menu entries; TearDown clears them again
        // before the runner and library go.
        MenuWindows() = ProgramMenuWindows();
    }
    void TearDown() override
    {
        MenuWindows() = {};
        TCoverLoop::ExecEditor = SavedEditor;
        SetChallengeRunner(nullptr);
        Model::FreeLibraryManager();
        SetUiClock(nullptr);
    }
    static QString HintOf(QWidget& form)
    {
        auto* hint = form.findChild<THintBubble*>();
        return hint ? hint->Text() : QString();
    }
    TManualUiClock Clock;
    TMainDM DM;
    // Taken when the fixture is built, before a test swaps in its own editor, so TearDown can put
    // the program's editor back.
    std::function<int(TImageEditorForm&)> SavedEditor = TCoverLoop::ExecEditor;
};

} // namespace

TEST_F(MainMenuServiceTest, TheMenuAnswersWithTheFollowUpsOfItsEntries)
{
    const struct {
        const char* Entry;
        std::function<void(TUpdateForm*)> Click;
        bool New, Settings, Groups;
    } cases[] = {
        {"+ Dest", [](TUpdateForm* f) { f->ClickEntry(QStringLiteral("+ Dest")); }, true, false, false},
        {"Group Editor", [](TUpdateForm* f) { f->ClickEntry(QStringLiteral("Group Editor")); }, false, false, true},
        {"back arrow", [](TUpdateForm* f) { emit f->TopBar()->NavLeft()->Clicked(); }, false, true, false},
        {"top picture", [](TUpdateForm* f) { emit f->TopBar()->TitleImage()->Clicked(); }, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        // Armed first because ShowMenuWindow blocks until the menu closes.
        WhenShown<TUpdateForm>(c.Click);
        const TMenuFollowUps f = TMainMenuService().ShowMenuWindow(nullptr);
        // Only + Dest asks for a new item and for the menu to be shown again afterwards; the back
        // arrow and the top picture both ask for settings.
        EXPECT_EQ(f.NewNeed, c.New);
        EXPECT_EQ(f.RestoreUpdateForm, c.New);
        EXPECT_EQ(f.SettingsNeed, c.Settings);
        EXPECT_EQ(f.GroupsNeed, c.Groups);
        EXPECT_FALSE(f.RefreshNeed);
        EXPECT_TRUE(UpdateForm.isNull()); // freed
    }
}

// This fixture opens no main window, so the request finds nothing to act on.
TEST_F(MainMenuServiceTest, WithoutTheMainWindowTheFacesWindowsRequestDoesNothing)
{
    TMainMenuService().OpenMenuAfterFacesWindow(); // must not crash
}

// Each entry opens its real window; leaving it by its back arrow brings the
// menu back, a result 8 closes the menu with 2.
TEST_F(MainMenuServiceTest, EntriesOpenTheProgramsWindows)
{
    int editors = 0;
    // Stands in for the cover editor: it counts its runs and answers 8, so the Edit Cover case
    // closes the menu with 2 without opening a window.
    TCoverLoop::ExecEditor = [&editors](TImageEditorForm&) {
        ++editors;
        return 8;
    };
    const struct {
        const char* Entry;
        std::function<void(QString&)> Arm; // answers the window, records what it was
        int MenuResult;                    // 0: the menu is still open
    } cases[] = {
        {"Edit Partner",
         [](QString& seen) {
             WhenShown<TPartnersForm>([&seen](TPartnersForm* f) {
                 seen = QStringLiteral("partners");
                 test::SaveScreenshot(f, QStringLiteral("menu_partner_editor"));
                 emit f->TopBar()->TitleImage()->Clicked(); // 8
             });
         },
         2},
        {"Edit Partner",
         [](QString& seen) {
             WhenShown<TPartnersForm>([&seen](TPartnersForm* f) {
                 seen = QStringLiteral("partners");
                 emit f->TopBar()->NavLeft()->Clicked();
             });
         },
         0},
        {"Share Places",
         [](QString& seen) {
             WhenShown<TSharePlacesForm>([&seen](TSharePlacesForm* f) {
                 seen = QStringLiteral("places");
                 f->NavLeftLayoutClick();
             });
         },
         0},
        {"Share Places",
         [](QString& seen) {
             WhenShown<TSharePlacesForm>([&seen](TSharePlacesForm* f) {
                 seen = QStringLiteral("places");
                 f->done(8);
             });
         },
         2},
        {"Share Dest",
         [](QString& seen) {
             WhenShown<TImpExpForm>([&seen](TImpExpForm* f) {
                 seen = QStringLiteral("impexp");
                 f->done(1);
             });
         },
         0},
        {"Restore",
         [](QString& seen) {
             WhenShown<TRestoreDialogForm>([&seen](TRestoreDialogForm* f) {
                 seen = QStringLiteral("restore");
                 f->reject(); // a cancelled restore leaves the menu open
             });
         },
         0},
        {"Edit Cover", [](QString& seen) { seen = QStringLiteral("cover"); }, 2},
    };
    // Parallel to cases, indexed by i.
    const QStringList expected = {"partners", "partners", "places", "places", "impexp", "restore", "cover"};
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry);
        TUpdateForm menu;
        menu.show();
        QString seen;
        // The answer is armed before the click, which blocks while the child window is open.
        c.Arm(seen);
        menu.ClickEntry(QString::fromUtf8(c.Entry));
        EXPECT_EQ(seen, expected[i++]);
        EXPECT_EQ(menu.result(), c.MenuResult);
        // A menu closed by a child's result is hidden; a result of 0 means it is still shown.
        EXPECT_EQ(menu.isVisible(), c.MenuResult == 0);
    }
    EXPECT_EQ(editors, 1);
}

TEST_F(MainMenuServiceTest, TheRegionalUpdateNeedsTheOwnPartnerCode)
{
    // An empty partner code in the user database is what makes the Update entry refuse.
    ExecSQL(QStringLiteral("UPDATE OPTIONS SET PARTNER_CODE = ''"), TMainDM::RequireUserDB());
    TUpdateForm menu;
    menu.show();
    // Update is among the hidden entries, so it has to be shown before it can be clicked.
    menu.SetHiddenEntriesVisible(true);
    menu.ClickEntry(QStringLiteral("Update"));
    EXPECT_EQ(HintOf(menu), QStringLiteral("You haven't enter protecting partner code"));
    EXPECT_TRUE(menu.isVisible());
}
