#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qm {

// Work the lock screen waits for, begun early on threads of their own so
// that it runs while the main thread loads the platform, opens the vault
// and builds the window. Each step is safe from any thread and done once per
// process: the main thread later finds it done, or waits for the rest of
// it, or (if it comes first) does it itself, as it would have.
//  - Fonts: fontconfig's configuration (some hundred files read and parsed)
//    from the start, then Qt's font database (every installed font listed)
//    once the application object is there.
//  - The session bus connection, which Qt's accessibility bridge makes,
//    blocking, when the first widget changes its text (without a session
//    bus libdbus starts a launcher process and waits for it).
// The threads are joined when the object ends; it must end before the
// application object does.
class TStartWarmUp {
public:
    // Begins the fonts' first step.
    TStartWarmUp();
    TStartWarmUp(const TStartWarmUp&) = delete;
    TStartWarmUp& operator=(const TStartWarmUp&) = delete;
    ~TStartWarmUp();

    // Called once the application object is made: the steps that need it.
    void ApplicationReady();

private:
    void FontsJob();

    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FApplicationReady = false;
    bool FEnding = false;
    std::thread FFonts;
    std::thread FSessionBus;
};

} // namespace qm
