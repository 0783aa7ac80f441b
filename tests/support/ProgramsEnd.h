#pragma once
// An earlier end of the program forgotten, as if the program had not ended:
// its mark (ProgramExit) and the application's quit, which would otherwise
// make every event loop return at once, modal windows' included. The test
// main does this between the cases of one process; a case that starts the
// program more than once does it between its starts.
#include "core/ProgramExit.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

namespace qm::test {

inline void ForgetTheProgramsEnd()
{
    ForgetProgramExit();
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(0); });
    if (probe.exec() != 0) {
        // (the application's own loop forgets a quit asked before it)
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
}

} // namespace qm::test
