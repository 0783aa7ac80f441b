#pragma once
#include <QString>

namespace qm {

// The display name of the partner of a downloaded partner archive
// (<CODE>.qma): the name of its first destination file, read in memory
// (within the size of a destination file).
// Empty when the file is no partner archive by its name, does not open
// under the archive password, holds no destination file, or that file
// cannot be read (logged).
QString GetPartnerNameFromArchive(const QString& fileName);

} // namespace qm
