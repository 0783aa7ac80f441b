#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// The data folder tree under the user's Documents folder:
// <Documents>/Quillmere/<name>. AppPaths::DataSubFolder(name) gives the path.
namespace DataFolders {
inline constexpr const char* Sync = "QMSync";                       // device-identity exchange files
inline constexpr const char* SyncPartsImport = "QMSyncPartsImport"; // sync parts waiting to be merged
inline constexpr const char* SyncParts = "QMSyncParts";             // sync parts written after saves
inline constexpr const char* Splash = "QMSplash";
inline constexpr const char* Text = "QMText";       // text, CSV, HTML and XML exports
inline constexpr const char* Pics = "QMPics";       // picture packs, pictures from the clipboard
inline constexpr const char* Path = "QMPath";       // single-destination files, destination archives
inline constexpr const char* Key = "QMKey";
inline constexpr const char* System = "QMSystem";   // partner content, transfer token
inline constexpr const char* Logs = "QMLogs";       // daily log files
inline constexpr const char* Backups = "QMBackups"; // database backups

// The folders start-up makes, in the order it makes them (the root first).
QStringList DefaultFolders();
} // namespace DataFolders

// The user's Documents folder, without a trailing separator.
QString QMDir();

// Makes the data folder and its default sub-folders (each through
// CreateDir). True when all of them exist afterwards.
bool CreateDefaultDirs();

} // namespace qm
