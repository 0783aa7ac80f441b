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
    if (target.isEmpty()) {
        qm::AppPaths::MakePrivateFolder(qm::AppPaths::DataFolder());
        qm::AppPaths::MakePrivateFolder(qm::AppPaths::DatabaseDir());
        target = qm::AppPaths::LibraryDatabasePath();
    }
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
