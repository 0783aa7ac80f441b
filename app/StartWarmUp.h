#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qm {

// What the lock screen waits for, begun on threads of its own at the start,
// so that it runs while the main thread loads the platform:
//  - the data folders' upkeep (core/files/StartUpkeep.h), then the vault's
//    probe (core/db/ProbeAhead.h), which the start takes when it opens the
//    vault;
//  - once the application object is there: the session bus's connection,
//    which the first window shown waits for (Qt's accessibility bridge asks
//    for the bus as it shows it), made by Qt's own bus thread and kept for
//    the whole run as Qt keeps it;
//  - the fonts' set-up, which the lock screen's first text waits for:
//    fontconfig's configuration (some hundred files read and parsed) from
//    the start, then Qt's font database (every installed font listed) and
//    the lock screen's brand picture (its text's font set up and drawn) once
//    the application object is there. The steps are safe from any thread
//    and done once per process: the main thread later finds them done, or
//    waits for the rest; the brand picture it waits for from the start (it
//    is reserved before fontconfig's set-up, which two threads asking at
//    once would both make).
// All end when the object ends, which must be before the application
// object ends.
class TStartWarmUp {
public:
    TStartWarmUp();
    TStartWarmUp(const TStartWarmUp&) = delete;
    TStartWarmUp& operator=(const TStartWarmUp&) = delete;
    ~TStartWarmUp();

    // Called once the application object is made.
    void ApplicationReady();

private:
    void FontsJob();
    void ApplicationJob();
    // Waits until the application object is made; false when the object
    // ends first.
    bool WaitForApplication();

    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FApplicationReady = false;
    bool FEnding = false;
    std::thread FFonts;
    std::thread FApplication;
};

} // namespace qm
