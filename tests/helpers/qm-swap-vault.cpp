// The restore's swap of the vault, as the program runs it once a backup has
// passed its checks and the vault is closed, on the Documents folder named
// on the command line, and then the removal of the restore's note, as the
// program does once the user has read that the restore is done. Tests stop
// it with a signal at a chosen system call.
//
//   qm-swap-vault <documents folder> <program folder> <new vault file> [<backup's name>]
//
// Prints "SWAPPED" (exit 0) or "NOT SWAPPED: <reason>" (exit 2).
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/db/VaultRecovery.h"
#include "exchange/backup/VaultSwap.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QM_NONINTERACTIVE", "1");
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 64;
    const QString documents = QString::fromLocal8Bit(argv[1]);
    qm::AppPaths::SetDocumentsDirOverride(documents);
    qm::AppPaths::SetExePathOverride(QString::fromLocal8Bit(argv[2]));
    qm::AppSettings::SetFilePathOverride(documents + QStringLiteral("/../config/quillmere.conf"));
    QString error;
    const QString backup = argc >= 5 ? QString::fromLocal8Bit(argv[4]) : QString();
    if (!qm::SwapVault(QString::fromLocal8Bit(argv[3]), &error, nullptr, backup)) {
        std::printf("NOT SWAPPED: %s\n", error.toUtf8().constData());
        return 2;
    }
    qm::VaultRecovery::RemoveRestoreNote(qm::AppPaths::UserDatabasePath());
    std::printf("SWAPPED\n");
    return 0;
}
