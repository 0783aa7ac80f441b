#include "ModalAnswer.h"
#include "UiTestFixture.h"
#include "WindowInput.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ModalRun.h"
#include "core/ui/ModalStack.h"
#include "core/ProgramExit.h"
#include "core/ui/DialogForm.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

using namespace qm;

namespace {
class ModalRunTest : public qm::test::TUiTest {};
} // namespace

// A message box run modally waits for its answer: hidden (as the lock hides
// every window) and shown again, it still waits, and each way of answering
// gives its own result.
TEST_F(ModalRunTest, AMessageBoxIsEndedByItsAnswerNeverByItsHiding)
{
    struct TCase {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        int expected;
    };
    const std::vector<TCase> cases = {
        {"Yes", [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }, QMessageBox::Yes},
        {"No", [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, QMessageBox::No},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(box.windowHandle(), Qt::Key_Escape); }, QMessageBox::No},
        {"closed", [](QMessageBox& box) { box.close(); }, QMessageBox::No},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QMessageBox box(QMessageBox::Information, QStringLiteral("Quillmere"), QStringLiteral("Sure?"),
                        QMessageBox::Yes | QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        std::vector<std::string> steps;
        // each step in a turn of the event loop of its own: a run that the
        // hiding had ended would have returned before the answer
        QTimer::singleShot(0, &box, [&] {
            steps.push_back(QApplication::activeModalWidget() == &box ? "modal" : "not modal");
            box.hide();
            QTimer::singleShot(0, &box, [&] {
                steps.push_back(box.isVisible() ? "visible" : "hidden");
                box.show();
                QTimer::singleShot(0, &box, [&] {
                    steps.push_back(QApplication::activeModalWidget() == &box ? "modal again" : "not modal");
                    c.answer(box);
                });
            });
        });
        EXPECT_EQ(RunModal(box), c.expected);
        EXPECT_EQ(steps, (std::vector<std::string>{"modal", "hidden", "modal again"}));
        EXPECT_FALSE(box.isVisible());
    }
}

// The program's own Yes/No box: No, Escape and closing give 7, Yes 6, also
// after the box was out of sight for a while.
TEST_F(ModalRunTest, YesNoMessageSurvivesBeingHidden)
{
    test::WhenShown<QMessageBox>([](QMessageBox* box) {
        box->hide();
        QTimer::singleShot(0, box, [box] {
            box->show();
            QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Yes)->click(); });
        });
    });
    EXPECT_EQ(YesNoMessage(QStringLiteral("Are you sure you want to exit?")), mrYes);
}

// F12 locks from a message box as from every window of the program.
TEST_F(ModalRunTest, F12OnAMessageBoxLocks)
{
    int locks = 0;
    TBaseForm::DoShowSplashForm = [&locks](QObject*) { ++locks; };
    QMessageBox box(QMessageBox::Information, QStringLiteral("Quillmere"), QStringLiteral("Something happened"),
                    QMessageBox::Ok);
    QTimer::singleShot(0, &box, [&] {
        QCoreApplication::processEvents(); // the box's activation
        EXPECT_TRUE(test::KeyReaches(&box, Qt::Key_F12));
        box.button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(RunModal(box), QMessageBox::Ok);
    EXPECT_EQ(locks, 1);
}

// A question that comes while another waits (the endpoint's question about a
// Firefox extension over the exit question): the older box steps out of
// sight, so that the newer one stands in front and no box that can take no
// answer is seen; once the newer one is answered, the older comes back
// where it stood, in front, and takes its own answer. Either way round.
TEST_F(ModalRunTest, ANewerQuestionTakesAnOlderBoxOutOfSightUntilItIsAnswered)
{
    // the exit question first, the question window over it
    std::vector<std::string> steps;
    QPoint placed;
    test::WhenShown<QMessageBox>([&](QMessageBox* box) {
        box->move(box->pos() + QPoint(13, 7));
        placed = box->pos();
        QTimer::singleShot(0, box, [&, box] {
            test::WhenShown<TDialogForm>([&, box](TDialogForm* question) {
                steps.push_back(box->isVisible() ? "the box in sight" : "the box aside");
                EXPECT_EQ(TModalStack::SetAside(), QList<QWidget*>{box});
                EXPECT_TRUE(question->isVisible());
                question->SaveBtnClick(); // Yes
            });
            const int answer = ShowDialogYesNo({}, nullptr, QStringLiteral("Allow it?"), {});
            steps.push_back(answer == mrYes ? "question answered" : "question not answered");
            steps.push_back(box->isVisible() ? "the box back" : "the box still aside");
            EXPECT_EQ(box->pos(), placed);
            EXPECT_EQ(QApplication::activeModalWidget(), box);
            EXPECT_TRUE(TModalStack::SetAside().isEmpty());
            box->button(QMessageBox::No)->click();
        });
    });
    EXPECT_EQ(YesNoMessage(QStringLiteral("Are you sure you want to exit?")), mrNo);
    EXPECT_EQ(steps, (std::vector<std::string>{"the box aside", "question answered", "the box back"}));

    // the question window first, a message box over it
    steps.clear();
    test::WhenShown<TDialogForm>([&](TDialogForm* question) {
        QTimer::singleShot(0, question, [&, question] {
            test::WhenShown<QMessageBox>([&, question](QMessageBox* box) {
                steps.push_back(question->isVisible() ? "the question in sight" : "the question aside");
                box->button(QMessageBox::Yes)->click();
            });
            steps.push_back(YesNoMessage(QStringLiteral("Sure?")) == mrYes ? "box answered" : "box not answered");
            steps.push_back(question->isVisible() ? "the question back" : "the question still aside");
            question->UndoBtnClick(); // No
        });
    });
    EXPECT_EQ(ShowDialogYesNo({}, nullptr, QStringLiteral("Save Changes?"), {}), int(mrNo));
    EXPECT_EQ(steps, (std::vector<std::string>{"the question aside", "box answered", "the question back"}));
    EXPECT_TRUE(TModalStack::Runs().isEmpty());
}

// Windows that are no question boxes (an editor waiting under a question)
// stay where they are; and a box set aside does not come back once the
// program ends.
TEST_F(ModalRunTest, OnlyQuestionBoxesStepAsideAndNoneComesBackAtTheEnd)
{
    test::TPlainForm editor(QStringLiteral("RecordEditorForm"));
    QTimer::singleShot(0, &editor, [&] {
        test::WhenShown<TDialogForm>([&](TDialogForm* question) {
            EXPECT_TRUE(editor.isVisible());
            EXPECT_TRUE(TModalStack::SetAside().isEmpty());
            question->SaveBtnClick();
        });
        EXPECT_EQ(ShowDialogYesNo({}, nullptr, QStringLiteral("Save Changes?"), {}), int(mrYes));
        editor.done(mrOk);
    });
    EXPECT_EQ(editor.exec(), int(mrOk));

    bool backAtTheEnd = true;
    test::WhenShown<QMessageBox>([&](QMessageBox* box) {
        QTimer::singleShot(0, box, [&, box] {
            test::WhenShown<TDialogForm>([](TDialogForm* question) {
                ProgramExit();
                question->SaveBtnClick();
            });
            ShowDialogYesNo({}, nullptr, QStringLiteral("Allow it?"), {});
            backAtTheEnd = box->isVisible();
            box->done(QMessageBox::No);
        });
    });
    YesNoMessage(QStringLiteral("Are you sure you want to exit?"));
    EXPECT_FALSE(backAtTheEnd);
    ForgetProgramExit();
}
