/*
 * Runs the dialog in its own nested event loop, which ends only when the dialog emits finished or
 * is destroyed. Delete-on-close is switched off for the run, so the dialog survives long enough
 * for its result to be read. A property marks a running dialog, so a second call for it is
 * refused.
 */
#include "core/ui/ModalRun.h"
#include "core/LogFile.h"
#include "core/ui/BaseForm.h"
#include "core/ui/ModalStack.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>

namespace qm {

int RunModal(QDialog& dialog)
{
    QPointer<QDialog> guard(&dialog);
    if (dialog.property("qmModalRun").toBool()) {
        LogFileAdd(QStringLiteral("RunModal: the window is already shown modally: ") + dialog.objectName());
        return QDialog::Rejected;
    }
    TBaseForm::AddLockKey(&dialog);
    const bool deleteOnClose = dialog.testAttribute(Qt::WA_DeleteOnClose);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    const bool wasShowModal = dialog.testAttribute(Qt::WA_ShowModal);
    dialog.setAttribute(Qt::WA_ShowModal, true);
    // Cleared so the value returned comes from this run, not from an earlier one.
    dialog.setResult(0);
    dialog.setProperty("qmModalRun", true);

    // The run ends with the window's answer (finished), never with its
    // hiding; a window deleted meanwhile ends it too.
    bool answered = false;
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, [&answered, &loop] {
        answered = true;
        loop.quit();
    });
    QObject::connect(&dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    {
        TModalStack::TRun run(&dialog);
        dialog.show();
        run.Shown();
        // show() may already have answered or deleted the dialog; the loop is then skipped.
        if (guard && !answered)
            loop.exec(QEventLoop::DialogExec);
    }
    if (!guard)
        return QDialog::Rejected;
    dialog.setProperty("qmModalRun", false);
    dialog.setAttribute(Qt::WA_ShowModal, wasShowModal);
    const int result = dialog.result();
    // Restores the caller's delete-on-close only after the result has been read.
    if (deleteOnClose)
        dialog.deleteLater();
    return result;
}

} // namespace qm
