#pragma once
#include <QString>

namespace qm {

// Renames the file to newFileName in the same folder. False without a word
// when the file does not exist. Refused (logged "Cannot rename file " with
// the path, false) when the new name is not a bare name, when a file of that
// name exists already, or when the rename fails. Shows nothing: workers call
// it too.
bool RenameFile(const QString& filePath, const QString& newFileName);

} // namespace qm
