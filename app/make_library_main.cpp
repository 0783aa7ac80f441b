// Writes the picture library default_lib.s3db: the decoy faces the
// challenge mixes with the user's own.
//
//   qm-make-library [<target file>] [--if-missing] [--count N] [--seed S]
//
// Without a target it writes into the program's own database folder (the
// same one the program opens), creating the private data folders first.
// A library that is there is kept in a folder "kept-..." beside it before
// the new one takes its place (never while the program runs); one whose
// file is empty or missing beside a log that holds it is left for the
// program's start, which rebuilds it from the log.

#include "challenge/LibraryWriter.h"
#include "core/AppPaths.h"
#include "core/files/AccessFaults.h"
#include "core/db/SqliteConnection.h"
#include "platform/InstanceGuard.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    qm::TLibraryWriterOptions options;
    QString target;
    bool ifMissing = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--if-missing")) {
            ifMissing = true;
        } else if ((a == QLatin1String("--count") || a == QLatin1String("--seed")) && i + 1 < args.size()) {
            bool ok = false;
            const uint value = args[++i].toUInt(&ok);
            if (!ok) {
                std::fprintf(stderr, "qm-make-library: %s needs a number\n", a.toLocal8Bit().constData());
                return 2;
            }
            if (a == QLatin1String("--count"))
                options.Count = int(value);
            else
                options.Seed = value;
        } else if (!a.startsWith(QLatin1String("--")) && target.isEmpty()) {
            target = a;
        } else {
            std::fprintf(stderr, "usage: qm-make-library [<target file>] [--if-missing] [--count N] [--seed S]\n");
            return 2;
        }
    }
    const bool ownFolder = target.isEmpty();
    if (ownFolder) {
        qm::AppPaths::MakePrivateFolder(qm::AppPaths::DataFolder());
        qm::AppPaths::MakePrivateFolder(qm::AppPaths::DatabaseDir());
        target = qm::AppPaths::LibraryDatabasePath();
    }
    // A folder on the way that keeps this account out hides whether the
    // library is there: it is named, with what mends it, and nothing is
    // written.
    const auto refuse = [](const QList<qm::AccessFaults::TFault>& faults) {
        std::fprintf(stderr, "%s\n",
                     qm::AccessFaults::Message(faults, QStringLiteral("qm-make-library"),
                                               QStringLiteral("Nothing was written."), QStringLiteral("run it again"))
                         .toLocal8Bit()
                         .constData());
        return 1;
    };
    const QList<qm::AccessFaults::TFault> toFolder =
        qm::AccessFaults::ToFolder(QFileInfo(target).absolutePath(), QStringLiteral("the folder"),
                                   QStringLiteral("the picture library"), ownFolder);
    if (!toFolder.isEmpty())
        return refuse(toFolder);
    // A library whose file is gone while its log holds it is not missing:
    // the program's start rebuilds it from the log.
    if (ifMissing && qm::TSqliteConnection::IsLogWithoutDatabase(target)) {
        std::printf("The picture library %s is empty or missing beside its log, which holds data: Quillmere rebuilds "
                    "it from the log at its start. Nothing was written.\n",
                    QFileInfo(target).absoluteFilePath().toLocal8Bit().constData());
        return 0;
    }
    if (ifMissing && QFile::exists(target))
        return 0;
    // The program's own library is not replaced under a running program.
    qm::TInstanceGuard guard(QStringLiteral("QuillmereNew"));
    const bool own = QFileInfo(target).absoluteFilePath() == QFileInfo(qm::AppPaths::LibraryDatabasePath()).absoluteFilePath();
    try {
        if (own && QFile::exists(target) && !guard.Acquire()) {
            std::fprintf(stderr, "qm-make-library: Quillmere is running; close it before its picture library is "
                                 "written anew. Nothing was written.\n");
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qm-make-library: %s\n", e.what());
        return 1;
    }
    // The library that is there is read (its log folded in) and kept
    // aside before the new one takes its place.
    QList<qm::AccessFaults::TFault> toFiles;
    for (const QString& side : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        toFiles += qm::AccessFaults::ToFile(target + side, side.isEmpty() ? QStringLiteral("the picture library")
                                                          : side == QLatin1String("-wal")
                                                          ? QStringLiteral("the log of the picture library")
                                                          : QStringLiteral("the shared-memory file of the picture library"));
    if (!toFiles.isEmpty())
        return refuse(toFiles);
    std::printf("Writing the picture library to %s\n", QFileInfo(target).absoluteFilePath().toLocal8Bit().constData());
    QString error, kept;
    if (!qm::WriteDefaultLibrary(target, options, &error, &kept)) {
        std::fprintf(stderr, "qm-make-library: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    if (!kept.isEmpty())
        std::printf("The picture library as it was is kept in %s; delete that folder once you no longer need it.\n",
                    kept.toLocal8Bit().constData());
    return 0;
}
