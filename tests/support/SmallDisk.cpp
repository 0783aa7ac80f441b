/*
 * Runs a test body in a forked child that mounts a small tmpfs over a folder in private
 * namespaces, so writes there meet a real disk's end. Run refuses when other threads exist, forks,
 * and the child enters its namespaces, mounts and runs the body, exiting 0 or 1 by the
 * expectations that failed during it. Fill, Release and SetReadOnly act on that mount from inside
 * the body.
 */
#include "SmallDisk.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::test {
namespace {

bool WriteText(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// A mount namespace of its own for this (single-threaded) child; a user
// namespace too when it is not root, mapping this user to root in it.
bool EnterOwnNamespace()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // An unprivileged process must deny setgroups before it may write gid_map; the result of
        // this write is not checked.
        WriteText("/proc/self/setgroups", "deny");
        // Maps one id, this user's, to 0 inside the namespace: uid 1000 becomes root there.
        if (!WriteText("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1")
            || !WriteText("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1"))
            return false;
    }
    // Nothing mounted here reaches the parent.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// How many threads this process runs.
int ThreadCount()
{
    int count = 0;
    // Each entry other than . and .. is one thread; when the folder cannot be read the count is 0,
    // and Run goes ahead.
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;
        ::closedir(tasks);
    }
    return count;
}

QByteArray FillerPath(const QString& folder) { return QFile::encodeName(folder + QStringLiteral("/filler")); }

} // namespace

const char* TSmallDisk::SkipReason(int status)
{
    switch (status) {
    case Unavailable:
        return "no mount namespace for a disk of its own on this system";
    case NotAlone:
        return "other threads run in this process (earlier tests of a whole executable run): run the test alone, "
               "as ctest does";
    default:
        return nullptr;
    }
}

int TSmallDisk::Run(const QString& folder, qint64 bytes, const std::function<void()>& body)
{
    if (ThreadCount() > 1)
        return NotAlone;
    // Flushed before the fork, so the child does not inherit buffered output and write it a second
    // time.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0)
        return Unavailable;
    if (child == 0) {
        const QByteArray target = QFile::encodeName(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (!EnterOwnNamespace() || ::mount("tmpfs", target.constData(), "tmpfs", 0, options.constData()) != 0)
            ::_exit(Unavailable);
        // Only what fails in here counts (the parent may have failed before).
        const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        // Marks where the child's own results start in the result list it shares with the parent's
        // earlier ones.
        const int partsBefore = result->total_part_count();
        body();
        bool failed = false;
        for (int i = partsBefore; i < result->total_part_count(); ++i)
            failed = failed || result->GetTestPartResult(i).failed();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(failed ? 1 : 0);
    }
    int status = 0;
    // Retries only when a signal interrupts the wait.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal adds a failure in the parent and counts as 1, never as
    // Unavailable or NotAlone.
    if (!WIFEXITED(status)) {
        ADD_FAILURE() << "the child on the small disk ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return 1;
    }
    return WEXITSTATUS(status);
}

void TSmallDisk::Fill(const QString& folder, qint64 left)
{
    const QByteArray path = FillerPath(folder);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray chunk(64 * 1024, 'f');
    // Writes 64 KiB chunks until the disk refuses, then halves the size down to one byte, so even
    // the last free bytes are taken.
    for (qint64 size = chunk.size(); size > 0; size /= 2) {
        while (::write(fd, chunk.constData(), size_t(size)) > 0) {
        }
    }
    struct stat st {};
    ::fstat(fd, &st);
    struct statvfs disk {};
    ::fstatvfs(fd, &disk);
    const qint64 page = qint64(disk.f_frsize);
    // Rounds left up to whole blocks: with 4096-byte blocks, a left of 5000 gives 8192 bytes cut
    // off the filler's end.
    const qint64 give = (left + page - 1) / page * page;
    // A filler smaller than give is cut to zero rather than to a negative size.
    ASSERT_EQ(::ftruncate(fd, std::max<qint64>(0, qint64(st.st_size) - give)), 0);
    ::close(fd);
}

// Fill appends, so a second Fill without Release grows the same file and trims the combined size.
void TSmallDisk::Release(const QString& folder) { ::unlink(FillerPath(folder).constData()); }

bool TSmallDisk::SetReadOnly(const QString& folder, bool readOnly)
{
    // MS_REMOUNT changes only the flags of the mount already on the folder; without MS_RDONLY it
    // turns writable again.
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return ::mount(nullptr, QFile::encodeName(folder).constData(), nullptr, flags, nullptr) == 0;
}

} // namespace qm::test
