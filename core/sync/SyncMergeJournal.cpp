/*
 * Keeps a note beside a sync part while it is merged and settles such notes at the next start.
 * Write stores three lines: the export point to 17 significant digits, the outgoing part's bare
 * file name, and 1 or 0 for whether the merge created that file. It replaces the note whole
 * through QSaveFile, after an fsync. Remove drops the note when the merge ends. Recover reads the
 * vault's LASTEXPORT once and compares each note with it: on a match the part is deleted,
 * otherwise the outgoing part the merge created is deleted and the part stays. Every note is
 * removed afterwards, except that of a merged part that cannot be deleted.
 */
#include "core/sync/SyncMergeJournal.h"

#include "core/DayNumber.h"
#include "core/LogFile.h"
#include "core/db/SqliteConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <unistd.h>

namespace qm::SyncMergeJournal {
namespace {

// PathFor appends this suffix, Recover lists notes by it, and Recover strips it by its length to
// get back the part's path.
const QString kSuffix = QStringLiteral(".merging");

// False when the file cannot be opened, exceeds 64 KiB, has fewer than three lines, or its first
// line is not a number; note may be partly filled then, and lines past the third are ignored.
bool ReadNote(const QString& path, TNote& note)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return false;
    // A note as Write leaves it, "12.5\nx.s3db\n1\n", splits into four entries, the last one
    // empty, so it passes the three-line check.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (lines.size() < 3)
        return false;
    bool ok = false;
    note.ExportPoint = lines.at(0).toDouble(&ok);
    note.OutgoingPart = lines.at(1);
    note.OutgoingCreated = lines.at(2) == QLatin1String("1");
    return ok;
}

// Failures are ignored here; Recover checks afterwards whether the file is still there.
void DeleteWithJournals(const QString& file)
{
    QFile::remove(file);
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

} // namespace

QString PathFor(const QString& part) { return part + kSuffix; }

bool Write(const QString& part, const TNote& note)
{
    QSaveFile file(PathFor(part));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = (QString::number(note.ExportPoint, 'g', 17) + QLatin1Char('\n')
                             + QFileInfo(note.OutgoingPart).fileName()
                             + QLatin1Char('\n') + (note.OutgoingCreated ? QLatin1Char('1') : QLatin1Char('0'))
                             + QLatin1Char('\n'))
                                .toUtf8();
    if (file.write(text) != text.size())
        return false;
    file.flush();
    ::fsync(file.handle());
    return file.commit();
}

void Remove(const QString& part) { QFile::remove(PathFor(part)); }

TSettled Recover(TSqliteConnection& user, const QString& importFolder, const QString& outgoingFolder)
{
    TSettled settled;
    const QDir folder(importFolder);
    const QStringList notes = folder.entryList({QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Hidden);
    if (notes.isEmpty())
        return settled;
    const QVariant stored = user.QueryValue(QStringLiteral("SELECT LASTEXPORT FROM OPTIONS"));
    // A missing or NULL LASTEXPORT counts as 0, so it matches only a note whose export point is 0.
    const double exportPoint = stored.isValid() && !stored.isNull() ? stored.toDouble() : 0;
    for (const QString& name : notes) {
        const QString notePath = folder.filePath(name);
        // For example, "/in/x.s3db.merging" gives the part "/in/x.s3db".
        const QString part = notePath.left(notePath.size() - kSuffix.size());
        TNote note;
        // An unreadable note is dropped without touching its part, which then waits to be merged
        // like any other.
        if (!ReadNote(notePath, note)) {
            LogFileAdd(QStringLiteral("SyncMergeJournal: unreadable note %1 removed").arg(notePath));
            QFile::remove(notePath);
            continue;
        }
        // (A note of an older version holds the local time the vault's
        // export point had before the upgrade turned it into UTC.)
        if (note.ExportPoint == exportPoint || StampOfLocalDayNumber(note.ExportPoint) == exportPoint) {
            DeleteWithJournals(part);
            // A part still present after the deletion keeps its note, so every later start finds
            // it merged again and never merges it a second time.
            if (QFileInfo::exists(part)) {
                settled.Kept << part;
                LogFileAdd(QStringLiteral("SyncMergeJournal: %1 was merged before the program stopped but cannot be "
                                          "deleted; it is not merged again")
                               .arg(part));
                continue;
            }
            settled.Deleted << part;
            LogFileAdd(QStringLiteral("SyncMergeJournal: %1 was merged before the program stopped; deleted").arg(part));
        } else {
            // Only a part of the merge's own, in the folder of outgoing parts.
            static const QRegularExpression kPartName(QStringLiteral("^\\d{12}\\.s3db$"));
            // Any other name becomes empty, so a note never reaches a file outside the outgoing
            // folder.
            note.OutgoingPart = kPartName.match(note.OutgoingPart).hasMatch()
                                    ? QDir(outgoingFolder).filePath(note.OutgoingPart)
                                    : QString();
            // A file that existed before the merge may hold rows written earlier, so only a file
            // the merge created goes.
            if (note.OutgoingCreated && !note.OutgoingPart.isEmpty())
                DeleteWithJournals(note.OutgoingPart);
            settled.Undone << part;
            LogFileAdd(QStringLiteral("SyncMergeJournal: the merge of %1 did not finish; its outgoing part %2 was "
                                      "removed and the part waits to be merged")
                           .arg(part, note.OutgoingCreated ? note.OutgoingPart : QStringLiteral("(none)")));
        }
        QFile::remove(notePath);
    }
    return settled;
}

} // namespace qm::SyncMergeJournal
