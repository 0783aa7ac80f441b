/*
 * Runs a probe of a database file on a worker thread and hands back its verdict only while the
 * file and its log are unchanged. Begin starts the task, and FMutex guards the shared FPath and
 * FResult. Take and Abandon each move the future out under that lock and clear both fields, so one
 * Begin feeds at most one of them. Both then wait outside the lock. Wait only waits and leaves the
 * result in place.
 */
#include "core/db/ProbeAhead.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace qm::DatabaseFileCheck {

TProbeAhead::TFileStamp TProbeAhead::FileStampOf(const QString& path)
{
    // A default stamp has Exists false and all fields zero, so a missing log and an empty one
    // compare equal.
    TFileStamp stamp;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    // An empty log holds nothing: SQLite makes one as it opens a file in
    // WAL mode, and it changes nothing of what the probe read.
    if (path.endsWith(QLatin1String("-wal")) && st.st_size == 0)
        return stamp;
    stamp.Exists = true;
    stamp.Device = st.st_dev;
    stamp.Inode = st.st_ino;
    stamp.Size = st.st_size;
    // Seconds and nanoseconds folded into one count: 5 s and 7 ns give 5000000007.
    stamp.ChangedNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return stamp;
}

TProbeAhead::TPairStamp TProbeAhead::StampOf(const QString& path)
{
    return {FileStampOf(path), FileStampOf(path + QStringLiteral("-wal"))};
}

void TProbeAhead::Begin(const QString& path)
{
    const std::lock_guard<std::mutex> lock(FMutex);
    // FResult stays valid until Take or Abandon clears it, so a second Begin before then does
    // nothing.
    if (FResult.valid() || path.isEmpty() || !FileStampOf(path).Exists)
        return;
    FPath = path;
    FResult = std::async(std::launch::async, [path] {
                  TResult r;
                  // Checked before the probe, so Abandon removes only what the probe made.
                  r.MadeLog = !QFile::exists(path + QStringLiteral("-wal"));
                  r.MadeShm = !QFile::exists(path + QStringLiteral("-shm"));
                  const TPairStamp before = StampOf(path);
                  // Other connections may open the file meanwhile: what
                  // SQLite makes beside it stays.
                  r.Probe = Probe(path, false);
                  r.Stamp = StampOf(path);
                  r.Steady = before == r.Stamp;
                  return r;
              }).share();
}

void TProbeAhead::Wait()
{
    std::shared_future<TResult> result;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        // The future is copied under the lock and waited on outside it, so Begin and Take are not
        // blocked meanwhile.
        result = FResult;
    }
    if (result.valid())
        result.wait();
}

std::optional<TProbe> TProbeAhead::Take(const QString& path)
{
    std::shared_future<TResult> result;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (!FResult.valid() || FPath != path)
            return std::nullopt;
        result = std::move(FResult);
        FResult = {};
        FPath.clear();
    }
    const TResult& r = result.get();
    if (!r.Steady || !(StampOf(path) == r.Stamp))
        return std::nullopt;
    return r.Probe;
}

void TProbeAhead::Abandon()
{
    std::shared_future<TResult> result;
    QString path;
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        result = std::move(FResult);
        FResult = {};
        path.swap(FPath);
    }
    if (!result.valid())
        return;
    const TResult& r = result.get();
    const QString wal = path + QStringLiteral("-wal");
    if (r.MadeLog && QFile::exists(wal) && QFileInfo(wal).size() == 0)
        QFile::remove(wal);
    // The shared-memory file is kept while any log is still there.
    if (r.MadeShm && !QFile::exists(wal))
        QFile::remove(path + QStringLiteral("-shm"));
}

TProbeAhead& VaultProbeAhead()
{
    static TProbeAhead ahead;
    return ahead;
}

} // namespace qm::DatabaseFileCheck
