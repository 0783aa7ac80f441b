#pragma once
#include "core/ui/BaseForm.h"
#include "exchange/devices/DeviceRegistry.h"

#include <QPointF>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;

namespace qm {

class TClickArea;
class TDeviceRowDelegate;
class TExplorerForm;
class TQMRectangle;
class TRoundButton;

// The device registry window. In registry mode it lists this device (row 0,
// with "Export" for its identity file) and the user's other devices (each
// with "Import", also on the empty rows that fill the list to ten); in sync
// mode the other devices alone, each with "Sync", which merges a database
// received from that device. "SYNC" merges the sync parts waiting in the
// import folder. A device may be renamed (the name is saved once it has
// stood unchanged for a whole tick of the 4000 ms timer), deleted (with one
// undo) or replaced through its "Import".
//
// The logic lives in TDeviceRegistry, the merges in exchange/sync; this
// window shows them and asks.
class TRegForm : public TBaseForm {
    Q_OBJECT
public:
    static constexpr int ResetFocusIntervalMs = 4000;

    TRegForm(const TDeviceIdentity& own, TSqliteConnection& db, QWidget* parent = nullptr);
    ~TRegForm() override;

    void SetIsSync(bool value);
    bool IsSync() const { return FIsSync; }
    int FirstRow() const { return FFirstRow; }
    TDeviceRegistry& Registry() { return FRegistry; }

    // Rebuilds the rows from the DEVICES table.
    void PrepareGrid();
    bool DoImportDevIDFile(const QString& fileName);

    // Presses and releases on the list, in list (viewport) coordinates.
    void PathsGridMouseDown(const QPointF& pos);
    void PathsGridMouseUp(const QPointF& pos);

    // The commands of the window.
    void SyncTextClick();    // "SYNC"
    void EditBtnClick();     // rename the selected device
    void DeleteButtonClick(); // delete the selected device
    void RecoverBtnClick();  // undo the last delete
    void BackClick();        // the back buttons
    void MainLayoutClick();  // the background
    void ResetFocusTimerTimer();
    void SaveEditorValue();

    QListWidget* PathsGrid() const { return FPathsGrid; }
    QLineEdit* NameEdit() const { return FNameEdit; }
    bool IsRenameTimerActive() const;
    QPointF DummyPoint() const { return FDummyPoint; }

protected:
    void FormShow() override;
    void reject() override; // Escape: as the back buttons

private:
    // Receives a file through the transfer dialog into QMSync: 6 with its
    // path; when the user prefers a local file, the picker of that action
    // type runs onPicked for each file chosen and 11 stands for a picker
    // closed by its handler.
    int ReceiveFile(const QString& extension, int actionType, QString& received,
                    const std::function<void(TExplorerForm*)>& onPicked);
    void ExportOwnIdentity();
    void ImportIdentity(int row);
    void SyncWithDevice();
    bool AskSyncDatabase();
    void RunDatabaseSync(const QString& path);
    void SetGridEnabled(bool value);
    QString SyncFolder() const;
    int SelectedRow() const;
    // The selected row when its device may be renamed or deleted (not this
    // device, not a filler row, no rename open); -1 otherwise.
    int ChangeableSelectedRow() const;

    TDeviceRegistry FRegistry;
    bool FIsSync = false;
    int FFirstRow = 1;
    bool FIsFirstShow = true;
    QPointF FDummyPoint;
    QString FFocusedControlText;
    int FEditorRow = -1;

    QLabel* FTitleLabel;
    QLabel* FNoteLabel;
    TQMRectangle* FSyncText;
    QListWidget* FPathsGrid;
    TDeviceRowDelegate* FDelegate;
    QLineEdit* FNameEdit;
    TRoundButton* FUndoBtn;
    TRoundButton* FEditBtn;
    TRoundButton* FDeleteButton;
    TRoundButton* FRecoverBtn;
    std::unique_ptr<IUiTimer> FResetFocusTimer;
};

// This device's identity: its computer name and MAC address (the device
// description filled anew). Throws TDeviceInfoError "Computer name not
// detected".
TDeviceIdentity OwnDeviceIdentity();

// Open the device registry modally over sender, in registry mode or in sync
// mode. A device without a computer name shows "Computer name not detected"
// and opens nothing.
void RegisterDevice(QWidget* sender);
void SyncDevice(QWidget* sender);

} // namespace qm
