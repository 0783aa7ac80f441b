#pragma once

namespace qm {

// Opens the program's one data module when none exists yet (connections,
// daily backup, schema ladders); it lives until FreeDataModule or the end
// of the process. False when the program must end (the error was shown).
// The start passes libraryAside: the picture library is then opened on a
// thread of its own while the start makes its windows, and
// DataModuleLibraryReady() waits for it.
bool EnsureDataModule(bool libraryAside = false);
// True once the module's picture library is open; false when the program
// must end (the error was shown).
bool DataModuleLibraryReady();
void FreeDataModule();

} // namespace qm
