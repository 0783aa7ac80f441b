#pragma once
// The main routine of the benchmark programs that draw: the offscreen
// platform, one application object of the kind given (QGuiApplication or
// QApplication), then every benchmark of the program, with their ratios
// printed at the end (RatioReporter.h).
#include "RatioReporter.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

namespace qm::bench {

template <class TApp>
int RunOffscreen(int argc, char** argv, const std::function<void(const TRatioReporter&)>& print)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApp app(argc, argv);
    return RunWithRatios(argc, argv, print);
}

} // namespace qm::bench
