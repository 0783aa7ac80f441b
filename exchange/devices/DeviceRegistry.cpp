/*
 * Keeps the DEVICES table and the rows the registry window shows in step. Each row's text is a MAC
 * and a name joined by Separator, and the window hands that text back, so renames, deletes and
 * undo split it again with CellMac and CellName. FUndoData holds one row from AskDelete until
 * CancelDelete, a successful Recover or an import clears it, and Recover reinserts it. Imports
 * read an identity file and insert it inside one transaction, optionally deleting the device being
 * replaced.
 */
#include "exchange/devices/DeviceRegistry.h"

#include "core/ErrorReporter.h"
#include "core/LogFile.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/text/TextHelpers.h"

#include <QFile>

namespace qm {

const QString TDeviceRegistry::Separator = QStringLiteral("##**##");

TDeviceRegistry::TDeviceRegistry(TSqliteConnection& db, const TDeviceIdentity& own) : FDb(db), FOwn(own) {}

QString TDeviceRegistry::CellMac(const QString& cell) { return StrBefore(Separator, cell); }
QString TDeviceRegistry::CellName(const QString& cell) { return StrAfter(Separator, cell); }

QList<TDeviceEntry> TDeviceRegistry::Devices()
{
    QList<TDeviceEntry> devices;
    auto st = FDb.Prepare(QStringLiteral("SELECT MAC, NAME FROM DEVICES ORDER BY ID"));
    while (st.Next())
        devices << TDeviceEntry{st.Text(0), st.Text(1)};
    return devices;
}

bool TDeviceRegistry::Exists(const QString& mac)
{
    // Only whether a row matches counts, not the value selected.
    return FDb.QueryValue(QStringLiteral("SELECT 1 FROM DEVICES WHERE MAC = :MAC"), {{QStringLiteral("MAC"), mac}})
        .isValid();
}

void TDeviceRegistry::Rename(const QString& mac, const QString& name)
{
    FDb.Exec(QStringLiteral("UPDATE DEVICES SET NAME = :NAME WHERE MAC = :MAC"),
             {{QStringLiteral("NAME"), name}, {QStringLiteral("MAC"), mac}});
}

void TDeviceRegistry::Delete(const QString& mac)
{
    FDb.Exec(QStringLiteral("DELETE FROM DEVICES WHERE MAC = :MAC"), {{QStringLiteral("MAC"), mac}});
}

void TDeviceRegistry::Insert(const QString& name, const QString& mac)
{
    FDb.Exec(QStringLiteral("INSERT INTO DEVICES (NAME, MAC) VALUES (:NAME, :MAC)"),
             {{QStringLiteral("NAME"), name}, {QStringLiteral("MAC"), mac}});
}

QStringList TDeviceRegistry::PrepareRows()
{
    QStringList rows;
    if (!FIsSync)
        rows << CellText(FOwn.Mac, FOwn.Name);
    for (const TDeviceEntry& d : Devices())
        rows << CellText(d.Mac, d.Name);
    // Example: with three other devices the registry shows this device, the three, and six empty
    // rows, ten in all; sync mode adds no filler.
    if (!FIsSync)
        while (rows.size() < MinRows)
            rows << QString();
    return rows;
}

QString TDeviceRegistry::SaveName(const QString& cell, const QString& newName)
{
    const QString mac = CellMac(cell);
    // An empty new name still runs the UPDATE, writing back the name the row already showed.
    const QString name = newName.isEmpty() ? CellName(cell) : newName;
    Rename(mac, name);
    return CellText(mac, name);
}

QString TDeviceRegistry::AskDelete(const QString& cell)
{
    FUndoData = cell;
    return QStringLiteral("Delete \"%1\"?").arg(CellName(cell));
}

// FUndoData stays set after the delete so that Recover can put the device back.
void TDeviceRegistry::ConfirmDelete() { Delete(CellMac(FUndoData)); }

void TDeviceRegistry::CancelDelete() { FUndoData.clear(); }

bool TDeviceRegistry::Recover()
{
    const QString mac = CellMac(FUndoData);
    const QString name = CellName(FUndoData);
    // After CancelDelete, a successful Recover or an import, FUndoData is empty, so both halves
    // come out empty.
    if (mac.isEmpty() || name.isEmpty())
        return false;
    Insert(name, mac);
    FUndoData.clear();
    return true;
}

bool TDeviceRegistry::DoImportDevIDFile(const QString& fileName)
{
    if (!QFile::exists(fileName))
        return false;
    // An import ends the chance to undo an earlier delete.
    FUndoData.clear();
    const QString replace = MacForReplace;
    MacForReplace.clear(); // an "Import" is used up by its attempt

    const DeviceIdentityFile::TReadResult read = DeviceIdentityFile::Read(fileName);
    if (read.ExtractFailed) {
        ShowErrorMessage(QStringLiteral("Unable import destination ") + fileName);
        return false;
    }
    if (!read.Identity || read.Identity->Name.isEmpty() || read.Identity->Mac.isEmpty())
        return false;
    // The rows of the registry join MAC and name with the separator: a
    // field holding it would be cut at the wrong place, and a later rename
    // or delete would reach another device.
    if (read.Identity->Name.contains(Separator) || read.Identity->Mac.contains(Separator)) {
        LogFileAdd(QStringLiteral("TRegForm.DoImportDevIDFile: %1 refused: a field holds the row separator").arg(fileName));
        return false;
    }
    const TDeviceIdentity& other = *read.Identity;
    // A file carrying this device's own MAC would repeat row 0 of the registry; it is refused
    // before any database work.
    if (other.Mac == FOwn.Mac)
        return false;
    try {
        TSqliteTransaction tx(FDb);
        // Delete runs before Exists, so importing a device over its own row works. With
        // MacForReplace equal to the file's MAC, the row is deleted, found absent, and reinserted
        // under the file's name.
        if (!replace.isEmpty())
            Delete(replace);
        if (Exists(other.Mac))
            return false; // rolled back: the replaced device stays
        Insert(other.Name, other.Mac);
        tx.Commit();
    } catch (const TSqlError& e) {
        LogFileAdd(QStringLiteral("TRegForm.DoImportDevIDFile error: ") + e.Message());
        ShowErrorMessage(e.Message());
        return false;
    }
    return true;
}

} // namespace qm
