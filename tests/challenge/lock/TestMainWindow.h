#pragma once
// A small main window for the lock and start-up tests: like the program's
// main window it arms the idle lock and starts the housekeeping when it is
// first shown, and asks before the program ends.
#include "challenge/lock/ScreenLock.h"
#include "core/Housekeeping.h"
#include "core/ProgramExit.h"
#include "core/ui/BaseForm.h"
#include "core/ui/DialogRoutines.h"
#include "core/ui/TopBar.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace qm::test {

class TTestMainWindow : public TBaseForm {
public:
    explicit TTestMainWindow(QWidget* parent = nullptr) : TBaseForm(parent, QStringLiteral("RecordsForm"))
    {
        QWidget* page = BuildDesign(true);
        auto* column = new QVBoxLayout(page);
        auto* label = new QLabel(QStringLiteral("Main window"), page);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
        FinishCreate();
    }

protected:
    void FormShow() override
    {
        TBaseForm::FormShow();
        if (FShownOnce)
            return;
        FShownOnce = true;
        if (TScreenLock* lock = TScreenLock::Instance())
            lock->ArmIdleLock();
        FThreadsManager.StartThread(1);
    }
    void closeEvent(QCloseEvent* e) override
    {
        if (!IsProgramExiting() && YesNoMessage(QStringLiteral("Are you sure you want to exit?")) != 6) {
            e->ignore();
            return;
        }
        TBaseForm::closeEvent(e);
        done(1);
    }
    void reject() override {}

private:
    bool FShownOnce = false;
    TThreadsManager FThreadsManager;
};

} // namespace qm::test
