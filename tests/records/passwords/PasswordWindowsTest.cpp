/*
 * Drives the pattern window (TPassPatternForm) and the password dialog (TPasscodeForm) through
 * clicks, signals and key events. It checks what each control shows, what each action returns, and
 * what the dialog hands back or stores. The fixture replaces the dialog's two static hooks, one
 * that asks whether to save and one that runs the pattern window. This lets tests answer questions
 * without a real message box and script the pattern window, and TearDown puts the originals back.
 * Open builds a dialog the way its caller would, and Run queues an action so it fires inside the
 * modal loop that exec starts.
 */
#include "PasswordsFixture.h"
#include "Screenshot.h"
#include "core/ui/ChoiceButton.h"
#include "core/ui/HelpForm.h"
#include "core/ui/HintBubble.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RoundButton.h"
#include "core/ui/ScaledArea.h"
#include "core/ui/TopBar.h"
#include "records/passwords/PassPatternForm.h"
#include "records/passwords/PasscodeForm.h"
#include "records/passwords/PasscodeRows.h"
#include "records/passwords/PasswordGenerator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

using namespace qm;
using qm::test::CountIn;

namespace {

class PasswordWindowsTest : public test::PasswordsFixture {
protected:
    void SetUp() override
    {
        PasswordsFixture::SetUp();
        // The static hooks outlive each test, so their originals are saved here and restored in
        // TearDown before the base fixture shuts down.
        FRunPattern = TPasscodeForm::RunPatternForm;
        FAsk = TPasscodeForm::AskSaveChanges;
        // Every question the dialog asks is recorded. The answer is whatever the test put in
        // Answer, which is mrYes unless a test changes it.
        TPasscodeForm::AskSaveChanges = [this](QWidget*, const QString& text) {
            Questions << text;
            return Answer;
        };
    }
    void TearDown() override
    {
        TPasscodeForm::RunPatternForm = FRunPattern;
        TPasscodeForm::AskSaveChanges = FAsk;
        PasswordsFixture::TearDown();
    }
    // A dialog as the destination editor opens it.
    std::unique_ptr<TPasscodeForm> Open(const QString& options, int lastPattern = 0)
    {
        auto form = std::make_unique<TPasscodeForm>();
        // The last pattern and the options must be set before Prepare, which reads them to fill
        // the switches, the length and the period.
        form->SetLastPassPatternButtonNumber(lastPattern);
        form->NameLabel()->setText(QStringLiteral("Northwind Mail"));
        form->PassEdit()->setText(QStringLiteral("old-secret"));
        form->PassLabel()->setText(QStringLiteral("06.01.25"));
        form->SetPwdOptions(options);
        form->SetExpiredData(QString());
        form->Prepare();
        return form;
    }
    // Runs the modal dialog with an action once its loop is running.
    int Run(TPasscodeForm& form, std::function<void()> action)
    {
        // A zero-time timer only fires once the event loop in exec is running. The action
        // therefore acts on the live modal dialog, and exec returns the result the action leads
        // to.
        QTimer::singleShot(0, &form, action);
        return form.exec();
    }

    int Answer = mrYes;
    QStringList Questions;

private:
    std::function<int(TPassPatternForm*)> FRunPattern;
    std::function<int(QWidget*, const QString&)> FAsk;
};

// Whether a control shows on its window's page whenever the window shows:
// neither it nor a parent up to the page (which lives in the scaled area's
// scene, not among the window's children) was hidden.
bool Shown(TBaseForm& form, QWidget* w)
{
    // Walks up from the control towards the page. Only a widget hidden explicitly counts as
    // hidden, not one merely never shown, so the check works on windows that were never put on
    // screen.
    for (; w && w != form.ScaledArea()->Page(); w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    // Reaching the page leaves w non-null. Running off the top of the parent chain first means the
    // control is not on the page at all.
    return w != nullptr;
}


} // namespace

// ---- pattern window ---------------------------------------------------------

TEST_F(PasswordWindowsTest, PatternWindowRowsShowTheirLabelsAsWritten)
{
    TPassPatternForm form;
    const char* const bold[] = {"A= 16 characters: ", "B = 12 characters: ", "C = 8 characters: ", "D= 7 characters: ",
                                "E = 8 characters no symbols): "};
    const char* const description[] = {"4 Uppercase letters + 4 Lowercase Letters + 4 Numbers + 4 symbols",
                                       "3 Uppercase letters + 3 Lowercase Letters + 3 Numbers + 3 symbols",
                                       "2 Uppercase letters + 2 Lowercase Letters + 2 Numbers + 2 symbols",
                                       " 2 Uppercase letters + 2 Lowercase Letters + 2 Numbers + 1 symbol",
                                       "3 Uppercase letters + 3 Lowercase Letters + 2 Numbers"};
    for (int n = 1; n <= 5; ++n) {
        ASSERT_NE(form.FindControl<TChoiceButton*>(QStringLiteral("Pattern%1Btn").arg(n)), nullptr);
        // Labels are compared exactly, spacing and punctuation included, so any change to a
        // label's text must be made here too.
        EXPECT_EQ(form.BoldLabel(n)->text(), QLatin1String(bold[n - 1]));
        ASSERT_NE(form.DescriptionLabel(n), nullptr);
        EXPECT_EQ(form.DescriptionLabel(n)->text(), QLatin1String(description[n - 1]));
    }
    EXPECT_EQ(form.Pattern(), 0);
    for (int n = 1; n <= 5; ++n)
        EXPECT_FALSE(form.PatternButton(n)->IsActive());
}

TEST_F(PasswordWindowsTest, PatternWindowMarksTheChosenRowOnly)
{
    TPassPatternForm form;
    // The values 0, 6 and -1 lie outside the five rows: Pattern() still returns them, but no row
    // is marked.
    const int values[] = {3, 1, 5, 0, 6, -1, 2};
    for (int v : values) {
        form.SetPattern(v);
        EXPECT_EQ(form.Pattern(), v);
        for (int n = 1; n <= 5; ++n) {
            EXPECT_EQ(form.PatternButton(n)->IsActive(), n == v) << v << " " << n;
            // The active image follows the active state, so it shows on the chosen row only.
            EXPECT_EQ(Shown(form, form.PatternButton(n)->ActiveImage()), n == v);
        }
    }
    form.PatternButton(4)->click();
    EXPECT_EQ(form.Pattern(), 4);
}

TEST_F(PasswordWindowsTest, PatternWindowResults)
{
    const struct {
        const char* what;
        std::function<void(TPassPatternForm&)> act;
        int result;
    } cases[] = {
        {"confirm button", [](TPassPatternForm& f) { f.ActionRectangle()->click(); }, mrOk},
        {"top-bar picture", [](TPassPatternForm& f) { emit f.TopBar()->TitleImage()->Clicked(); }, mrOk},
        {"cancel button", [](TPassPatternForm& f) { f.UndoBtn()->click(); }, mrCancel},
        {"back arrow", [](TPassPatternForm& f) { emit f.TopBar()->NavLeft()->Clicked(); }, mrCancel},
        {"Escape",
         [](TPassPatternForm& f) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&f, &esc);
         },
         mrCancel},
        {"closed", [](TPassPatternForm& f) { f.close(); }, mrCancel},
    };
    for (const auto& c : cases) {
        TPassPatternForm form;
        // Each action runs after choosing row 2 inside the modal loop. The chosen pattern survives
        // every way out, cancel included.
        QTimer::singleShot(0, &form, [&] {
            form.PatternButton(2)->click();
            c.act(form);
        });
        EXPECT_EQ(form.exec(), c.result) << c.what;
        EXPECT_EQ(form.Pattern(), 2) << c.what;
    }
}

TEST_F(PasswordWindowsTest, PatternWindowScreenshotWithAPatternChosen)
{
    TPassPatternForm form;
    form.SetPattern(3);
    form.show();
    const QString path = test::SaveScreenshot(&form, QStringLiteral("PassPatternForm-PatternC"));
    EXPECT_FALSE(path.isEmpty());
}

// ---- password dialog --------------------------------------------------------

TEST_F(PasswordWindowsTest, CreationDefaults)
{
    TPasscodeForm form;
    // Constructing the dialog points the shared PasscodeForm pointer at it.
    EXPECT_EQ(PasscodeForm.data(), &form);
    // The suggested date comes from the fixture clock, 15 July 2025, shown month first.
    EXPECT_EQ(form.SuggestedLabel()->text(), QStringLiteral("07.15.25"));
    for (const char* name : {"NumbersSwitch", "SymbolsSwitch", "MixedCaseSwitch", "UpperCaseSwitch", "LowerCaseSwitch"})
        EXPECT_TRUE(form.Switch(QLatin1String(name))->IsOn()) << name;
    EXPECT_EQ(form.LengthBox()->text(), QStringLiteral("16"));
    // Both drop-down lists start hidden. The period list holds seven choices, from Never to
    // Annually.
    EXPECT_FALSE(Shown(form, form.PassCB()));
    EXPECT_FALSE(Shown(form, form.LengthList()));
    EXPECT_EQ(form.PassCB()->count(), 7);
    EXPECT_EQ(form.PassCB()->item(0)->text(), QStringLiteral("Never"));
    EXPECT_EQ(form.PassCB()->item(6)->text(), QStringLiteral("Annually"));
    EXPECT_FALSE(Shown(form, form.PrevPassEdit()));
    EXPECT_FALSE(Shown(form, form.PassEdit()));
    EXPECT_TRUE(Shown(form, form.SuggestedEdit()));
    // The numbers group of rows shows first; the letters group stays hidden until the letters
    // arrow swaps them.
    EXPECT_TRUE(Shown(form, form.Row(QStringLiteral("NumbersRow"))));
    EXPECT_FALSE(Shown(form, form.Row(QStringLiteral("MixedCaseRow"))));
    EXPECT_EQ(form.Row(QStringLiteral("RefreshRow"))->CaptionLabel()->text(), QStringLiteral("Refresh Rule"));
    EXPECT_EQ(form.State().LastPassPatternButtonNumber(), 0);
}

TEST_F(PasswordWindowsTest, PrepareShowsTheStoredSwitchesAndPeriod)
{
    // USE_USERCASE=0 turns off the mixed-case switch, and DAY_LIMIT=30 selects period row 4,
    // Monthly. The shown date is DATE_CREATED plus 30 days. 45850 is three days before the clock's
    // 45853 (15 July 2025), so the result is 11 August 2025, shown as 08.11.25.
    auto form = Open(QStringLiteral("USE_NUMB=0;USE_SYMB=1;USE_USERCASE=0;DAY_LIMIT=30;CHAR_CNT=12;DATE_CREATED=45850;"));
    EXPECT_FALSE(form->Switch(QStringLiteral("NumbersSwitch"))->IsOn());
    EXPECT_TRUE(form->Switch(QStringLiteral("SymbolsSwitch"))->IsOn());
    EXPECT_FALSE(form->Switch(QStringLiteral("MixedCaseSwitch"))->IsOn());
    EXPECT_FALSE(Shown(*form, form->Switch(QStringLiteral("NumbersSwitch"))->TickImage()));
    EXPECT_TRUE(Shown(*form, form->Switch(QStringLiteral("SymbolsSwitch"))->TickImage()));
    EXPECT_EQ(form->LengthBox()->text(), QStringLiteral("12"));
    EXPECT_EQ(form->RefreshEdit()->text(), QStringLiteral("Monthly 08.11.25"));
    EXPECT_EQ(form->PassCB()->currentRow(), 4);
}

TEST_F(PasswordWindowsTest, RowsAndSwitchesActOnTheirOwnValue)
{
    auto form = Open(QString());
    const struct {
        const char* control;
        const char* switchName;
        bool pattern6;
    } cases[] = {
        {"NumbersRow", "NumbersSwitch", true},   {"NumbersSwitch", "NumbersSwitch", true},
        {"SymbolsRow", "SymbolsSwitch", true},   {"SymbolsSwitch", "SymbolsSwitch", true},
        {"MixedCaseRow", "MixedCaseSwitch", false}, {"MixedCaseSwitch", "MixedCaseSwitch", false},
        {"UpperCaseRow", nullptr, false},        {"UpperCaseSwitch", "UpperCaseSwitch", false},
        {"LowerCaseRow", "LowerCaseSwitch", false}, {"LowerCaseSwitch", "LowerCaseSwitch", false},
    };
    for (const auto& c : cases) {
        // The pattern-6 flag is cleared before each click, so the check sees only what this
        // control set.
        form->State().SetIsPattern6(false);
        std::map<QString, bool> before;
        for (const char* n : {"NumbersSwitch", "SymbolsSwitch", "MixedCaseSwitch", "UpperCaseSwitch", "LowerCaseSwitch"})
            before[QLatin1String(n)] = form->Switch(QLatin1String(n))->IsOn();
        auto* button = form->FindControl<QAbstractButton*>(QLatin1String(c.control));
        ASSERT_NE(button, nullptr) << c.control;
        button->click();
        for (const auto& [name, on] : before)
            EXPECT_EQ(form->Switch(name)->IsOn(), c.switchName && name == QLatin1String(c.switchName) ? !on : on)
                << c.control << " / " << name.toStdString();
        EXPECT_EQ(form->State().IsPattern6(), c.pattern6) << c.control;
    }
}

TEST_F(PasswordWindowsTest, LettersArrowSwapsTheRowGroups)
{
    auto form = Open(QString());
    const QStringList numbers{QStringLiteral("NumbersRow"), QStringLiteral("SymbolsRow"), QStringLiteral("LengthRow")};
    const QStringList letters{QStringLiteral("MixedCaseRow"), QStringLiteral("UpperCaseRow"),
                              QStringLiteral("LowerCaseRow")};
    for (int round = 0; round < 2; ++round) {
        // Each click swaps the groups, the first click showing the letters rows. Every click
        // leaves the dialog on rules.
        emit form->FindControl<TClickArea*>(QStringLiteral("LettersArrow"))->Clicked();
        const bool lettersShown = round == 0;
        for (const QString& n : numbers)
            EXPECT_EQ(Shown(*form, form->Row(n)), !lettersShown) << n.toStdString();
        for (const QString& n : letters)
            EXPECT_EQ(Shown(*form, form->Row(n)), lettersShown) << n.toStdString();
        EXPECT_TRUE(form->State().IsPattern6());
    }
}

TEST_F(PasswordWindowsTest, LengthListChoosesAndHidesWhenThePointerLeaves)
{
    auto form = Open(QString());
    // The form is shown because the lists are checked with isVisible, which is false for anything
    // in a window that is not visible.
    form->show();
    form->Row(QStringLiteral("LengthRow"))->click();
    ASSERT_TRUE(form->LengthList()->isVisible());
    EXPECT_TRUE(form->State().IsPattern6());
    EXPECT_EQ(form->LengthList()->currentItem()->text(), QStringLiteral("16"));
    // Row 2 of the length list holds 12. Choosing it hides the list and sets both the state's
    // count and the length box.
    QListWidgetItem* twelve = form->LengthList()->item(2);
    emit form->LengthList()->itemClicked(twelve);
    EXPECT_FALSE(form->LengthList()->isVisible());
    EXPECT_EQ(form->State().Count(), 12);
    EXPECT_EQ(form->LengthBox()->text(), QStringLiteral("12"));

    form->Row(QStringLiteral("LengthRow"))->click();
    ASSERT_TRUE(form->LengthList()->isVisible());
    // A Leave event closes the list without changing the count chosen before.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(form->LengthList(), &leave);
    EXPECT_FALSE(form->LengthList()->isVisible());
    EXPECT_EQ(form->State().Count(), 12);
}

TEST_F(PasswordWindowsTest, PeriodListShowsThePeriodAndItsDate)
{
    auto form = Open(QString());
    form->show();
    EXPECT_EQ(form->RefreshEdit()->text(), QString());
    form->Row(QStringLiteral("RefreshRow"))->click();
    ASSERT_TRUE(form->PassCB()->isVisible());
    // Row 4 is Monthly. With no stored creation date, the period starts from the clock's 15 July
    // 2025, giving 14 August 2025 and a limit of 30 days.
    emit form->PassCB()->itemClicked(form->PassCB()->item(4));
    EXPECT_FALSE(form->PassCB()->isVisible());
    EXPECT_EQ(form->RefreshEdit()->text(), QStringLiteral("Monthly 08.14.25"));
    EXPECT_EQ(form->State().Limit(), 30);
}

TEST_F(PasswordWindowsTest, GenerateUsesTheLastPatternOrTheRules)
{
    // Opened with last pattern 3, so generating uses pattern C until a rules control is touched.
    auto form = Open(QString(), 3);
    auto* generate = form->FindControl<QAbstractButton*>(QStringLiteral("UpdPassRectangle"));
    ASSERT_NE(generate, nullptr);
    generate->click();
    EXPECT_EQ(form->SuggestedEdit()->text().size(), 8); // pattern C
    EXPECT_EQ(form->PatternValue()->text(), QStringLiteral("C"));
    // Turning digits off switches to rules. The next password then has the rules' length of 16 and
    // no digits, and the last button becomes 6.
    form->Row(QStringLiteral("NumbersRow"))->click(); // digits off: rules from now on
    EXPECT_EQ(form->PatternValue()->text(), QStringLiteral("Rules"));
    generate->click();
    EXPECT_EQ(form->SuggestedEdit()->text().size(), 16);
    EXPECT_EQ(CountIn(form->SuggestedEdit()->text(), kDigitPool), 0);
    EXPECT_EQ(form->State().LastPassPatternButtonNumber(), 6);
}

TEST_F(PasswordWindowsTest, ARefusedLengthShowsItsReasonAndNoPassword)
{
    // A length of two billion is refused: no password is made, and the hint bubble shows the same
    // text RulesRefusal returns for that count and those flags.
    auto form = Open(QStringLiteral("CHAR_CNT=2000000000;"));
    form->show();
    form->FindControl<QAbstractButton*>(QStringLiteral("UpdPassRectangle"))->click();
    EXPECT_TRUE(form->SuggestedEdit()->text().isEmpty());
    EXPECT_TRUE(form->IsBaseHintVisible());
    auto* bubble = form->findChild<THintBubble*>();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->Text(), RulesRefusal(2000000000, true, true, true));
}

TEST_F(PasswordWindowsTest, PatternRowRunsThePatternWindowPresetWithTheLastPattern)
{
    auto form = Open(QString(), 4);
    form->show();
    int preset = -1;
    // This hook stands in for running the pattern window: it records the preset, changes the
    // choice and cancels. The cancel must leave the dialog open with nothing generated.
    TPasscodeForm::RunPatternForm = [&](TPassPatternForm* pattern) {
        preset = pattern->Pattern();
        pattern->SetPattern(1);
        return int(mrCancel);
    };
    form->Row(QStringLiteral("PatternRow"))->click();
    EXPECT_EQ(preset, 4);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->SuggestedEdit()->text().isEmpty()); // cancelled: nothing made

    // Clicking row 1 and confirming sets the window's result to mrOk. The dialog then generates
    // with pattern A: 16 characters, 4 of them symbols.
    TPasscodeForm::RunPatternForm = [&](TPassPatternForm* pattern) {
        pattern->PatternButton(1)->click();
        pattern->ActionRectangle()->click();
        return pattern->result();
    };
    form->Row(QStringLiteral("PatternRow"))->click();
    EXPECT_EQ(form->SuggestedEdit()->text().size(), 16); // pattern A
    EXPECT_EQ(CountIn(form->SuggestedEdit()->text(), kSymbolPool), 4);
    EXPECT_EQ(form->State().LastPassPatternButtonNumber(), 1);
}

TEST_F(PasswordWindowsTest, SaveWithoutChangeGivesTwoAndWritesNoRecipe)
{
    auto form = Open(QStringLiteral("DAY_LIMIT=7;CHAR_CNT=12;"));
    // With nothing changed, Save asks nothing, returns mrCancel, stores no recipe and gives back
    // the options text exactly as passed in.
    const int result = Run(*form, [&] { form->FindControl<QAbstractButton*>(QStringLiteral("SaveBtn"))->click(); });
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(StoredRecipe(), QString());
    EXPECT_EQ(form->PwdOptions(), QStringLiteral("DAY_LIMIT=7;CHAR_CNT=12;")); // handed back unchanged
}

TEST_F(PasswordWindowsTest, SaveAsksAndOnYesHandsBackOptionsExpiryAndPassword)
{
    auto form = Open(QString(), 3);
    // Generating with pattern C, picking Monthly and saving asks once; on the default Yes the
    // dialog returns mrOk.
    const int result = Run(*form, [&] {
        form->FindControl<QAbstractButton*>(QStringLiteral("UpdPassRectangle"))->click();
        form->Row(QStringLiteral("RefreshRow"))->click();
        emit form->PassCB()->itemClicked(form->PassCB()->item(4));
        form->FindControl<QAbstractButton*>(QStringLiteral("SaveBtn"))->click();
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Save Changes in Passcode?")});
    // The length written stays 16, taken from the dialog's length setting, even though pattern C
    // made an 8-character password.
    EXPECT_TRUE(form->PwdOptions().contains(QStringLiteral(";DAY_LIMIT=30;CHAR_CNT=16;")));
    // 45853 is the clock's day, so 30 days on is 45883, and 09:30 is 9.5/24 = 0.3958333333 of a
    // day.
    EXPECT_EQ(form->ExpiredData(), QStringLiteral("45883.3958333333"));
    EXPECT_EQ(form->SuggestedEdit()->text().size(), 8);
    // Saving stores the last pattern's recipe, here "3".
    EXPECT_EQ(StoredRecipe(), QStringLiteral("3"));
}

TEST_F(PasswordWindowsTest, SaveAnsweredNoGivesTwoAndStoresNothing)
{
    Answer = mrNo;
    auto form = Open(QString());
    const int result = Run(*form, [&] {
        form->SuggestedEdit()->setText(QStringLiteral("typed-by-hand"));
        // QLineEdit::setText does not emit textEdited, so the signal is sent by hand to make the
        // dialog see a typed change.
        emit form->SuggestedEdit()->textEdited(form->SuggestedEdit()->text());
        form->FindControl<QAbstractButton*>(QStringLiteral("SaveBtn"))->click();
    });
    // Answering No gives mrCancel, hands back no options and stores no recipe.
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_EQ(form->PwdOptions(), QString());
    EXPECT_EQ(StoredRecipe(), QString());
}

TEST_F(PasswordWindowsTest, CancelBackArrowBackKeyAndEscapeGiveTwo)
{
    const struct {
        const char* what;
        std::function<void(TPasscodeForm&)> act;
    } cases[] = {
        {"cancel button", [](TPasscodeForm& f) { f.FindControl<QAbstractButton*>(QStringLiteral("AllCancelBtn"))->click(); }},
        {"back arrow", [](TPasscodeForm& f) { emit f.TopBar()->NavLeft()->Clicked(); }},
        {"back key",
         [](TPasscodeForm& f) {
             QKeyEvent back(QEvent::KeyRelease, Qt::Key_Back, Qt::NoModifier);
             QCoreApplication::sendEvent(&f, &back);
         }},
        {"Escape",
         [](TPasscodeForm& f) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&f, &esc);
         }},
        {"closed", [](TPasscodeForm& f) { f.close(); }},
    };
    for (const auto& c : cases) {
        auto form = Open(QString());
        // A change made before leaving does not bring up the save question on any of these ways
        // out.
        form->State().ToggleDigits(); // a change is not saved by leaving
        EXPECT_EQ(Run(*form, [&] { c.act(*form); }), mrCancel) << c.what;
        EXPECT_TRUE(Questions.isEmpty()) << c.what;
        EXPECT_EQ(form->PwdOptions(), QString()) << c.what;
    }
}

TEST_F(PasswordWindowsTest, HelpOpensThePasswordGeneratorTopicAndTheDialogStaysOpen)
{
    // QtWebEngine reads these flags when the help page starts. They are set only if the
    // environment does not already give some.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    auto form = Open(QString());
    THTMLMode shown = htmNone;
    bool backInTheDialog = false;
    const int result = Run(*form, [&] {
        // Queued before the click: the click opens the help window in its own modal loop, and this
        // timer fires inside that loop, reads the topic and closes the window.
        QTimer::singleShot(0, [&] {
            auto* help = qobject_cast<THelpForm*>(QApplication::activeModalWidget());
            ASSERT_NE(help, nullptr);
            shown = help->HTMLMode();
            help->done(mrCancel);
        });
        emit form->FindControl<TClickArea*>(QStringLiteral("PasscodeHelpImage"))->Clicked();
        // Queued after the click returns, this runs in the dialog's loop again, which shows the
        // dialog stayed open, and then leaves by the back arrow.
        QTimer::singleShot(0, form.get(), [&] {
            backInTheDialog = true;
            emit form->TopBar()->NavLeft()->Clicked();
        });
    });
    EXPECT_EQ(shown, htmPasscodeGenerator);
    EXPECT_TRUE(backInTheDialog);
    EXPECT_EQ(result, mrCancel);
}

TEST_F(PasswordWindowsTest, ScreenshotsOfTheDialog)
{
    QRandomGenerator rng(2025);
    // A fixed generator makes the screenshots repeatable; the fixture's generator is put back at
    // the end.
    SetPasswordRandom(&rng);
    {
        auto form = Open(QStringLiteral("USE_SYMB=1;DAY_LIMIT=90;CHAR_CNT=16;DATE_CREATED=45850;"), 1);
        form->show();
        form->UpdPassRectangleClick();
        EXPECT_FALSE(test::SaveScreenshot(form.get(), QStringLiteral("PasscodeForm-NumbersRows")).isEmpty());
    }
    {
        auto form = Open(QStringLiteral("USE_USERCASE=1;DAY_LIMIT=30;CHAR_CNT=12;DATE_CREATED=45850;"), 0);
        form->show();
        form->LettersArrowClick();
        form->Switch(QStringLiteral("UpperCaseSwitch"))->click();
        form->UpdPassRectangleClick();
        EXPECT_FALSE(test::SaveScreenshot(form.get(), QStringLiteral("PasscodeForm-LettersRows")).isEmpty());
    }
    {
        auto form = Open(QString(), 2);
        form->show();
        form->UpdPassRectangleClick();
        form->RefreshRowClick();
        EXPECT_FALSE(test::SaveScreenshot(form.get(), QStringLiteral("PasscodeForm-PeriodList")).isEmpty());
        form->RefreshRowClick(); // a second click closes it
        EXPECT_FALSE(form->PassCB()->isVisible());
        form->LengthRowClick();
        EXPECT_FALSE(test::SaveScreenshot(form.get(), QStringLiteral("PasscodeForm-LengthList")).isEmpty());
    }
    SetPasswordRandom(&Rng);
}

TEST_F(PasswordWindowsTest, TheModalDialogStaysOpenWhileThePatternWindowIsUp)
{
    auto form = Open(QString());
    // This hook runs the pattern window's real exec, with the choice of pattern C and the confirm
    // click queued inside it.
    TPasscodeForm::RunPatternForm = [&](TPassPatternForm* pattern) {
        QTimer::singleShot(0, pattern, [pattern] {
            pattern->PatternButton(3)->click();
            pattern->ActionRectangle()->click();
        });
        return pattern->exec();
    };
    bool saveClicked = false;
    const int result = Run(*form, [&] {
        form->Row(QStringLiteral("PatternRow"))->click();
        // back in the dialog's own loop before the next click
        QTimer::singleShot(0, form.get(), [&] {
            // Set only if the dialog's loop is still running after the pattern window closes.
            saveClicked = true;
            form->FindControl<QAbstractButton*>(QStringLiteral("SaveBtn"))->click();
        });
    });
    EXPECT_TRUE(saveClicked);
    // Confirming pattern C and then saving returns mrOk and stores recipe "3".
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(StoredRecipe(), QStringLiteral("3"));
}
