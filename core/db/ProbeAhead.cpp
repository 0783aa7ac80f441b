#include "core/db/ProbeAhead.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace qm::DatabaseFileCheck {

TProbeAhead::TFileStamp TProbeAhead::FileStampOf(const QString& path)
{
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
    stamp.ChangedNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return stamp;
}

TProbeAhead::TPairStamp TProbeAhead::StampOf(const QString& path)
{
    return {FileStampOf(path), FileStampOf(path + QStringLiteral("-wal"))};
}

namespace {
// Whether this account may read and write the file, its journal files that
// are there, and its folder. A pair it may not is left to the start's look,
// which names what it may not do: a probe would still write the
// shared-memory file of a log it may only read.
bool MayReadAndWrite(const QString& path)
{
    const auto may = [](const QString& file, int mode) {
        return ::faccessat(AT_FDCWD, QFile::encodeName(file).constData(), mode, AT_EACCESS) == 0;
    };
    if (!may(QFileInfo(path).absolutePath(), R_OK | W_OK | X_OK) || !may(path, R_OK | W_OK))
        return false;
    for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (may(path + side, F_OK) && !may(path + side, R_OK | W_OK))
            return false;
    return true;
}
} // namespace

void TProbeAhead::Begin(const QString& path)
{
    const std::lock_guard<std::mutex> lock(FMutex);
    if (FResult.valid() || path.isEmpty() || !FileStampOf(path).Exists || !MayReadAndWrite(path))
        return;
    FPath = path;
    FResult = std::async(std::launch::async, [path] {
                  TResult r;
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

TProbeAhead& VaultProbeAhead()
{
    static TProbeAhead ahead;
    return ahead;
}

} // namespace qm::DatabaseFileCheck
