// The data side of a start, as the program runs it, on the Documents folder
// named on the command line: the data folders' upkeep begun ahead, the
// look at the database files and the opening of both databases. Tests run it as another
// user, or stop it with a signal at a chosen system call.
//
//   qm-start-files <documents folder> <program folder> [read FILE]
//
// Prints each message the start shows (and a day's backup that could not be
// made, as the main window tells it) as "MESSAGE: <text>" and then either
// "STARTED <destinations> <library pictures>" (exit 0) or "REFUSED" (exit 2).
// With "read FILE" it reads the foreign database FILE as an import does
// instead (exit 0 when it could).
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DailyBackup.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/files/StartUpkeep.h"
#include "core/ui/ScreenRoutines.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QM_NONINTERACTIVE", "1");
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 64;
    const QString documents = QString::fromLocal8Bit(argv[1]);
    qm::AppPaths::SetDocumentsDirOverride(documents);
    qm::AppPaths::SetExePathOverride(QString::fromLocal8Bit(argv[2]));
    qm::AppSettings::SetFilePathOverride(QDir::cleanPath(documents + QStringLiteral("/../config/quillmere.conf")));
    const auto print = [](const QString& text) {
        std::printf("MESSAGE: %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    };
    qm::SetErrorMessageSink(print);
    qm::SetPlainMessageSink(print);
    // As the program's warm-up does at exec: the upkeep, on a thread of
    // its own.
    const bool reading = argc >= 5 && qstrcmp(argv[3], "read") == 0;
    if (!reading)
        qm::StartUpkeep::BeginAhead();
    qm::TMainDM dm;
    if (argc >= 5 && qstrcmp(argv[3], "read") == 0) {
        const bool read = dm.TestDBFile(QString::fromLocal8Bit(argv[4]), false);
        dm.TestDB().Close();
        return read ? 0 : 2;
    }
    if (!dm.DataModuleCreate()) {
        std::printf("REFUSED\n");
        return 2;
    }
    const int destinations = dm.UserDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt();
    const int pictures = dm.LibDB().QueryValue(QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE")).toInt();
    dm.BeforeExit();
    // What the main window tells once it is up: a day's backup that could
    // not be made (the check and the backup have ended with BeforeExit).
    qm::TellBackupFailures();
    std::printf("STARTED %d %d\n", destinations, pictures);
    return 0;
}
