#pragma once
#include "exchange/devices/DeviceIdentityFile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace qm {
class TSqliteConnection;

// One row of the DEVICES table.
struct TDeviceEntry {
    QString Mac;
    QString Name;
};

// The device registry without its window: the list of the user's other
// devices (table DEVICES, keyed by MAC text), this device's own identity,
// the rows the registry window shows, renaming, deleting with one undo, and
// importing device-identity files. Every value reaches SQL as a bound
// parameter (names and MACs come from files of other devices). UI thread.
class TDeviceRegistry {
public:
    static constexpr int MinRows = 10; // the registry shows at least this many rows
    static const QString Separator;    // "##**##" between MAC and name in a row's text

    TDeviceRegistry(TSqliteConnection& db, const TDeviceIdentity& own);

    // A row's text and its two halves.
    static QString CellText(const QString& mac, const QString& name) { return mac + Separator + name; }
    static QString CellMac(const QString& cell);  // all of it when there is no separator
    static QString CellName(const QString& cell); // empty when there is no separator

    const TDeviceIdentity& Own() const { return FOwn; }
    void SetIsSync(bool value) { FIsSync = value; }
    bool IsSync() const { return FIsSync; }
    // The first row that may be renamed or deleted: 1 in registry mode (row
    // 0 is this device), 0 in sync mode.
    int FirstRow() const { return FIsSync ? 0 : 1; }

    // --- statements -------------------------------------------------------------------
    QList<TDeviceEntry> Devices(); // ordered by ID
    bool Exists(const QString& mac);
    void Rename(const QString& mac, const QString& name); // throws TSqlError
    void Delete(const QString& mac);                      // throws TSqlError
    void Insert(const QString& name, const QString& mac); // throws TSqlError

    // --- what the window shows and does ------------------------------------------------
    // Registry mode: this device, the devices, empty rows up to MinRows.
    // Sync mode: the devices alone.
    QStringList PrepareRows();
    bool CanChange(int row, const QString& cell) const { return row >= FirstRow() && !CellMac(cell).isEmpty(); }
    // Stores a new name for the row's device (an empty one keeps the old
    // name) and gives the row's new text.
    QString SaveName(const QString& cell, const QString& newName);
    // Remembers the row for undo and gives the question Delete "<name>"?
    QString AskDelete(const QString& cell);
    void ConfirmDelete(); // deletes the remembered device
    void CancelDelete();  // forgets it
    // Puts the last deleted device back; false when there is none.
    bool Recover();
    QString UndoData() const { return FUndoData; }

    // The MAC of the device whose "Import" was pressed (empty: a new device).
    QString MacForReplace;

    // Imports a device-identity file (zipped or bare). Refused (false): a
    // missing or unreadable file, an empty name or MAC, this device's own
    // MAC, a MAC already listed. A device replaced through its "Import" is
    // deleted in the same transaction as the insert, so a refused or failed
    // import keeps it. "Unable import destination " and the path are shown
    // when a zip entry cannot be read; an insert that fails is shown too.
    bool DoImportDevIDFile(const QString& fileName);

    // This device's identity file in a private temporary folder.
    std::unique_ptr<TOwnIdentityFile> WriteOwnIdentityFile() const { return TOwnIdentityFile::Create(FOwn); }

private:
    TSqliteConnection& FDb;
    TDeviceIdentity FOwn;
    bool FIsSync = false;
    QString FUndoData;
};

} // namespace qm
