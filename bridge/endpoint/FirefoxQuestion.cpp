/*
 * Carries a TFirefoxApproval question from a worker thread to the UI thread and back. Post queues
 * Ask on the application's thread. Ask then either puts the question off with a logged reason, or
 * shows the yes/no window built by MakeWindow and hands the answer to the approval; StoppedNotice
 * follows the answer that ends the run's questions. gAsking is touched only on the UI thread and
 * keeps a second question from opening while one is on screen.
 */
#include "bridge/endpoint/FirefoxQuestion.h"

#include "bridge/endpoint/FirefoxApproval.h"
#include "challenge/lock/LockState.h"
#include "core/ProgramExit.h"
#include "core/ui/DialogForm.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/ModalResults.h"
#include "core/ui/ScreenRoutines.h"
#include "core/ui/Theme.h"
#include "records/main/RecordsForm.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVariantAnimation>

namespace qm::FirefoxQuestion {
namespace {
bool gAsking = false; // UI thread
} // namespace

QString Text(const QString& id)
{
    // The identity is HTML-escaped because the label shows rich text.
    return QStringLiteral("<p>A Firefox extension asks to read your sign-ins.</p>"
                          "<p style=\"font-size:13px;font-weight:normal;\">moz-extension://%1</p>"
                          "<p style=\"font-size:14px;font-weight:normal;\">Allow it only if it is the Quillmere "
                          "extension that you have installed in Firefox. Yes is remembered; No refuses it until "
                          "Quillmere is started again.</p>")
        .arg(id.toHtmlEscaped());
}

TDialogForm* MakeWindow(const QString& id)
{
    auto* dialog = new TDialogForm;
    dialog->setObjectName(QStringLiteral("FirefoxQuestion"));
    dialog->TextLabel()->setTextFormat(Qt::RichText);
    dialog->TextLabel()->setText(Text(id));
    // The text is longer than the usual question: it grows to a smaller size.
    dialog->TextAnimation()->setStartValue(8.0);
    dialog->TextAnimation()->setEndValue(16.0);
    dialog->TextLabel()->setFont(Theme::DesignFont(16, true));
    dialog->SetYesChecked(false);
    return dialog;
}

QString StoppedNotice()
{
    // Ties the word "two" in the notice to the constant, so changing the constant fails the build.
    static_assert(TFirefoxApproval::RefusalsPerRun == 2, "the notice says how many");
    return QStringLiteral("You refused two Firefox extensions: Quillmere asks about no other one until it is "
                          "started again.");
}

void Ask(TFirefoxApproval& approval, const QString& id)
{
    QString reason;
    if (gAsking)
        reason = QStringLiteral("another question is up");
    else if (IsLocked())
        reason = QStringLiteral("the vault is locked");
    else if (IsProgramExiting())
        reason = QStringLiteral("the program is ending");
    else if (!RecordsFormExists())
        reason = QStringLiteral("the vault is not open");
    if (!reason.isEmpty()) {
        approval.PutOff(id, reason);
        return;
    }
    gAsking = true;
    approval.Asking(id);
    const int result = ShowDialogYesNo([id] { return MakeWindow(id); }, nullptr, QString(), {});
    gAsking = false;
    // An ending program puts the question off instead of answering it, so nothing is written to
    // the settings or counted as a refusal.
    if (IsProgramExiting()) {
        approval.PutOff(id, QStringLiteral("the program is ending"));
        return;
    }
    // Any result other than mrYes is passed on as a refusal.
    if (approval.Answer(id, result == mrYes))
        ShowToastOrMessage(StoppedNotice());
}

void Post(std::shared_ptr<TFirefoxApproval> approval, const QString& id)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        approval->PutOff(id, QStringLiteral("there is no window to ask in"));
        return;
    }
    // An endpoint gone meanwhile (and its approval with it) asks nothing.
    QMetaObject::invokeMethod(
        app,
        [weak = std::weak_ptr<TFirefoxApproval>(approval), id] {
            // The lambda holds only a weak pointer, so a queued question does not keep the
            // approval alive; once the approval is gone the lock fails and nothing is asked.
            if (const std::shared_ptr<TFirefoxApproval> approval = weak.lock())
                Ask(*approval, id);
        },
        Qt::QueuedConnection);
}

} // namespace qm::FirefoxQuestion
