#pragma once
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "core/ui/HelpForm.h"

class QDialog;

namespace qm {

using TDialogFactory = std::function<QDialog*()>;
using TProc = std::function<void()>;

// Asks a question in the shared question window (or in the window the
// factory makes, when given). The calling window, when given and visible,
// is hidden while the question is up. Result 6 runs procYes; 11 runs proc1
// when it is given; any other result (No, back, closing, Escape) runs
// procNo. Returns the window's result.
int ShowDialogYesNo(const TDialogFactory& dialogClass, QWidget* form, const QString& text, const TProc& procYes,
                    const TProc& procNo = {}, const TProc& proc1 = {});
// Which procedure a result runs: 0 procYes, 1 procNo, 2 proc1.
int DialogDispatch(int modalResult, bool hasProc1);

// A message box with Yes and No: 6 only when the answer is Yes; No, Escape
// and closing the box give 7.
int YesNoMessage(const QString& str);
int YesNoResultOf(QMessageBox::StandardButton answer);

// Disposes of a window: detaches it from its parent, deletes it and clears
// the pointer. Never throws; what it catches is logged.
void FreeFormWidget(QWidget*& form);
template <class T>
void FreeForm(T*& form)
{
    QWidget* w = form;
    form = nullptr;
    FreeFormWidget(w);
}
template <class T>
void FreeForm(QPointer<T>& form)
{
    QWidget* w = form.data();
    form = nullptr;
    FreeFormWidget(w);
}

// Shows a help topic modally with the calling window hidden meanwhile.
void OpenHelpForm(QWidget* form, THTMLMode htmlMode);

} // namespace qm
