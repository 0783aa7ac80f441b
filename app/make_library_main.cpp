// Writes the picture library default_lib.s3db: the decoy faces the
// challenge mixes with the user's own.
//
//   qm-make-library <target file> [--count N] [--seed S]

#include "challenge/LibraryWriter.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: qm-make-library <target file> [--count N] [--seed S]\n");
        return 2;
    }
    qm::TLibraryWriterOptions options;
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--count"))
            options.Count = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--seed"))
            options.Seed = args[i + 1].toUInt();
    }
    QString error;
    if (!qm::WriteDefaultLibrary(args[1], options, &error)) {
        std::fprintf(stderr, "qm-make-library: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
