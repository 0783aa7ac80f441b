#pragma once

namespace qm {

// Opens the program's one data module when none exists yet (connections,
// daily backup, schema ladders); it lives until FreeDataModule or the end
// of the process. False when the program must end (the error was shown).
bool EnsureDataModule();
void FreeDataModule();

} // namespace qm
