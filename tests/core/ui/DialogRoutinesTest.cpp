/*
 * Exercises the dialog routines. ShowDialogYesNo runs a question window modally, taking it from a
 * factory or, when none is given, using the standard TDialogForm. It hides the calling window
 * meanwhile and passes the result to the yes, no or extra callback. Because exec() blocks the
 * test, the helpers WhenModal and EndsWith act from zero-delay timers that fire inside the modal
 * loop. Further tests cover the restore and non-standard dialogs, how YesNoMessage maps
 * message-box buttons, FreeForm, and that every message box shown is the program's own.
 */
#include "Screenshot.h"
#include "UiTestFixture.h"
#include "core/ErrorReporter.h"
#include "core/ui/ChoiceButton.h"
#include "core/ui/DialogForm.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/RestoreDialogForm.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/RoundButton.h"
#include "core/ui/TopBar.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace qm;

namespace {

class DialogRoutinesTest : public qm::test::TUiTest {};

// Runs an action on the modal window once its loop is running.
void WhenModal(std::function<void(QWidget*)> action)
{
    // A zero-delay single shot fires only once an event loop runs, here the loop the dialog's
    // exec() starts, so WhenModal must be called before the call that shows the window.
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        // An ASSERT inside the lambda returns from the lambda only: a missing modal window fails
        // the test and skips the action.
        ASSERT_NE(modal, nullptr);
        action(modal);
    });
}

// A question window that ends with a fixed result as soon as it shows.
TDialogFactory EndsWith(int result)
{
    return [result]() -> QDialog* {
        auto* d = new QDialog;
        // The timer uses d as its context, so the call is dropped if d is destroyed before the
        // loop runs it.
        QTimer::singleShot(0, d, [d, result] { d->done(result); });
        return d;
    };
}

} // namespace

// mrYes runs the yes callback. mrContinue runs proc1 when one is given and the no callback
// otherwise. Every other result listed, mrNone, mrCancel and mrOk included, runs the no callback,
// and the return value is always the dialog's result unchanged.
TEST_F(DialogRoutinesTest, DispatchTable)
{
    const struct {
        int result;
        bool hasProc1;
        const char* ran;
    } cases[] = {
        {mrYes, false, "yes"},  {mrYes, true, "yes"},    {mrNo, false, "no"},     {mrContinue, true, "one"},
        {mrContinue, false, "no"}, {mrNone, true, "no"}, {mrCancel, false, "no"}, {mrOk, false, "no"},
    };
    for (const auto& c : cases) {
        QString ran;
        // An empty TProc stands for no proc1; with it, {mrContinue, false} falls back to the no
        // callback.
        const TProc proc1 = c.hasProc1 ? TProc([&] { ran = QStringLiteral("one"); }) : TProc();
        const int r = ShowDialogYesNo(EndsWith(c.result), nullptr, {}, [&] { ran = QStringLiteral("yes"); },
                                      [&] { ran = QStringLiteral("no"); }, proc1);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(ran, QString::fromLatin1(c.ran)) << "result " << c.result << " proc1 " << c.hasProc1;
    }
}

TEST_F(DialogRoutinesTest, CallerIsHiddenDuringTheQuestionAndComesBackOnlyIfItWasVisible)
{
    qm::test::TPlainForm caller;
    caller.show();
    bool hiddenMeanwhile = false;
    ShowDialogYesNo(
        [&]() -> QDialog* {
            auto* d = new QDialog;
            // The check runs inside the question's loop, so it sees the caller as it is while the
            // question is open.
            QTimer::singleShot(0, d, [&, d] {
                hiddenMeanwhile = !caller.isVisible();
                d->done(mrNo);
            });
            return d;
        },
        &caller, {}, {});
    EXPECT_TRUE(hiddenMeanwhile);
    EXPECT_TRUE(caller.isVisible());

    // A caller hidden before the question stays hidden afterwards: only a window that was visible
    // is brought back.
    caller.hide();
    ShowDialogYesNo(EndsWith(mrYes), &caller, {}, {});
    EXPECT_FALSE(caller.isVisible());
}

TEST_F(DialogRoutinesTest, StandardQuestionYesNoBackAndEscape)
{
    const struct {
        const char* what;
        std::function<void(TDialogForm*)> act;
        int expected;
    } cases[] = {
        {"confirm with Yes chosen", [](TDialogForm* d) { d->SaveBtn()->click(); }, mrYes},
        {"choose No, confirm",
         [](TDialogForm* d) {
             d->NoBtn()->click();
             d->SaveBtn()->click();
         },
         mrNo},
        {"back", [](TDialogForm* d) { d->UndoBtn()->click(); }, mrNo},
        {"Escape",
         [](TDialogForm* d) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(d, &esc);
         },
         mrNo},
        {"closed", [](TDialogForm* d) { d->close(); }, mrNo},
    };
    for (const auto& c : cases) {
        bool yes = false;
        QString text;
        WhenModal([&](QWidget* w) {
            auto* d = qobject_cast<TDialogForm*>(w);
            ASSERT_NE(d, nullptr);
            // DialogForm points at the standard question window while it runs and is null again
            // once ShowDialogYesNo returns.
            EXPECT_EQ(DialogForm.data(), d);
            text = d->TextLabel()->text();
            c.act(d);
        });
        // With an empty factory, the question text given here becomes the standard window's label
        // text.
        const int r = ShowDialogYesNo({}, nullptr, QStringLiteral("Are you sure you want to exit?"),
                                      [&] { yes = true; });
        EXPECT_EQ(r, c.expected) << c.what;
        EXPECT_EQ(yes, c.expected == mrYes) << c.what;
        EXPECT_EQ(text, QStringLiteral("Are you sure you want to exit?"));
        EXPECT_TRUE(DialogForm.isNull()); // disposed of
    }
}

TEST_F(DialogRoutinesTest, NonStandardDialogConfirmsWithEitherChoice)
{
    TDialogForm d;
    // In the non-standard form, SaveBtnClick gives mrYes even with No chosen, as the active No
    // image and the inactive Yes image confirm.
    d.FNonStandartDialog = true;
    d.SetYesChecked(false);
    for (const char* name : {"YesActiveImage", "NoActiveImage", "YesInActiveImage", "NoInActiveImage", "YesBtnLabel"})
        ASSERT_NE(d.FindControl<QLabel*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_FALSE(d.FindControl<QLabel*>(QStringLiteral("NoActiveImage"))->isHidden());
    EXPECT_TRUE(d.FindControl<QLabel*>(QStringLiteral("YesActiveImage"))->isHidden());
    EXPECT_FALSE(d.FindControl<QLabel*>(QStringLiteral("YesInActiveImage"))->isHidden());
    d.SaveBtnClick();
    EXPECT_EQ(d.result(), mrYes);
}

TEST_F(DialogRoutinesTest, YesNoMessageGivesYesOnlyForYes)
{
    // Only QMessageBox::Yes maps to mrYes; No, Cancel, Escape, Close and even NoButton all map to
    // mrNo.
    EXPECT_EQ(YesNoResultOf(QMessageBox::Yes), mrYes);
    for (auto b : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Escape, QMessageBox::NoButton, QMessageBox::Close})
        EXPECT_EQ(YesNoResultOf(b), mrNo) << int(b);

    // Escape on the box ends YesNoMessage with mrNo, the same as its default No button.
    WhenModal([](QWidget* w) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &esc);
    });
    EXPECT_EQ(YesNoMessage(QStringLiteral("Are you sure you want to exit?")), mrNo);

    WhenModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        // the program's own box, as every message is: on top of its windows,
        // No the safe default, and the two answers drawn apart
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Quillmere"));
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        // defaultButton() returns a QPushButton* and button() a QAbstractButton*, so the cast
        // gives both sides one type for the comparison.
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
        EXPECT_NE(box->button(QMessageBox::No)->styleSheet(), box->button(QMessageBox::Yes)->styleSheet());
        // the answers in the box's type, bold, not in the desktop's own
        for (const QAbstractButton* answer : box->buttons()) {
            const QFontInfo type(answer->font());
            EXPECT_EQ(type.family(), QStringLiteral("DejaVu Sans")) << answer->text().toStdString();
            EXPECT_EQ(type.pixelSize(), 15) << answer->text().toStdString();
            EXPECT_TRUE(type.bold()) << answer->text().toStdString();
        }
        EXPECT_FALSE(qm::test::SaveScreenshot(box, QStringLiteral("MessageBox_question")).isEmpty());
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(YesNoMessage(QStringLiteral("Are you sure you want to exit?")), mrYes);
}

TEST_F(DialogRoutinesTest, RestoreDialogResults)
{
    const struct {
        const char* what;
        std::function<void(TRestoreDialogForm*)> act;
        int expected;
    } cases[] = {
        {"Receive", [](TRestoreDialogForm* d) { d->YesBtn()->click(); }, mrYes},
        {"Local", [](TRestoreDialogForm* d) { d->NoBtn()->click(); }, mrContinue},
        {"confirm", [](TRestoreDialogForm* d) { d->SaveBtn()->click(); }, mrYes},
        {"back", [](TRestoreDialogForm* d) { d->UndoBtn()->click(); }, mrNo},
        {"top-bar back", [](TRestoreDialogForm* d) { emit d->TopBar()->NavLeft()->Clicked(); }, mrNo},
        {"Escape", [](TRestoreDialogForm* d) { d->reject(); }, mrNo},
    };
    for (const auto& c : cases) {
        TRestoreDialogForm d;
        c.act(&d);
        EXPECT_EQ(d.result(), c.expected) << c.what;
    }
}

TEST_F(DialogRoutinesTest, FreeFormDisposesAndClears)
{
    QWidget parent;
    QPointer<QWidget> watch;
    auto* child = new qm::test::TPlainForm;
    child->setParent(&parent);
    watch = child;
    // FreeForm takes the pointer by reference: it destroys the form and leaves the caller's
    // variable null.
    FreeForm(child);
    EXPECT_EQ(child, nullptr);
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(parent.children().isEmpty() || !parent.findChild<TBaseForm*>());

    // The QPointer form ends null as well, and a pointer that is already null is accepted without
    // effect.
    QPointer<TDialogForm> p = new TDialogForm;
    FreeForm(p);
    EXPECT_TRUE(p.isNull());
    TDialogForm* none = nullptr;
    FreeForm(none); // nothing to do, no error
}

// Every message shown in a box, plain ones (a damaged face pack, the notice
// after two refused Firefox extensions) as errors and warnings, is the
// program's one message box: titled Quillmere, with the icon of its kind,
// one OK, and kept above the program's windows, which stay on top of the
// backdrop (a plain box without that opened behind them).
TEST_F(DialogRoutinesTest, EveryMessageBoxIsTheProgramsOwn)
{
    const struct {
        const char* Name;
        std::function<void(const QString&)> Show;
        QString Text;
        QMessageBox::Icon Icon;
    } cases[] = {
        {"damaged_pack", ShowPlainMessage, QStringLiteral("Is not valid Quillmere ZIP file"), QMessageBox::Information},
        {"firefox_notice", ShowToastOrMessage,
         QStringLiteral("You refused two Firefox extensions: Quillmere asks about no other one until it is started "
                        "again."),
         QMessageBox::Information},
        {"error", ShowErrorMessage, QStringLiteral("The backup could not be written: the disk is full"),
         QMessageBox::Critical},
        {"warning", ShowWarningMessage, QStringLiteral("Some pictures could not be shown"), QMessageBox::Warning},
    };
    // The variable is saved and unset, and both sinks are set empty, so each Show call is expected
    // to open a real modal box. The saved value is written back at the end.
    const QByteArray interactive = qgetenv("QM_NONINTERACTIVE");
    qunsetenv("QM_NONINTERACTIVE");
    SetPlainMessageSink({});
    SetErrorMessageSink({});
    qm::test::TPlainForm window; // a window of the program, on top as they all are
    window.setWindowFlag(Qt::WindowStaysOnTopHint);
    window.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        bool seen = false;
        WhenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Quillmere"));
            EXPECT_EQ(box->text(), c.Text);
            EXPECT_EQ(box->icon(), c.Icon);
            EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
            // A single button, OK; clicking it ends the box's modal loop and lets Show return.
            EXPECT_EQ(box->buttons().size(), 1);
            EXPECT_FALSE(qm::test::SaveScreenshot(box, QStringLiteral("MessageBox_%1").arg(QLatin1String(c.Name))).isEmpty());
            box->button(QMessageBox::Ok)->click();
        });
        c.Show(c.Text);
        // The flag proves the box appeared while Show ran; without a modal loop, the queued action
        // would not have run before this check.
        EXPECT_TRUE(seen);
    }
    qputenv("QM_NONINTERACTIVE", interactive);
}
