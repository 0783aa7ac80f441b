// A program's folder in the temporary folder ($TMPDIR), for the tests that
// run programs side by side (in PID namespaces of their own):
//
//   qm-temp-folder hold <purpose>   makes a folder as the program does and
//                                   prints "HELD <path>"; then, on a line
//                                   "end" (or the end of its input), ends
//                                   as the program does (the folder goes
//                                   with it), on "die" dies where it stands
//                                   (the folder stays, as a killed run's)
//   qm-temp-folder sweep            sweeps as a start does and prints
//                                   "SWEPT <number removed>"
#include "core/files/TempFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "hold") == 0) {
        qm::TTempFolder folder(QString::fromLocal8Bit(argv[2]));
        if (!folder.IsValid()) {
            std::printf("FAILED %s\n", folder.ErrorString().toLocal8Bit().constData());
            return 1;
        }
        std::printf("HELD %s\n", folder.Path().toLocal8Bit().constData());
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "die")
                ::_exit(3);
            if (line == "end")
                break;
        }
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "sweep") == 0) {
        std::printf("SWEPT %d\n", qm::TempFolders::SweepEnded(QDir::tempPath()));
        return 0;
    }
    return 64;
}
