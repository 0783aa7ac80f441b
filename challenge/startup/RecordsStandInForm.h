#pragma once
#include "core/Housekeeping.h"
#include "core/ui/BaseForm.h"

class QListWidget;

namespace qm {

// The destination list as the program shows it until the records
// subsystem installs its main window: the destinations' names under their
// groups, the start screen and the exit question. Like the real main
// window it arms the idle lock and starts the housekeeping (old logs and
// surplus backups) when it is first shown.
class TRecordsStandInForm : public TBaseForm {
    Q_OBJECT
public:
    explicit TRecordsStandInForm(QWidget* parent = nullptr);
    QListWidget* PathsList() const { return FList; }
    // Reads groups and destinations from the user database again.
    void FillList();

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void OpenStartScreen();
    QListWidget* FList = nullptr;
    bool FShownOnce = false;
    TThreadsManager FThreadsManager;
};

} // namespace qm
