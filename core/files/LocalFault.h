#pragma once
#include <QString>
#include <stdexcept>

namespace qm {

// A failure that lies with this computer (a full disk, a disk that fails to
// read or write, memory) and not with a file read from outside: such a file
// is never blamed for it ("incorrect or corrupt"), and the user is told what
// went wrong here instead.
struct TLocalFault {
    QString Message;       // for the user; DiskSpace::FullMessage for a full disk
    bool DiskFull = false; // no room was left on a disk
    bool IsSet() const { return !Message.isEmpty(); }
};

// A local fault thrown by work that is not the database's own (a file the
// work writes beside its files).
class TLocalFaultError : public std::runtime_error {
public:
    explicit TLocalFaultError(const TLocalFault& fault) : std::runtime_error(fault.Message.toStdString()), FFault(fault) {}
    const TLocalFault& Fault() const { return FFault; }

private:
    TLocalFault FFault;
};

} // namespace qm
