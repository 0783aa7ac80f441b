#pragma once
#include <QString>

namespace qm {

// Where the program keeps its files. The Documents folder is the user's
// (QStandardPaths::DocumentsLocation); the data folder is "Quillmere" in it,
// spelled the same everywhere; the database folder is "Data" in the data
// folder. Tests point the Documents folder at a temporary folder.
namespace AppPaths {

QString DocumentsDir();       // no trailing '/'
QString DataFolder();         // <Documents>/Quillmere
QString DatabaseDir();        // <Documents>/Quillmere/Data
QString DataSubFolder(const QString& name); // <Documents>/Quillmere/<name>
QString UserDatabasePath();   // <DatabaseDir>/user.s3db
QString LibraryDatabasePath(); // <DatabaseDir>/default_lib.s3db
QString ExePath();            // the program folder, with a trailing '/'
QString ProgramFile(const QString& relative); // a data file beside the program

void SetDocumentsDirOverride(const QString& dir); // empty: back to the real one
void SetExePathOverride(const QString& dir);

// Creates a folder (and its parents) private to the user (mode 0700); of
// one that is there already only the group's and others' bits are taken
// away (the owner's stay as the user set them).
bool MakePrivateFolder(const QString& dir);

} // namespace AppPaths
} // namespace qm
