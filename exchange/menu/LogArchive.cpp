/*
 * Rebuilds the log folder's zip archive through the loaded libzip wrapper. The folder's file names
 * are sorted case-insensitively, the last LogsToSend of them are read, and those ending in ".txt"
 * are added as deflated entries. The archive is written to a ".part" file and renamed over
 * "log.zip" only after libzip has closed it, so a failure before that point leaves an earlier
 * archive in place. Each failure throws std::runtime_error after discarding the open archive.
 */
#include "exchange/menu/LogArchive.h"
#include "core/text/NumberText.h"
#include "core/text/TextHelpers.h"
#include "core/zip/Libzip.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <stdexcept>

namespace qm {

TLogArchiveResult BuildLogArchive(const QString& logDir, const std::function<void(const QString&)>& progress)
{
    TLogArchiveResult result;
    // Hidden files are listed too, so they also take slots among the last LogsToSend. NoSort is
    // used because the list is sorted just below.
    QStringList files = QDir(logDir).entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    // An empty folder returns a result with an empty ZipPath and writes nothing.
    if (files.isEmpty())
        return result;
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) { return CompareLowerStr(a, b) < 0; });
    result.ZipPath = QDir(logDir).filePath(QStringLiteral("log.zip"));
    // The new archive is written beside the old one and replaces it at the end.
    const QString temp = result.ZipPath + QStringLiteral(".part");
    // A leftover ".part" from an earlier failed run is cleared before the new archive is opened on
    // that path.
    QFile::remove(temp);
    if (!Libzip().IsLoaded())
        throw std::runtime_error("cannot create the log archive: " + Libzip().Error);
    int error = 0;
    zip_t* archive = Libzip().Open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create the log archive");
    // libzip reads the added files at close; their contents are kept here
    // until then so a log written meanwhile cannot tear an entry.
    std::vector<QByteArray> contents;
    // At most LogsToSend buffers are pushed, so the vector never reallocates while libzip still
    // holds their data.
    contents.reserve(LogsToSend);
    const int total = int(files.size());
    // With 15 files, first is 4 and the loop reads indices 4 to 14; with 5 files, first is 0 and
    // all are read.
    const int first = std::max(0, total - LogsToSend);
    for (int i = first; i < total; ++i) {
        // Progress counts from first + 1, so with 15 files it reports 5 through 15.
        if (progress)
            progress(QStringLiteral("Read %1 from %2").arg(i + 1).arg(Counted(total, QStringLiteral("file"), QStringLiteral("files"))));
        const QString& name = files[i];
        // Other names, "log.zip" included, are skipped but have still used one of the slots.
        if (!name.endsWith(QLatin1String(".txt")))
            continue;
        QFile f(QDir(logDir).filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            Libzip().Discard(archive);
            throw std::runtime_error("cannot read the log " + name.toStdString());
        }
        contents.push_back(f.readAll());
        // The last argument 0 means libzip does not free the buffer; the QByteArray kept in
        // contents owns it.
        zip_source_t* source = Libzip().SourceBuffer(archive, contents.back().constData(), zip_uint64_t(contents.back().size()), 0);
        const zip_int64_t index =
            source ? Libzip().FileAdd(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            // A source that was never added is still the caller's to free; once FileAdd succeeds,
            // the archive owns it.
            if (source)
                Libzip().SourceFree(source);
            Libzip().Discard(archive);
            throw std::runtime_error("cannot add the log " + name.toStdString());
        }
        Libzip().SetFileCompression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
        result.Archived << name;
    }
    // A fixed 22-byte file is written instead, so the caller always finds a file at ZipPath when
    // the folder had files.
    if (result.Archived.isEmpty()) {
        // an archive with no entry: libzip writes no file at all
        Libzip().Discard(archive);
        QFile empty(temp);
        if (!empty.open(QIODevice::WriteOnly) || empty.write(QByteArray::fromHex("504b0506") + QByteArray(18, '\0')) != 22)
            throw std::runtime_error("cannot write the log archive");
        empty.close();
    } else if (Libzip().Close(archive) != 0) {
        Libzip().Discard(archive);
        throw std::runtime_error("cannot write the log archive");
    }
    // The old archive is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(result.ZipPath);
    if (!QFile::rename(temp, result.ZipPath))
        throw std::runtime_error("cannot replace the log archive");
    return result;
}

} // namespace qm
