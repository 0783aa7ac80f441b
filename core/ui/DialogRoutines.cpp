/*
 * Runs modal questions and disposes of windows. ShowDialogYesNo makes the dialog, publishes it in
 * DialogForm, hides the caller during exec and frees the dialog. DialogDispatch then picks the
 * procedure from the result. YesNoMessage maps a message box answer to the same codes. FreeForm
 * clears the caller's pointer before deleting the window.
 */
#include "core/ui/DialogRoutines.h"
#include "core/LogFile.h"
#include "core/ui/DialogForm.h"
#include "core/ui/ModalResults.h"
#include "core/ui/MessageBox.h"
#include "core/ui/ModalRun.h"

#include <QLabel>

namespace qm {

// For example, mrContinue without proc1 falls through to 1, so procNo runs.
int DialogDispatch(int modalResult, bool hasProc1)
{
    if (modalResult == mrYes)
        return 0;
    if (modalResult == mrContinue && hasProc1)
        return 2;
    return 1;
}

int ShowDialogYesNo(const TDialogFactory& dialogClass, QWidget* form, const QString& text, const TProc& procYes,
                    const TProc& procNo, const TProc& proc1)
{
    QDialog* dialog = nullptr;
    if (dialogClass) {
        dialog = dialogClass();
    } else {
        auto* standard = new TDialogForm;
        if (!text.isEmpty())
            standard->TextLabel()->setText(text);
        dialog = standard;
    }
    // A factory that returns null leaves mrNo, so procNo runs without any window shown.
    int result = mrNo;
    if (dialog) {
        DialogForm = dialog;
        bool formWasVisible = false;
        if (form) {
            formWasVisible = form->isVisible();
            form->hide();
        }
        result = dialog->exec();
        // The dialog is deleted before any procedure runs, so the DialogForm QPointer is already
        // null when they run.
        FreeForm(dialog);
        // Only a caller that was visible before the question is shown again.
        if (form && formWasVisible)
            form->show();
    }
    switch (DialogDispatch(result, static_cast<bool>(proc1))) {
    case 0:
        if (procYes)
            procYes();
        break;
    case 2: proc1(); break;
    default:
        if (procNo)
            procNo();
        break;
    }
    return result;
}

int YesNoResultOf(QMessageBox::StandardButton answer) { return answer == QMessageBox::Yes ? mrYes : mrNo; }

int YesNoMessage(const QString& str)
{
    const std::unique_ptr<QMessageBox> box =
        MakeMessageBox(QMessageBox::Question, str, QMessageBox::Yes | QMessageBox::No);
    // Making No the default means Enter on an untouched box also answers No.
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    const int answer = RunModal(*box);
    return YesNoResultOf(static_cast<QMessageBox::StandardButton>(answer));
}

void FreeFormWidget(QWidget*& form)
{
    QWidget* w = form;
    // The caller's pointer is cleared before deletion, so it is null even when deletion throws.
    form = nullptr;
    if (!w)
        return;
    try {
        TBaseForm::MarkReleasing(w);
        if (w->parentWidget())
            w->setParent(nullptr);
        delete w;
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("FreeForm: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        LogFileAdd(QStringLiteral("FreeForm: unknown error while disposing of a window"));
    }
}

void OpenHelpForm(QWidget* form, THTMLMode htmlMode)
{
    auto* help = new THelpForm;
    help->SetHTMLMode(htmlMode);
    if (form)
        form->hide();
    help->exec();
    if (form)
        form->show();
    FreeForm(help);
}

} // namespace qm
