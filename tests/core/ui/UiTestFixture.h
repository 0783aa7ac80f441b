#pragma once
#include "TempHome.h"
#include "core/ui/BaseForm.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ScreenRoutines.h"

#include <QCoreApplication>
#include <QStringList>
#include <QWindow>

namespace qm::test {

// A temporary home, a manual clock for the windows' timers and no message
// boxes: plain messages are collected in Messages.
class TUiTest : public TTempHomeTest {
protected:
    void SetUp() override
    {
        SetUiClock(&Clock);
        SetPlainMessageSink([this](const QString& t) { Messages << t; });
    }
    void TearDown() override
    {
        TBaseForm::OnAppMinimize = nullptr;
        TBaseForm::OnAppAnyFormShow = nullptr;
        TBaseForm::DoShowSplashForm = nullptr;
        TBaseForm::FLastActiveForm = nullptr;
        TBaseForm::SetMainForm(nullptr);
        SetPlainMessageSink({});
        SetUiClock(nullptr);
    }
    TManualUiClock Clock;
    QStringList Messages;
};

// Lets the event loop run until the window system has shown the window
// (exposed it), bounded; whether it has.
inline bool ShownByWindowSystem(QWidget& window)
{
    for (int turn = 0; turn < 200 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++turn)
        QCoreApplication::processEvents();
    return window.windowHandle() && window.windowHandle()->isExposed();
}

// A plain window of the program with a top bar.
class TPlainForm : public TBaseForm {
public:
    explicit TPlainForm(const QString& name = QStringLiteral("PlainForm"))
        : TBaseForm(nullptr, name)
    {
        BuildDesign(true);
        FinishCreate();
    }
};

// A window of the program without a page (any size is possible).
class TBareForm : public TBaseForm {
public:
    TBareForm()
        : TBaseForm(nullptr, QStringLiteral("BareForm"))
    {
        FinishCreate();
    }
};

} // namespace qm::test
