#include "core/ui/ScreenRoutines.h"
#include "core/LogFile.h"
#include "core/MainThread.h"
#include "core/ui/MessageBox.h"
#include "core/ui/ModalRun.h"
#include "core/ui/NoticeForm.h"

#include <QApplication>

namespace qm {
namespace {
std::function<void(const QString&)>& Sink()
{
    static std::function<void(const QString&)> sink;
    return sink;
}

// The picture of the notice look in force; empty: none. Set and read on the
// UI thread only.
QString gNoticeLook;

// A message for the user that goes to the sink, or (a run without a user,
// or without windows) to the daily log under the routine's name: true when
// it went, false when a window is to show it.
bool TakenWithoutWindow(const char* routine, const QString& text)
{
    if (Sink()) {
        Sink()(text);
        return true;
    }
    if (qEnvironmentVariableIntValue("QM_NONINTERACTIVE") == 1 || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        LogFileAdd(QLatin1String(routine) + QStringLiteral(": ") + text);
        return true;
    }
    return false;
}
} // namespace

bool IsTablet() { return false; }
bool IsMobile() { return false; }
void ShowKeyboard(QWidget*) {}
void HideKeyboard() {}
bool IsKeyboardShown() { return false; }
void ShowToast(const QString&, bool) {}
void Vibrate(int) {}
bool SetScreenOffTimeout(int) { return false; }

void ShowPlainMessage(const QString& text)
{
    if (TakenWithoutWindow("ShowPlainMessage", text))
        return;
    if (TNoticeLook::Show(text))
        return;
    RunModal(*MakeMessageBox(QMessageBox::Information, text));
}

void ShowNotice(const QString& text, const QString& picture)
{
    if (TakenWithoutWindow("ShowNotice", text))
        return;
    TNoticeForm form(text, picture);
    form.exec();
}

TNoticeLook::TNoticeLook(const QString& picture)
{
    if (!OnMainThread())
        return;
    FOuter = gNoticeLook;
    gNoticeLook = picture;
}

TNoticeLook::~TNoticeLook()
{
    if (OnMainThread())
        gNoticeLook = FOuter;
}

bool TNoticeLook::Show(const QString& text)
{
    if (gNoticeLook.isEmpty() || !OnMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    TNoticeForm form(text, gNoticeLook);
    form.exec();
    return true;
}

void ShowToastOrMessage(const QString& msg) { ShowPlainMessage(msg); }

void SetPlainMessageSink(std::function<void(const QString&)> sink) { Sink() = std::move(sink); }

} // namespace qm
