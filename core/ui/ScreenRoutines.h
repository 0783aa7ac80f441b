#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace qm {

// Routines of phones and tablets that have nothing to do on the desktop.
bool IsTablet();                         // false
bool IsMobile();                         // false
void ShowKeyboard(QWidget* control);     // shows nothing
void HideKeyboard();                     // nothing: no on-screen keyboard
bool IsKeyboardShown();                  // false
void ShowToast(const QString& msg, bool longToast = false); // shows nothing
void Vibrate(int intervalMs);            // nothing
bool SetScreenOffTimeout(int timeoutMs); // nothing, false

// A message for the user in the program's message box (MakeMessageBox,
// with the information icon) and an OK button; the text is shown as it is.
void ShowPlainMessage(const QString& text);
// The same message in the program's own window (TNoticeForm: its page, the
// emblem picture, the text and OK), for a command whose other steps are the
// program's windows; the same sink.
void ShowNotice(const QString& text, const QString& picture);
// While one lives, the messages that would come in the program's message
// box on the UI thread (ShowPlainMessage, ShowErrorMessage,
// ShowWarningMessage) come in the notice window with its picture instead:
// for a command whose other steps are the program's windows, so that the
// messages of the routines it calls (the data module's check of a file, a
// merge's refusals) come in the same look as its own. Where a sink collects
// the messages it still does; looks nest.
class TNoticeLook {
public:
    explicit TNoticeLook(const QString& picture);
    ~TNoticeLook();
    TNoticeLook(const TNoticeLook&) = delete;
    TNoticeLook& operator=(const TNoticeLook&) = delete;

    // Shows the text in the notice window of the look in force; false (and
    // nothing shown) where none is, or off the UI thread.
    static bool Show(const QString& text);

private:
    QString FOuter;
};
// Shows the text in that message box (there is no toast here).
void ShowToastOrMessage(const QString& msg);
// Replaces the message box (tests, runs without a user); empty: the box.
void SetPlainMessageSink(std::function<void(const QString&)> sink);

} // namespace qm
