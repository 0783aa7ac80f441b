// Writes the picture library default_lib.s3db: the decoy faces the
// challenge mixes with the user's own.
//
//   qm-make-library [<target file>] [--if-missing] [--count N] [--seed S]
//
// Without a target it writes into the program's own database folder (the
// same one the program opens), creating the private data folders first.

#include "challenge/LibraryWriter.h"
#include "core/AppPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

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
    if (ifMissing && QFile::exists(target))
        return 0;
    std::printf("Writing the picture library to %s\n", QFileInfo(target).absoluteFilePath().toLocal8Bit().constData());
    QString error;
    if (!qm::WriteDefaultLibrary(target, options, &error)) {
        std::fprintf(stderr, "qm-make-library: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
