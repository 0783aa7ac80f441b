#pragma once
#include <QString>

namespace qm {

// The name a received file is given. The name comes from the other side
// and is not trusted: only its last part is kept (no folder separator of
// either kind), control characters go, leading dots and blanks go (no
// hidden file, no ".."), the name is kept within 200 bytes of UTF-8, and
// what is left empty becomes "received file".
QString BareFileName(const QString& offered);

// A name in the folder under which neither the file nor the file followed
// by the suffix exists: the name itself, else "name (1).ext", "name (2).ext"...
QString FreeFileName(const QString& folder, const QString& bareName, const QString& suffix);

} // namespace qm
