#pragma once
// The messages a routine shows as a user would see them: no sink collects
// them (the sinks are emptied) and the run is interactive, so each comes in
// its window; every one is written down (its kind of window and its text),
// handed to a look of the test, and answered with OK.
#include "core/ErrorReporter.h"
#include "core/ui/NoticeForm.h"
#include "core/ui/QMRectangle.h"
#include "core/ui/ScreenRoutines.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <ostream>

namespace qm::test {

class TMessageWindows {
public:
    struct TShown {
        QString Window; // "notice" (TNoticeForm) or "box" (QMessageBox)
        QString Text;
        bool operator==(const TShown&) const = default;
    };

    // look: called with each window before it is answered (a screenshot).
    explicit TMessageWindows(std::function<void(QDialog*, const TShown&)> look = {})
        : FLook(std::move(look))
        , FWasSet(qEnvironmentVariableIsSet("QM_NONINTERACTIVE"))
        , FInteractive(qgetenv("QM_NONINTERACTIVE"))
    {
        qunsetenv("QM_NONINTERACTIVE");
        SetPlainMessageSink({});
        SetErrorMessageSink({});
        FPoll.setInterval(0);
        QObject::connect(&FPoll, &QTimer::timeout, [this] { Answer(); });
        FPoll.start();
    }
    ~TMessageWindows()
    {
        if (FWasSet)
            qputenv("QM_NONINTERACTIVE", FInteractive);
    }
    TMessageWindows(const TMessageWindows&) = delete;
    TMessageWindows& operator=(const TMessageWindows&) = delete;

    QList<TShown> Shown;

private:
    void Answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == FLast)
            return;
        if (auto* notice = qobject_cast<TNoticeForm*>(modal)) {
            FLast = modal;
            Take(notice, {QStringLiteral("notice"), notice->Text()});
            notice->OkBtn()->click();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            FLast = modal;
            Take(box, {QStringLiteral("box"), box->text()});
            box->button(QMessageBox::Ok)->click();
        }
    }
    void Take(QDialog* window, const TShown& shown)
    {
        Shown << shown;
        if (FLook)
            FLook(window, shown);
    }

    std::function<void(QDialog*, const TShown&)> FLook;
    bool FWasSet;
    QByteArray FInteractive;
    QTimer FPoll;
    QPointer<QWidget> FLast;
};

inline void PrintTo(const TMessageWindows::TShown& shown, std::ostream* os)
{
    *os << shown.Window.toStdString() << ": \"" << shown.Text.toStdString() << "\"";
}

} // namespace qm::test
