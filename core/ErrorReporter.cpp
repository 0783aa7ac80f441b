/*
 * Reports errors and warnings by writing each text to standard error, then handing it to the sink
 * if one is set, or else showing a notice or a modal message box. The sink is copied out under the
 * mutex and called after the lock is released, so a sink may itself call SetErrorMessageSink
 * without deadlocking.
 */
#include "core/ErrorReporter.h"
#include "core/ui/MessageBox.h"
#include "core/ui/ModalRun.h"
#include "core/ui/ScreenRoutines.h"

#include <QApplication>
#include <QMessageBox>
#include <QMutex>
#include <cstdio>

namespace qm {
namespace {
QMutex gMutex;
std::function<void(const QString&)> gSink;
} // namespace

void SetErrorMessageSink(std::function<void(const QString&)> sink)
{
    QMutexLocker lock(&gMutex);
    gSink = std::move(sink);
}

namespace {
void Report(const QString& text, QMessageBox::Icon icon)
{
    std::function<void(const QString&)> sink;
    {
        QMutexLocker lock(&gMutex);
        sink = gSink;
    }
    std::fprintf(stderr, "Quillmere: %s\n", text.toLocal8Bit().constData());
    if (sink) {
        sink(text);
        return;
    }
    // Without a QApplication no widget can be shown, so the report ends at standard error.
    if (qEnvironmentVariableIntValue("QM_NONINTERACTIVE") == 1 || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (TNoticeLook::Show(text))
        return;
    RunModal(*MakeMessageBox(icon, text));
}
} // namespace

void ShowErrorMessage(const QString& text) { Report(text, QMessageBox::Critical); }
void ShowWarningMessage(const QString& text) { Report(text, QMessageBox::Warning); }

} // namespace qm
