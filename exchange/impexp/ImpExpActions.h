#pragma once
#include <QString>

class QWidget;

namespace qm {

class TBaseForm;

// TEMPORARY: what the import/export window needs of the transfer, backup,
// sync and device windows, until those land; replaced by direct calls then.
struct TReceivedArchive {
    int ModalResult = 2;
    QString FilePath;
};
TReceivedArchive ReceiveDestinationArchive(const QString& folder);
void SendArchive(QWidget* control, const QString& path);
void MarkDestinationListStale();
bool SyncVaultWithBackup(const QString& fileName);
void RepaintFacesWindow();
void BackupVault(QWidget* control, TBaseForm* sender);
int RestoreVault(QWidget* caller);
void OpenDeviceRegistry(TBaseForm* caller, bool syncMode);

} // namespace qm
