#pragma once
// The main routine of the benchmark programs that draw: the offscreen
// platform, one application object of the kind given (QGuiApplication or
// QApplication), then every benchmark of the program.
#include <QByteArray>
#include <benchmark/benchmark.h>

namespace qm::bench {

template <class TApp>
int RunOffscreen(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace qm::bench
