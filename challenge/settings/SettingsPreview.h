#pragma once

namespace qm {

// Connects the settings window's preview to the challenge: a layout runs a
// challenge whose outcome has no effect; "None" shows the thank-you screen
// with the program's own picture.
void InstallSettingsPreview();

} // namespace qm
