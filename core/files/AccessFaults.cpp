/*
 * Finds why the running account cannot reach a folder or file, and turns each finding into a
 * sentence that ends with a shell command or step to mend it. ToFolder walks a folder's path from
 * the root down, while ToFile and ToOwn check one path. Each stops at its first problem and
 * records it as a TFault built by Made, which keeps the owner and permission bits that stat
 * reported. Sentence renders one fault with a remedy chosen by Fix, and Clauses and Message join
 * several. Rights are tested with faccessat(AT_EACCESS) and ownership against geteuid, so
 * effective ids decide.
 */
#include "core/files/AccessFaults.h"
#include "core/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::AccessFaults {
namespace {

QByteArray Encoded(const QString& path) { return QFile::encodeName(path); }
QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

// Whether this account (its effective rights) may do `mode` on the path;
// errno says why not.
bool May(const QString& path, int mode) { return ::faccessat(AT_FDCWD, Encoded(path).constData(), mode, AT_EACCESS) == 0; }

QString UserName(uid_t uid)
{
    const passwd* user = ::getpwuid(uid);
    // An id with no passwd entry is shown as its number.
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(uid);
}

bool IsBelow(const QString& path, const QString& folder)
{
    // The added slash keeps /data2 from counting as inside /data. Both paths are compared as plain
    // strings, without resolving links.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The path as a word of the shell: between single quotes, so that nothing
// in a name is taken for the shell's own.
QString ShellWord(const QString& path)
{
    // A quote inside the name becomes '\'' (close, escaped quote, reopen), so it's yields
    // 'it'\''s'.
    QString quoted = Native(path);
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

TFault Made(const QString& path, const struct stat& st, const QString& what, const QString& holds, const QString& cannot,
            int error)
{
    TFault f;
    f.Path = path;
    f.What = what;
    f.Holds = holds;
    f.IsFolder = S_ISDIR(st.st_mode);
    f.DataTree = IsBelow(path, QDir::cleanPath(AppPaths::DataFolder()));
    f.Cannot = cannot;
    f.Error = error;
    f.Known = true;
    f.Owner = st.st_uid;
    // The mask keeps the permission bits together with the setuid, setgid and sticky bits.
    f.Mode = st.st_mode & 07777;
    return f;
}

// The owner's bits a fault needs.
uint NeededBits(const TFault& f)
{
    // A file needs read and write. A folder in the data tree needs all three bits. Another folder
    // that could not be opened needs only search, so the owner needs just 0100.
    if (!f.IsFolder)
        return 0600;
    if (f.DataTree)
        return 0700;
    if (f.Cannot == QLatin1String("open"))
        return 0100;
    return 0700;
}

} // namespace

QString Account() { return UserName(::geteuid()); }

QList<TFault> ToFolder(const QString& folder, const QString& what, const QString& holds, bool mayMake)
{
    QList<TFault> faults;
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString documents = QDir::cleanPath(AppPaths::DocumentsDir());
    const QStringList parts = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // how a folder on the way is called
    const auto onTheWay = [&](const QString& path) {
        return path == documents ? QStringLiteral("your Documents folder") : QStringLiteral("the folder");
    };
    const QString inIt = holds.isEmpty() ? QString() : QStringLiteral("which holds ") + holds;
    QString parent;
    // The target /home/a/Vault is checked as /, /home, /home/a and /home/a/Vault. parent holds the
    // previous step and is empty only while / is checked, so a missing root is never blamed on a
    // parent.
    for (int i = -1; i < parts.size(); ++i) {
        const QString current = i < 0 ? QStringLiteral("/") : parent + (parent == QLatin1String("/") ? QString() : QStringLiteral("/")) + parts.at(i);
        const bool isTarget = current == target;
        const QString name = isTarget ? what : onTheWay(current);
        struct stat st {};
        if (::stat(Encoded(current).constData(), &st) != 0) {
            // A folder that is not there is to be made in the one above, or
            // is missing (the caller says so); one that cannot be looked at
            // lies in a folder named already.
            if (errno == ENOENT && mayMake && !parent.isEmpty() && !May(parent, W_OK | X_OK)) {
                // errno is taken from the failed faccessat before the second stat can overwrite
                // it.
                const int error = errno;
                struct stat up {};
                if (::stat(Encoded(parent).constData(), &up) == 0) {
                    faults << Made(parent, up, onTheWay(parent), QString(),
                                   QStringLiteral("make the folder %1 in").arg(Native(target)), error);
                }
            }
            return faults;
        }
        if (!S_ISDIR(st.st_mode)) {
            TFault f = Made(current, st, name, inIt, QStringLiteral("open"), 0);
            // Made set IsFolder from the mode, so it is set again here so that Sentence says "it
            // is not a folder" and Fix asks for a folder in its place.
            f.IsFolder = true; // what it should be
            faults << f;
            return faults;
        }
        // Passing through a folder needs only search rights. Read and write are asked only of the
        // target.
        if (!May(current, X_OK)) {
            faults << Made(current, st, name, inIt, QStringLiteral("open"), errno);
            return faults;
        }
        if (isTarget && !May(current, R_OK)) {
            faults << Made(current, st, name, inIt, QStringLiteral("read"), errno);
            return faults;
        }
        if (isTarget && !May(current, W_OK)) {
            faults << Made(current, st, name, inIt, QStringLiteral("write to"), errno);
            return faults;
        }
        parent = current;
    }
    return faults;
}

QList<TFault> ToFile(const QString& path, const QString& what)
{
    struct stat st {};
    if (::stat(Encoded(path).constData(), &st) != 0)
        return {}; // missing, or in a folder that keeps this account out (named as such)
    if (!S_ISREG(st.st_mode)) {
        // Error 0 marks a wrong kind of object. IsFolder is cleared even when a folder stands
        // there, so the fault asks for a file.
        TFault f = Made(path, st, what, QString(), QStringLiteral("open"), 0);
        f.IsFolder = false;
        return {f};
    }
    if (!May(path, R_OK))
        return {Made(path, st, what, QString(), QStringLiteral("read"), errno)};
    if (!May(path, W_OK))
        return {Made(path, st, what, QString(), QStringLiteral("write to"), errno)};
    return {};
}

QList<TFault> ToOwn(const QString& path, const QString& what, const QString& holds)
{
    struct stat st {};
    if (::stat(Encoded(path).constData(), &st) != 0)
        return {};
    const bool folder = S_ISDIR(st.st_mode);
    QString why;
    // Ownership is checked first. For a folder, group or other write (022) lets other accounts add
    // or remove entries. For a file, 066 covers their read and write, so mode 0640 gives 040 and
    // is refused.
    if (st.st_uid != ::geteuid())
        why = QStringLiteral("another account owns it");
    else if (folder && (st.st_mode & 022) != 0)
        why = QStringLiteral("other accounts may put files in it or take them away");
    else if (!folder && (st.st_mode & 066) != 0)
        why = QStringLiteral("other accounts may read or change it");
    if (why.isEmpty())
        return {};
    TFault f = Made(path, st, what, holds.isEmpty() ? QString() : QStringLiteral("which holds ") + holds,
                    QStringLiteral("safely use"), 0);
    f.Why = why;
    return {f};
}

QString OwnerAndMode(const TFault& f)
{
    if (!f.Known)
        return {};
    return QStringLiteral("it belongs to %1 and its mode is %2")
        .arg(UserName(f.Owner), QStringLiteral("%1").arg(f.Mode, 4, 8, QLatin1Char('0')));
}

QString Fix(const TFault& f)
{
    if (!f.Why.isEmpty()) {
        // The account's alone: its own, and nothing for group and others (a
        // folder keeps what they may read).
        const QString word = ShellWord(f.Path);
        // For a folder only group and other write is removed, while a file loses all group and
        // other rights. A chmod follows a chown only if the mode still exposes the path.
        const bool exposed = f.IsFolder ? (f.Mode & 022) != 0 : (f.Mode & 066) != 0;
        const QString chmod = QStringLiteral("chmod %1 %2").arg(f.IsFolder ? QStringLiteral("go-w") : QStringLiteral("go-rwx"), word);
        if (f.Owner == ::geteuid())
            return chmod;
        const QString chown = QStringLiteral("sudo chown %1 %2 (as an administrator)").arg(Account(), word);
        return exposed ? chown + QStringLiteral(", then ") + chmod : chown;
    }
    if (f.Error == EROFS)
        return QStringLiteral("make the disk holding it writable (it is mounted read-only)");
    // Among the faults made here, Error is 0 only for a wrong kind of object, since ToOwn's faults
    // carry a Why and were handled above.
    if (f.Error == 0)
        return f.IsFolder ? QStringLiteral("put a folder in its place (move what lies there aside)")
                          : QStringLiteral("put the file back in its place (move what lies there aside)");
    const QString word = ShellWord(f.Path);
    const uint needed = NeededBits(f);
    const bool otherOwner = f.Known && f.Owner != ::geteuid();
    const bool modeShort = f.Known && (f.Mode & needed) != needed;
    // Example: a file the account owns with mode 0444 that cannot be written needs 0600. 0444 &
    // 0600 = 0400, so the mode falls short and the remedy is "chmod 600 '<path>'".
    const QString chmod = f.DataTree || !f.IsFolder
        ? QStringLiteral("chmod %1 %2").arg(QString::number(needed, 8), word)
        : QStringLiteral("chmod u+rwx %1").arg(word); // (the account's own folder: all of it for it)
    if (otherOwner) {
        // A folder of the system (above the home folder) is not given to
        // the account: it is only to let the account pass.
        const QString home = QDir::cleanPath(QDir::homePath());
        if (f.IsFolder && !f.DataTree && !IsBelow(f.Path, home))
            return QStringLiteral("sudo chmod a+x %1 (as an administrator)").arg(word);
        const QString chown = QStringLiteral("sudo chown %1%2 %3 (as an administrator)")
                                  .arg(f.IsFolder && f.DataTree ? QStringLiteral("-R ") : QString(), Account(), word);
        return modeShort ? chown + QStringLiteral(", then ") + chmod : chown;
    }
    if (modeShort)
        return chmod;
    // The owner and bits are right, yet access was denied.
    return f.IsFolder ? QStringLiteral("give your account read, write and search access to it (its access list or "
                                       "attributes keep it out)")
                      : QStringLiteral("give your account read and write access to it (its access list or attributes "
                                       "keep it out)");
}

QString Sentence(const TFault& f)
{
    // Why comes first, then the system's text for errno, then the wrong kind of object.
    const QString reason = !f.Why.isEmpty() ? f.Why
        : f.Error != 0                  ? QString::fromLocal8Bit(std::strerror(f.Error))
        : f.IsFolder                    ? QStringLiteral("it is not a folder")
                                        : QStringLiteral("it is not a file");
    QString s = QStringLiteral("cannot %1 %2 %3 (%4)").arg(f.Cannot, f.What, Native(f.Path), reason);
    if (!f.Holds.isEmpty())
        s += QStringLiteral(", ") + f.Holds;
    const QString owner = OwnerAndMode(f);
    // On a read-only mount the owner and mode are left out, since the remedy lies in the mount.
    if (!owner.isEmpty() && f.Error != EROFS)
        s += QStringLiteral(": ") + owner;
    return s + QStringLiteral(". To mend it: ") + Fix(f) + QLatin1Char('.');
}

QString Clauses(const QList<TFault>& faults, const QString& who)
{
    if (faults.isEmpty())
        return {};
    QStringList sentences;
    for (const TFault& f : faults)
        sentences << QStringLiteral("it ") + Sentence(f);
    // Every sentence starts with "it cannot …", and the line naming the account is added once
    // after all of them.
    return sentences.join(QLatin1Char(' ')) + QStringLiteral(" %1 runs as %2.").arg(who, Account());
}

QString Message(const QList<TFault>& faults, const QString& who, const QString& nothingChanged, const QString& after)
{
    if (faults.isEmpty())
        return {};
    const QString account = QStringLiteral("%1 runs as %2.").arg(who, Account());
    if (faults.size() == 1)
        return QStringLiteral("%1 %2 %3 %4 Once it is mended, %5.")
            .arg(who, Sentence(faults.first()), account, nothingChanged, after);
    // Several faults give a count line, one bullet (U+2022) per fault and a closing line. A single
    // fault gives one paragraph.
    QString text = QStringLiteral("%1 cannot reach %2 of its files and folders. %3\n").arg(who).arg(faults.size()).arg(account);
    for (const TFault& f : faults)
        text += QStringLiteral("\n\u2022 It ") + Sentence(f);
    return text + QStringLiteral("\n\n%1 Once each is mended, %2.").arg(nothingChanged, after);
}

} // namespace qm::AccessFaults
