/*
 * Drives the settings windows as a user would, by clicking tiles and named buttons:
 * TFaceChallengeForm for the vault's challenge and TIqueModeForm for a destination's mode. Each
 * test then checks the window's result, the OPTIONS row and Model::CurrentSettings. The question
 * about turning a challenge off goes through TChallengeOffQuestion. TOffAnswers replaces its asker
 * with a fixed answer and records what was asked, while the last test leaves the real dialog in
 * place and answers it through test::WhenShown. Some steps also save screenshots.
 */
#include "TempHome.h"
#include "challenge/ChallengeModel.h"
#include "challenge/library/LibraryManager.h"
#include "challenge/settings/ChallengeOffQuestion.h"
#include "challenge/settings/FaceChallengeForm.h"
#include "challenge/settings/IqueModeForm.h"
#include "challenge/settings/ModeTileButton.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/ui/DialogForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "core/ui/TopBar.h"
#include "core/ui/ScaledArea.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include "ModalAnswer.h"
#include "Screenshot.h"
#include <gtest/gtest.h>

using namespace qm;

namespace {

// An ASSERT in this void helper only returns from the helper, so the calling test carries on after
// a missing button has been reported.
void Click(TBaseForm* form, const char* name)
{
    // the page lives in the scaled area's scene, not among the window's children
    auto* button = form->ScaledArea()->Page()->findChild<QAbstractButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

// Answers the question about turning the challenge off, and notes it.
struct TOffAnswers {
    // The asker is global. The destructor removes it, so a later window shows the real question
    // dialog, as TheQuestionStartsWithNoChosen expects.
    explicit TOffAnswers(bool yes)
    {
        TChallengeOffQuestion::SetAsker([this, yes](QWidget* over, const QString& text) {
            Asked << text;
            Over << over;
            return yes;
        });
    }
    ~TOffAnswers() { TChallengeOffQuestion::SetAsker({}); }
    QStringList Asked;
    QList<QWidget*> Over;
};
} // namespace

class SettingsWindowsTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        Home.WriteLibrary(4);
        ASSERT_TRUE(DM.DataModuleCreate());
        // The stored 3x3 and period index 3 are in force before each window is opened.
        Model::LibraryManager().LoadUserSplashScreenSettings();
    }
    void TearDown() override
    {
        Model::FreeLibraryManager();
        DM.BeforeExit();
    }
    int Stored(const char* column)
    {
        return DM.UserDB().QueryValue(QStringLiteral("SELECT %1 FROM OPTIONS").arg(QLatin1String(column))).toInt();
    }
    TMainDM DM;
};

TEST_F(SettingsWindowsTest, SettingsWindowSavesTheChosenTileAndPeriod)
{
    TFaceChallengeForm form;
    form.show();
    EXPECT_EQ(form.Model().BGRectColors[1], TileChosenColor);
    EXPECT_EQ(form.SplashTimerCB()->currentText(), QStringLiteral("2 m"));

    // Tile 3 is 4x6 and combo index 5 is "10 m", so saving gives 46 / 5 and three faces.
    form.Tile(3)->click();
    form.SplashTimerCB()->setCurrentIndex(5);
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("FaceChallengeForm")).isEmpty());
    Click(&form, "ActionRectangle");
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_EQ(Stored("PANELCOUNT"), 46);
    EXPECT_EQ(Stored("SPLASHTIMER"), 5);
    EXPECT_EQ(Model::CurrentSettings.UserImageCount, 3);
}

TEST_F(SettingsWindowsTest, UndoAndTopBarStoreNothing)
{
    {
        // Answering Yes lets the tap on None go through, and the undo still stores nothing. The
        // block ends the asker before the next form.
        TOffAnswers yes(true);
        TFaceChallengeForm form;
        form.show();
        form.Tile(0)->click();
        Click(&form, "UndoBtn");
        EXPECT_EQ(form.result(), mrOk);
    }
    EXPECT_EQ(Stored("PANELCOUNT"), 33);
    TFaceChallengeForm again; // shows what is stored
    EXPECT_EQ(again.Model().ChosenMode(), iqm3x3);
    again.Tile(2)->click();
    // This button stores the choice and closes with mrContinue instead of mrOk.
    Click(&again, "Rectangle4"); // store, then the statistics
    EXPECT_EQ(again.result(), mrContinue);
    EXPECT_EQ(Stored("PANELCOUNT"), 44);
}

TEST_F(SettingsWindowsTest, FailedSaveIsShownAndTheWindowStays)
{
    QString shown;
    SetErrorMessageSink([&](const QString& text) { shown = text; });
    TFaceChallengeForm form;
    form.show();
    // The row is deleted after the window has loaded, so only the save fails. The window stays
    // open, and the 3x3 in force is kept.
    DM.UserDB().Exec(QStringLiteral("DELETE FROM OPTIONS"));
    form.Tile(4)->click();
    Click(&form, "ActionRectangle");
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(shown.contains(QStringLiteral("not saved")));
    EXPECT_EQ(Model::CurrentSettings.CountMode, iqm3x3);
    SetErrorMessageSink({});
}

TEST_F(SettingsWindowsTest, PreviewSetsTheLayoutInMemoryOnly)
{
    TCurrentSettings seen;
    // The preview is recorded instead of shown. It sets CurrentSettings in memory but not the row.
    // The handler is cleared at the end so later forms do not call this lambda.
    TFaceChallengeForm::PreviewHandler = [&](QWidget*, const TCurrentSettings& s) { seen = s; };
    TFaceChallengeForm form;
    form.show();
    form.Tile(4)->click();
    Click(&form, "Rectangle2");
    EXPECT_EQ(seen.CountMode, iqm3x3x5);
    EXPECT_EQ(Model::CurrentSettings.CountMode, iqm3x3x5);
    EXPECT_EQ(Stored("PANELCOUNT"), 33);
    TFaceChallengeForm::PreviewHandler = nullptr;
}

TEST_F(SettingsWindowsTest, ModePickerChoosesAndCancels)
{
    TIqueModeForm form;
    form.SetMode(im44);
    form.show();
    EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("IqueModeForm")).isEmpty());
    // Tile 1 gives im33New, and UndoBtn cancels without changing the mode that was set.
    form.Tile(1)->click();
    EXPECT_EQ(form.GetMode(), im33New);
    Click(&form, "ActionRectangle");
    EXPECT_EQ(form.result(), mrOk);

    TIqueModeForm other;
    other.SetMode(im335);
    other.show();
    for (QRgb c : other.Picker().BGRectColors)
        EXPECT_EQ(c, TilePlainColor);
    EXPECT_FALSE(test::SaveScreenshot(&other, QStringLiteral("IqueModeForm_335")).isEmpty());
    Click(&other, "UndoBtn");
    EXPECT_EQ(other.result(), mrCancel);
    EXPECT_EQ(other.GetMode(), im335);
}


// A stray tap on None followed by the back arrow used to store None.
TEST_F(SettingsWindowsTest, TurningTheChallengeOffIsAskedOnceAndNoKeepsTheChoice)
{
    const struct {
        bool yes;
        int stored;
    } cases[] = {{false, 33}, {true, 0}};
    // No keeps 3x3 (33), Yes stores None (0). The question is asked over the settings window
    // itself.
    for (const auto& c : cases) {
        TOffAnswers answers(c.yes);
        TFaceChallengeForm form;
        form.show();
        form.Tile(0)->click();
        ASSERT_EQ(answers.Asked, QStringList{TChallengeOffQuestion::VaultText()}) << c.yes;
        EXPECT_EQ(answers.Over, QList<QWidget*>{&form});
        EXPECT_EQ(form.Model().ChosenMode(), c.yes ? iqmNone : iqm3x3);
        if (c.yes) { // confirmed once: another way back to None asks nothing
            form.Tile(2)->click();
            form.Tile(0)->click();
            EXPECT_EQ(answers.Asked.size(), 1);
        }
        // The back arrow's signal is emitted directly. It stores whatever is chosen, just as the
        // action button does.
        emit form.TopBar()->NavLeft()->Clicked(); // the back arrow stores
        EXPECT_EQ(form.result(), mrOk);
        EXPECT_EQ(Stored("PANELCOUNT"), c.stored) << c.yes;
        EXPECT_EQ(int(Model::CurrentSettings.CountMode), c.stored);
    }
    // with the challenge already off, None asks nothing
    TOffAnswers answers(false);
    // The last case left None in force, which is why this window, opened after the loop, asks
    // nothing.
    TFaceChallengeForm off;
    off.Tile(1)->click();
    off.Tile(0)->click();
    EXPECT_TRUE(answers.Asked.isEmpty());
    EXPECT_EQ(off.Model().ChosenMode(), iqmNone);
}

TEST_F(SettingsWindowsTest, TurningADestinationsChallengeOffIsAskedOnce)
{
    const struct {
        TIqueMode given;
        bool yes;
        bool asked;
        TIqueMode result;
    } cases[] = {
        {im44, false, true, im44},    {im44, true, true, imDef},     {im335, false, true, im335},
        {im33New, true, true, imDef}, {imDef, false, false, imDef},
    };
    for (const auto& c : cases) {
        TOffAnswers answers(c.yes);
        TIqueModeForm form;
        form.SetMode(c.given);
        form.show();
        form.Tile(0)->click();
        EXPECT_EQ(answers.Asked.size(), c.asked ? 1 : 0) << int(c.given) << c.yes;
        if (c.asked) {
            EXPECT_EQ(answers.Asked.first(), TChallengeOffQuestion::DestinationText());
        }
        EXPECT_EQ(form.GetMode(), c.result) << int(c.given) << c.yes;
        form.Tile(1)->click();
        form.Tile(0)->click(); // asked once at most
        // After No, None is still unconfirmed, so the second tap asks again (two questions). After
        // Yes, the first answer holds.
        EXPECT_EQ(answers.Asked.size(), c.asked && !c.yes ? 2 : (c.asked ? 1 : 0)) << int(c.given) << c.yes;
    }
}

// The question as the user sees it: No is chosen, so confirming keeps the challenge.
TEST_F(SettingsWindowsTest, TheQuestionStartsWithNoChosen)
{
    // Both windows are built before the loop, and no TOffAnswers is active, so the real
    // TDialogForm appears and is answered in the hook. Clicking its save button with No
    // preselected keeps the challenge.
    TFaceChallengeForm settings;
    TIqueModeForm destination;
    destination.SetMode(im44);
    const struct {
        TBaseForm* window;
        QAbstractButton* none;
        QString text;
        const char* picture;
        std::function<bool()> keptTheChoice;
    } cases[] = {
        {&settings, settings.Tile(0), TChallengeOffQuestion::VaultText(), "ChallengeOffQuestion",
         [&] { return settings.Model().ChosenMode() == iqm3x3; }},
        {&destination, destination.Tile(0), TChallengeOffQuestion::DestinationText(), "ChallengeOffQuestion_destination",
         [&] { return destination.GetMode() == im44; }},
    };
    for (const auto& c : cases) {
        c.window->show();
        QString text;
        test::WhenShown<TDialogForm>([&](TDialogForm* question) {
            text = question->TextLabel()->text();
            EXPECT_FALSE(question->FYesChecked);
            EXPECT_FALSE(test::SaveScreenshot(question, QLatin1String(c.picture)).isEmpty());
            question->SaveBtn()->click();
        });
        c.none->click();
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(c.keptTheChoice()) << c.picture;
        EXPECT_TRUE(c.window->isVisible()) << "the window comes back after the question";
    }
}
