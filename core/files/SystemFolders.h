#pragma once
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace qm {

// The system's special folders and volumes, for the file picker and the
// browser helpers.

// The path of a standard folder as the system reports it (empty when it has
// none); created first when canCreate is true.
QString GetSpecialFolderPath(QStandardPaths::StandardLocation folder, bool canCreate);

// The root of every mounted, ready volume the user may browse ("/" first).
QStringList GetDriveList();

// True when the volume holding the path is mounted and reports a size.
bool DriveReady(const QString& drive);

// Nothing to do on this desktop.
void ShowInMSExplorer(const QString& filePath);
// The shared-pictures folder of a device; the desktop has none: empty.
QString getSDCardPath();

} // namespace qm
