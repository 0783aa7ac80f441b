/*
 * Finds which sockets listen on a TCP port, and who owns them, by reading the kernel's tables
 * under a proc root. PortHolderSockets scans net/tcp and net/tcp6 for entries in the listening
 * state on the port and sorts them by inode. PortHolders then adds an account name from each uid.
 * It also walks every numeric process folder, matching its fd link targets against
 * "socket:[<inode>]" to take the pid and comm name. The root is a parameter, so any tree laid out
 * like /proc can be read.
 */
#include "platform/net/PortHolders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace qm {
namespace {

// The state of a listening socket in the kernel's tables.
constexpr char kListen[] = "0A";

// Lines of <procRoot>/net/tcp or tcp6: "sl local rem st tx:rx tr:when
// retrnsmt uid timeout inode ...", the local end as "<address>:<port>" in
// hex.
void ReadSocketTable(const QString& path, std::uint16_t port, QList<TPortHolder>& holders)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The table writes ports as four upper-case hex digits after the address, so the suffix is
    // built the same way: port 80 gives ":0050", port 8080 gives ":1F90". endsWith then matches
    // the port alone, whatever the address before it.
    const QByteArray localPort = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    file.readLine(); // the heading
    while (!file.atEnd()) {
        // simplified() collapses the padding runs of spaces, so split gives one field per column:
        // 1 local end, 3 state, 7 uid, 9 inode.
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() < 10 || !fields.at(1).endsWith(localPort) || fields.at(3) != kListen)
            continue;
        bool uidOk = false;
        bool inodeOk = false;
        TPortHolder holder;
        holder.Uid = fields.at(7).toUInt(&uidOk);
        holder.Inode = fields.at(9).toULongLong(&inodeOk);
        // A line whose uid or inode does not parse is skipped, and so is inode 0, since
        // FindProcesses finds owners only by inode.
        if (uidOk && inodeOk && holder.Inode != 0)
            holders << holder;
    }
}

QString AccountName(std::uint32_t uid)
{
    // sysconf returns -1 when the system sets no bound; 16384 bytes are taken then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(std::size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // A uid with no entry, or a failed lookup, leaves the account empty.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

QByteArray LinkTarget(const QByteArray& path)
{
    // readlink does not add a NUL, so the returned length is used. A "socket:[<inode>]" target is
    // at most 29 bytes and fits; longer targets are cut and match no key.
    char target[64];
    const ssize_t n = ::readlink(path.constData(), target, sizeof(target));
    return n > 0 ? QByteArray(target, qsizetype(n)) : QByteArray();
}

// Finds the processes whose open files include the sockets.
void FindProcesses(const QString& procRoot, QList<TPortHolder>& holders)
{
    QHash<QByteArray, int> byLink; // "socket:[<inode>]" -> index into holders
    for (int i = 0; i < holders.size(); ++i)
        byLink.insert("socket:[" + QByteArray::number(holders.at(i).Inode) + ']', i);
    // Counts the sockets still without an owner, so the walk can stop early.
    int left = int(byLink.size());
    const QStringList pids = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool numeric = false;
        const int pid = name.toInt(&numeric);
        // Skips entries such as "self" or "sys" that are not process folders.
        if (!numeric)
            continue;
        const QString fdFolder = procRoot + QLatin1Char('/') + name + QStringLiteral("/fd");
        // The fd entries are links to sockets, not regular files, and entryList lists such links
        // only with System. A folder this user may not read gives an empty list, and that process
        // is passed over.
        const QStringList fds = QDir(fdFolder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        for (const QString& fd : fds) {
            const auto it = byLink.constFind(LinkTarget(QFile::encodeName(fdFolder + QLatin1Char('/') + fd)));
            if (it == byLink.constEnd())
                continue;
            TPortHolder& holder = holders[*it];
            if (holder.Pid)
                continue; // a socket shared by several processes: the first names it
            holder.Pid = pid;
            QFile comm(procRoot + QLatin1Char('/') + name + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly))
                holder.Program = QString::fromLocal8Bit(comm.readAll().trimmed());
            // Once every socket has an owner, the remaining processes are not read.
            if (--left == 0)
                return;
        }
    }
}

} // namespace

QList<TPortHolder> PortHolderSockets(std::uint16_t port, const QString& procRoot)
{
    QList<TPortHolder> holders;
    ReadSocketTable(procRoot + QStringLiteral("/net/tcp"), port, holders);
    ReadSocketTable(procRoot + QStringLiteral("/net/tcp6"), port, holders);
    std::sort(holders.begin(), holders.end(),
              [](const TPortHolder& a, const TPortHolder& b) { return a.Inode < b.Inode; });
    return holders;
}

QList<TPortHolder> PortHolders(std::uint16_t port, const QString& procRoot)
{
    QList<TPortHolder> holders = PortHolderSockets(port, procRoot);
    // Each account is looked up before the process walk, so a socket whose process is never found
    // still has its owner's name.
    for (TPortHolder& holder : holders)
        holder.Account = AccountName(holder.Uid);
    // With no sockets, the walk of every process folder is skipped.
    if (!holders.isEmpty())
        FindProcesses(procRoot, holders);
    return holders;
}

} // namespace qm
