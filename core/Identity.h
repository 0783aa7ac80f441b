#pragma once
#include <QString>

namespace qm {

// A new row identity: 32 characters drawn from the upper-case letters A to Z
// and the digits 0 to 8, from the system's cryptographic random source.
QString GenerateNewID();

} // namespace qm
