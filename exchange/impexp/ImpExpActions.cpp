/*
 * Gives the window's transfer, backup, sync and device calls fixed results. Receiving answers
 * mrContinue with no path, sync answers false, restore answers mrOk, sending only logs the path,
 * and the other calls do nothing.
 */
#include "exchange/impexp/ImpExpActions.h"

#include "core/LogFile.h"
#include "core/ui/ModalResults.h"

namespace qm {

TReceivedArchive ReceiveDestinationArchive(const QString&) { return {mrContinue, {}}; }
void SendArchive(QWidget*, const QString& path) { LogFileAdd(QStringLiteral("SendArchive (pending): ") + path); }
void MarkDestinationListStale() {}
bool SyncVaultWithBackup(const QString&) { return false; }
void RepaintFacesWindow() {}
void BackupVault(QWidget*, TBaseForm*) {}
int RestoreVault(QWidget*) { return mrOk; }
void OpenDeviceRegistry(TBaseForm*, bool) {}

} // namespace qm
