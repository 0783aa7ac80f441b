// Starts the program's warm-up as the program does, then lets another thread
// make a Qt object before the application object is made, as the data
// folders' upkeep may on a loaded machine. Exits 0 when Qt still takes the
// starting thread for its main thread, 3 when it took the other one: the
// application's event loop is then not the one that Qt wakes for the window
// system's events (the application's dispatcher is not this thread's).
#include "app/StartWarmUp.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <memory>
#include <thread>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto warmUp = std::make_unique<qm::TStartWarmUp>();
    std::thread([] { QObject early; }).join();
    int result = 0;
    {
        QApplication app(argc, argv);
        QAbstractEventDispatcher* own = QAbstractEventDispatcher::instance();
        result = own && QCoreApplication::eventDispatcher() == own ? 0 : 3;
        warmUp.reset(); // its threads end before the application object does
    }
    return result;
}
