#pragma once
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

// A socket that keeps a TCP port from being listened on, and what the
// system tells about its owner.
struct TPortHolder {
    quint64 Inode = 0;
    std::uint32_t Uid = 0;
    QString Account;          // the account of Uid; empty when it has no name
    std::optional<int> Pid;   // unknown when this user may not look into the owner's files
    QString Program;          // the owner's program name; empty when unknown
};

// The sockets that hold the TCP port on some address (listening, or bound
// and not listening), over IPv4 and IPv6, read from <procRoot>/net/tcp and
// tcp6; each with its owner: the account from the socket's user id, the
// process from the <procRoot>/<pid>/fd/ links to the socket and the program
// name from <procRoot>/<pid>/comm. Another account's process is found only
// where this user may read its fd folder (root may). Sorted by inode.
QList<TPortHolder> PortHolders(std::uint16_t port, const QString& procRoot = QStringLiteral("/proc"));

// Only the sockets, without looking for their processes (cheap: two small
// files read). Their Inode and Uid are set.
QList<TPortHolder> PortHolderSockets(std::uint16_t port, const QString& procRoot = QStringLiteral("/proc"));

} // namespace qm
