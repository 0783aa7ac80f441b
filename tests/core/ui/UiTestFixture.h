#pragma once
#include "TempHome.h"
#include "core/ui/BaseForm.h"
#include "core/ui/ManualUiClock.h"
#include "core/ui/ScreenRoutines.h"

#include <QStringList>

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
