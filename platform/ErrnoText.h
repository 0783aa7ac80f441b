#pragma once
#include <QString>

#include <cerrno>
#include <cstring>

namespace qm {

// The system's words for the error of the last failed call (errno).
inline QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace qm
