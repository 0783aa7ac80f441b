/*
 * Builds the text the user reads while the endpoint's port is taken. With no holder known it gives
 * the system's error; otherwise each holder is described by program, process and account through
 * HolderWords and AccountWords. Descriptions that read the same are merged, and the rest are
 * joined with semicolons.
 */
#include "bridge/endpoint/PortNotice.h"

#include <QStringList>

namespace qm {
namespace {

QString AccountWords(const TPortHolder& holder, std::uint32_t ownUid)
{
    // The user's own uid is tested before the account name, so even a named own account reads
    // "your own account"; a name is preferred over the bare id.
    if (holder.Uid == ownUid)
        return QStringLiteral("your own account");
    if (!holder.Account.isEmpty())
        return QStringLiteral("the account \u201c%1\u201d").arg(holder.Account);
    return QStringLiteral("the account with user id %1").arg(holder.Uid);
}

QString HolderWords(const TPortHolder& holder, std::uint32_t ownUid)
{
    // Without a pid the holder is described by its account alone, and its program name is not
    // used.
    if (!holder.Pid)
        return QStringLiteral("a program of %1 (the system does not tell your account which one)")
            .arg(AccountWords(holder, ownUid));
    const QString program = holder.Program.isEmpty() ? QStringLiteral("a program") : QStringLiteral("\u201c%1\u201d").arg(holder.Program);
    return QStringLiteral("%1 (process %2) of %3").arg(program).arg(*holder.Pid).arg(AccountWords(holder, ownUid));
}

} // namespace

QString PortTakenNotice(std::uint16_t port, const QList<TPortHolder>& holders, std::uint32_t ownUid,
                        const QString& error)
{
    if (holders.isEmpty())
        return QStringLiteral("The browser extension cannot reach Quillmere: port %1 cannot be listened on (%2). "
                              "Another program may hold it; the system does not tell which. Quillmere tries again "
                              "every few seconds.")
            .arg(port)
            .arg(error);
    QStringList words;
    for (const TPortHolder& holder : holders) {
        const QString w = HolderWords(holder, ownUid);
        // Duplicates are found by the finished words, and the list keeps the order in which
        // holders first appear.
        if (!words.contains(w)) // one program on both loopback addresses
            words << w;
    }
    return QStringLiteral("The browser extension cannot reach Quillmere because another program holds port %1: %2. "
                          "Quillmere listens there as soon as the port is free.")
        .arg(port)
        .arg(words.join(QStringLiteral("; ")));
}

} // namespace qm
