#include "ModalAnswer.h"
#include "UiTestFixture.h"
#include "WindowInput.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/WindowsAside.h"
#include "core/ui/WinSplashForm.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <string>
#include <vector>

using namespace qm;
using qm::test::ClickReaches;
using qm::test::TPlainForm;

namespace {
class WindowsAsideTest : public qm::test::TUiTest {
protected:
    static bool Backdrop(const QWidget* w) { return TBaseForm::IsBackdrop(w); }
};
} // namespace

// Windows opened over windows that still wait in their modal runs (the main
// window, the start screen over it, the faces window over that, a message
// box in front): a window shown beside them gets no input until they are
// taken aside. Brought back, they stand as before, the box in front and
// blocking the others, and each run goes on to its own answer.
TEST_F(WindowsAsideTest, ALockWindowTakesInputOnceTheModalRunsAreAsideAndTheyGoOnAfterwards)
{
    TPlainForm main(QStringLiteral("RecordsForm")), start(QStringLiteral("FirstVideoForm")),
        faces(QStringLiteral("BaseMainForm")), beside(QStringLiteral("Beside"));
    TWindowsAside aside;
    std::vector<std::string> steps;
    bool lockTookInput = false, lockBlockedBefore = false;

    test::WhenShown<QMessageBox>([&](QMessageBox* box) {
        TPlainForm lock(QStringLiteral("IOSSplashForm"));
        lock.show();
        lockBlockedBefore = !ClickReaches(&lock);
        lock.hide();

        aside.Take(box, Backdrop);
        for (QWidget* w : std::initializer_list<QWidget*>{&main, &start, &faces, &beside, box})
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_EQ(aside.Windows(), (QList<QWidget*>{&beside, &main, &start, &faces, box}));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        lock.show();
        lockTookInput = ClickReaches(&lock);
        lock.hide();

        aside.Return();
        EXPECT_TRUE(aside.IsEmpty());
        for (QWidget* w : std::initializer_list<QWidget*>{&main, &start, &faces, &beside, box})
            EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_EQ(QApplication::activeModalWidget(), box);
        EXPECT_FALSE(ClickReaches(&faces)) << "the box blocks the faces window as before";
        QTimer::singleShot(0, box, [box] { box->button(QMessageBox::No)->click(); });
    });
    QTimer::singleShot(0, &main, [&] {
        QTimer::singleShot(0, &start, [&] {
            QTimer::singleShot(0, &faces, [&] {
                beside.setWindowModality(Qt::NonModal);
                beside.show();
                steps.push_back("box " + std::to_string(YesNoMessage(QStringLiteral("Delete the face?"))));
                steps.push_back(QApplication::activeModalWidget() == &faces ? "faces in front" : "faces not in front");
                steps.push_back(ClickReaches(&faces) ? "faces takes input" : "faces blocked");
                faces.done(11);
            });
            steps.push_back("faces " + std::to_string(faces.exec()));
            start.done(102);
        });
        steps.push_back("start " + std::to_string(start.exec()));
        main.done(1);
    });
    steps.push_back("main " + std::to_string(main.exec()));

    EXPECT_TRUE(lockBlockedBefore) << "a modal run blocks a window shown beside it";
    EXPECT_TRUE(lockTookInput);
    EXPECT_EQ(steps, (std::vector<std::string>{"box 7", "faces in front", "faces takes input", "faces 11", "start 102",
                                               "main 1"}));
}

// An open pop-up menu is closed, a window about to hide itself stays
// hidden, a window closed meanwhile is left alone, the backdrop stays, and
// the window the user was at comes back in front.
TEST_F(WindowsAsideTest, WhatComesBackAndWhatDoesNot)
{
    TPlainForm main(QStringLiteral("RecordsForm")), leaving(QStringLiteral("Leaving")), front(QStringLiteral("Front"));
    auto* closed = new TPlainForm(QStringLiteral("Closed"));
    TFormWinSplash backdrop;
    backdrop.show();
    main.show();
    leaving.show();
    leaving.HideOnTimer();
    closed->show();
    front.show();
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    menu.popup(front.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(menu.isVisible());

    TWindowsAside aside;
    aside.Take(&front, Backdrop);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(backdrop.isVisible());
    EXPECT_FALSE(leaving.isVisible());
    EXPECT_EQ(aside.Front(), &front);
    EXPECT_EQ(aside.Windows(), (QList<QWidget*>{&main, &front, closed}));
    delete closed;
    Clock.Advance(1000); // the pending hide was called off

    aside.Return();
    QCoreApplication::processEvents(); // the activation
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(front.isVisible());
    EXPECT_FALSE(leaving.isVisible());
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(front.isActiveWindow());

    // after a refused unlock nothing comes back
    aside.Take(&front, Backdrop);
    aside.Forget();
    EXPECT_TRUE(aside.IsEmpty());
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(front.isVisible());
}
