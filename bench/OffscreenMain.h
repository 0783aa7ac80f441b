#pragma once
// The main routine of the benchmark programs that draw: the offscreen
// platform, one application object of the kind given (QGuiApplication or
// QApplication), then every benchmark of the program, with their ratios
// printed at the end (RatioReporter.h).
#include "RatioReporter.h"

#include <QByteArray>
#include <QtGlobal>
#include <benchmark/benchmark.h>

namespace qm::bench {

// For the benchmark programs that drive the program's own windows, before
// their application object is made: the display given (a benchmark of what
// a window costs on a real X server runs there), or the offscreen platform
// where none is; the program's windows ask no questions of anyone.
inline void WindowsOnTheDisplayGiven()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QM_NONINTERACTIVE", "1");
}

template <class TApp>
int RunOffscreen(int argc, char** argv, const std::function<void(const TRatioReporter&)>& print)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApp app(argc, argv);
    return RunWithRatios(argc, argv, print);
}

} // namespace qm::bench
