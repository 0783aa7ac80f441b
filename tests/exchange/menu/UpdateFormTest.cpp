/*
 * Drives TUpdateForm, the program's menu, entry by entry. It checks the result each entry closes
 * with, the follow-up flags it leaves, how a child window's result maps onto the menu's, and which
 * challenge settings an entry runs with. It also checks the back key, entries hidden until asked
 * for, style warnings while the menu is built, and the FaceChallenge path into the faces window.
 * The fixture installs a logging challenge runner that records the count settings at each run and
 * answers with the pass flag in its log. ProgramMenuTest adds the program's real windows behind
 * the entries.
 */
#include "Screenshot.h"
#include "TempHome.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/lock/ChallengeRunner.h"
#include "core/MainDM.h"
#include "core/ui/ManualUiClock.h"
#include "exchange/menu/ShowVideoDialogForm.h"
#include "exchange/menu/UpdateForm.h"
#include "ModalAnswer.h"
#include "core/db/DatabaseHelpers.h"
#include "core/ui/HintBubble.h"
#include "core/ui/RestoreDialogForm.h"
#include "core/ui/TopBar.h"
#include "exchange/content/PartnersForm.h"
#include "exchange/covers/CoverLoop.h"
#include "exchange/impexp/ImpExpForm.h"
#include "exchange/impexp/SharePlacesForm.h"
#include "exchange/menu/MainMenuService.h"
#include "challenge/FacesWindowService.h"
#include "challenge/settings/FaceChallengeForm.h"
#include "pictures/faces/BaseMainForm.h"
#include "pictures/faces/FacesWindowService.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QApplication>
#include <gtest/gtest.h>

using namespace qm;
using test::WhenShown;

namespace {

// Pass is what each challenge reports; Calls holds the CountMode and UserImageCount in force at
// each run, in run order.
struct TRunnerLog {
    bool Pass = false;
    std::vector<std::pair<int, int>> Calls; // CountMode, UserImageCount
};

// Holds a reference to the fixture's log, so the log must outlive the installed runner; TearDown
// removes the runner before the fixture's members go.
class TLoggingRunner final : public IChallengeRunner {
public:
    explicit TLoggingRunner(TRunnerLog& log) : FLog(log) {}
    void Run(QWidget*, std::function<void(bool)> onResult) override
    {
        // Recorded at the moment of the run, which shows the settings an entry switched to before
        // putting the user's back.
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
        // A null label stands for the back arrow, reached through CloseByBack.
        if (c.Label)
            form.ClickEntry(QString::fromUtf8(c.Label));
        else
            form.CloseByBack();
        // The back arrow closes with 2 and asks for settings. Each entry closes with 1: Group
        // Editor asks for groups, + Dest for a new item and for the menu again, Destinations for
        // nothing.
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
    // Only the partner editor is replaced; its result of 8 must make the menu close with 2.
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
    // Saved to check that each entry puts the user's count mode back after its challenge.
    const int userMode = int(Model::CurrentSettings.CountMode);
    TUpdateForm form;
    form.show();
    form.ClickEntry(QStringLiteral("ID/Credit Cards"));
    ASSERT_EQ(Log.Calls.size(), 1u);
    // The cards entry runs the challenge with CountMode 46 and UserImageCount 3 in force.
    EXPECT_EQ(Log.Calls[0], std::make_pair(46, 3));
    EXPECT_EQ(int(Model::CurrentSettings.CountMode), userMode);
    form.ClickEntry(QStringLiteral("eyeSpeed"));
    ASSERT_EQ(Log.Calls.size(), 2u);
    // eyeSpeed runs it with CountMode 0, and the user's mode is back afterwards.
    EXPECT_EQ(Log.Calls[1].first, 0);
    EXPECT_EQ(int(Model::CurrentSettings.CountMode), userMode);
}

TEST_F(UpdateFormTest, BackKeyClosesWithTwo)
{
    // Qt::Key_Back and the raw key code 137 must both close the menu with 2.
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
        // A widget the menu hid carries both attributes; one never hidden lacks the explicit
        // show/hide flag.
        return !(w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden));
    };
    for (const QString& label : TUpdateForm::HiddenEntryLabels())
        EXPECT_FALSE(shown(label.toUtf8().constData())) << label.toStdString();
    EXPECT_TRUE(shown("Share App"));
    test::SaveScreenshot(&form, QStringLiteral("update_form"));
    // From here on the hidden entries, Send Log among them, are shown.
    form.SetHiddenEntriesVisible(true);
    test::SaveScreenshot(&form, QStringLiteral("update_form_hidden_entries"));
    EXPECT_TRUE(shown("Send Log"));
}

// The menu with the windows the program installs.
class ProgramMenuTest : public UpdateFormTest {
protected:
    void SetUp() override
    {
        UpdateFormTest::SetUp();
        // Installed after the base set-up, so the runner and data module are already in place.
        MenuWindows() = ProgramMenuWindows();
    }
    void TearDown() override
    {
        // Restored before the base tear-down, which clears the menu windows.
        TCoverLoop::ExecEditor = SavedEditor;
        UpdateFormTest::TearDown();
    }
    static QString HintOf(QWidget& form)
    {
        auto* hint = form.findChild<THintBubble*>();
        return hint ? hint->Text() : QString();
    }
    // Taken at construction, before a test swaps in its own cover editor.
    std::function<int(TImageEditorForm&)> SavedEditor = TCoverLoop::ExecEditor;
};

TEST_F(ProgramMenuTest, TheMenuAnswersWithTheFollowUpsOfItsEntries)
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
        // Each case's click runs in the menu's modal loop; ShowMenuWindow returns the follow-ups
        // once the menu closes.
        WhenShown<TUpdateForm>(c.Click);
        const TMenuFollowUps f = TMainMenuService().ShowMenuWindow(nullptr);
        EXPECT_EQ(f.NewNeed, c.New);
        EXPECT_EQ(f.RestoreUpdateForm, c.New);
        EXPECT_EQ(f.SettingsNeed, c.Settings);
        EXPECT_EQ(f.GroupsNeed, c.Groups);
        EXPECT_FALSE(f.RefreshNeed);
        EXPECT_TRUE(UpdateForm.isNull()); // freed
    }
}

TEST_F(ProgramMenuTest, WithoutTheMainWindowTheFacesWindowsRequestDoesNothing)
{
    TMainMenuService().OpenMenuAfterFacesWindow(); // must not crash
}

// Each entry opens its real window; leaving it by its back arrow brings the
// menu back, a result 8 closes the menu with 2.
TEST_F(ProgramMenuTest, EntriesOpenTheProgramsWindows)
{
    int editors = 0;
    // The cover editor becomes a counter answering 8, so Edit Cover closes the menu with 2 and the
    // editor runs exactly once over all cases.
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
        // The answer is armed first, because the click blocks while the child window is open.
        c.Arm(seen);
        menu.ClickEntry(QString::fromUtf8(c.Entry));
        EXPECT_EQ(seen, expected[i++]);
        EXPECT_EQ(menu.result(), c.MenuResult);
        // The menu is shown exactly when its result is still 0.
        EXPECT_EQ(menu.isVisible(), c.MenuResult == 0);
    }
    EXPECT_EQ(editors, 1);
}

TEST_F(ProgramMenuTest, TheRegionalUpdateNeedsTheOwnPartnerCode)
{
    // Without a partner code the hidden Update entry only shows a hint and leaves the menu open.
    ExecSQL(QStringLiteral("UPDATE OPTIONS SET PARTNER_CODE = ''"), TMainDM::RequireUserDB());
    TUpdateForm menu;
    menu.show();
    menu.SetHiddenEntriesVisible(true);
    menu.ClickEntry(QStringLiteral("Update"));
    EXPECT_EQ(HintOf(menu), QStringLiteral("You haven't enter protecting partner code"));
    EXPECT_TRUE(menu.isVisible());
}

// A press on an entry's picture or text reaches the entry, which takes it:
// only then does the window system bring it the release that runs it.
TEST_F(UpdateFormTest, AnEntryTakesThePressOnItsPictureAndText)
{
    TUpdateForm form;
    form.show();
    QWidget* tile = form.Entry(QStringLiteral("Edit Partner"));
    ASSERT_NE(tile, nullptr);
    const auto labels = tile->findChildren<QLabel*>();
    // The tile must hold exactly two labels, its picture and its text.
    ASSERT_EQ(labels.size(), 2);
    for (QLabel* label : labels) {
        const QPointF at(2, 2);
        // A press near each label's corner, sent straight to the label, must end accepted, which
        // means the tile took it.
        QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(label, &press);
        EXPECT_TRUE(press.isAccepted());
    }
}

namespace {
// The warnings Qt writes while it lives (styles that do not parse among them).
class TWarningCapture {
public:
    TWarningCapture()
    {
        Captured().clear();
        // A message handler is a plain function pointer, so the lambda has no captures and writes
        // to the static list; only warnings are kept.
        FPrevious = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                Captured() << text;
        });
    }
    // Puts the earlier handler back, so the capture ends with this object.
    ~TWarningCapture() { qInstallMessageHandler(FPrevious); }
    static QStringList& Captured()
    {
        // Static so the captureless handler can reach it; each new capture clears it in the
        // constructor.
        static QStringList list;
        return list;
    }

private:
    QtMessageHandler FPrevious = nullptr;
};
} // namespace

// Every entry's style names the entry; none is built before the entry has
// its name (an empty name is a style Qt cannot read, once per tile).
TEST_F(UpdateFormTest, OpeningTheMenuWritesNoStyleWarnings)
{
    TWarningCapture warnings;
    {
        // The form lives in its own block, so warnings written while it is destroyed are captured
        // too before the check.
        TUpdateForm form;
        form.show();
        form.SetHiddenEntriesVisible(true);
        // Lets pending events run so the tiles' styles are applied and any parse warning is
        // written.
        QCoreApplication::processEvents();
        for (const QString& label : TUpdateForm::HiddenEntryLabels() + QStringList{QStringLiteral("Sync")}) {
            QWidget* tile = form.Entry(label);
            ASSERT_NE(tile, nullptr) << label.toStdString();
            // Each hidden entry and Sync must have a name ending in Layout that its own style
            // sheet mentions.
            EXPECT_TRUE(tile->objectName().endsWith(QStringLiteral("Layout"))) << label.toStdString();
            EXPECT_TRUE(tile->styleSheet().contains(tile->objectName())) << label.toStdString();
        }
    }
    // Any captured warning mentioning a style sheet, in any letter case, fails the test.
    EXPECT_EQ(TWarningCapture::Captured().filter(QStringLiteral("stylesheet"), Qt::CaseInsensitive), QStringList());
}

// "FaceChallenge": the challenge, then the challenge settings; their
// forward way ("eyeSpeed", result 11) opens the faces window on its
// challenge-settings page, which closes back to the menu; any other way out
// of the settings window opens nothing more.
TEST_F(UpdateFormTest, FaceChallengeGoesOnToTheFacesWindowsSettingsPage)
{
    // The real faces-window service is needed for the onward case; it is removed at the end.
    SetFacesWindowService(std::make_unique<TFacesWindowService>());
    // Every challenge passes, so each click reaches the challenge settings window.
    Log.Pass = true;
    for (const bool onward : {true, false}) {
        SCOPED_TRACE(onward ? "on to the statistics" : "back");
        TUpdateForm menu;
        menu.show();
        QString pageShown;
        bool facesVisible = false;
        bool menuHiddenMeanwhile = false;
        WhenShown<TFaceChallengeForm>([&, onward](TFaceChallengeForm* settings) {
            if (!onward) {
                // The back arrow leaves the settings window and nothing more opens.
                emit settings->TopBar()->NavLeft()->Clicked();
                return;
            }
            // Armed before the forward arrow is emitted, because that emission opens the faces
            // window modally and blocks.
            WhenShown<TBaseMainForm>([&](TBaseMainForm* faces) {
                facesVisible = faces->isVisible();
                menuHiddenMeanwhile = !menu.isVisible();
                pageShown = faces->ActiveTab() == faces->SplashSettingsTab() ? QStringLiteral("settings")
                                                                               : faces->ActiveTab()->objectName();
                test::SaveScreenshot(faces, QStringLiteral("menu_facechallenge_onward"));
                faces->NavLeftBtnClick(); // saves the settings and closes (opened for this one job)
            });
            emit settings->TopBar()->NavRigth()->Clicked();
        });
        menu.ClickEntry(QStringLiteral("FaceChallenge"));
        EXPECT_EQ(pageShown, onward ? QStringLiteral("settings") : QString());
        EXPECT_EQ(facesVisible, onward);
        EXPECT_EQ(menuHiddenMeanwhile, onward);
        EXPECT_TRUE(menu.isVisible());
        // The faces window exists only after the onward case; when it does, it must be hidden and
        // not marked to close after its work.
        if (BaseMainForm) {
            EXPECT_FALSE(BaseMainForm->isVisible());
            EXPECT_FALSE(BaseMainForm->NeedCloseAfterWork());
        }
    }
    EXPECT_EQ(Log.Calls.size(), 2u); // one challenge per click, none before the faces window
    // Frees the faces window left from the onward case before its service is removed.
    delete BaseMainForm.data();
    SetFacesWindowService(nullptr);
}
