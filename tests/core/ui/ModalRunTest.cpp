#include "ModalAnswer.h"
#include "UiTestFixture.h"
#include "WindowInput.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ModalRun.h"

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
