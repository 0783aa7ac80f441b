#pragma once
#include <QString>

namespace qm {
class TSqliteConnection;

// The content a new user database starts with, beyond its fixed rows.
namespace DefaultContent {

// The identity of the default destination, the same on every installation.
inline constexpr const char* DefaultDestinationUnickID = "3HKT8FYOFNY42OB2SK6DLJ581L6EJF7T";
inline constexpr const char* DefaultDestinationName = "Quillmere";
// The product's web site, opened by the default destination.
inline constexpr const char* ProductWebSite = "https://www.quillmere.example";

// The default destination's script: six steps, every line ended by a
// single line feed.
QString DefaultScript();

// Inserts the default destination (group 0, position 1) with its script
// stored encrypted in COMMANDTEXT and COMMANDTEXT2 (CT2ENCRYPTED 1).
// Throws TSqlError.
void InsertDefaultDestination(TSqliteConnection& db, double now);

// The default lock-screen picture beside the program.
QString DefaultPicturePath();
// Inserts the default lock-screen picture (type 3, code "def", name
// "def1"). Throws TSqlError, also when the picture file cannot be read.
void InsertDefaultPicture(TSqliteConnection& db);

} // namespace DefaultContent
} // namespace qm
