#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qm {

// The fonts' set-up, which the lock screen's first text waits for, begun on
// a thread of its own at the start, so that it runs while the main thread
// loads the platform and opens the vault: fontconfig's configuration (some
// hundred files read and parsed) from the start, then Qt's font database
// (every installed font listed) and the lock screen's brand picture (its
// text's font set up and drawn) once the application object is there. The
// steps are safe from any thread and done once per process: the main thread
// later finds them done, or waits for the rest; the brand picture it waits
// for from the start (it is reserved before fontconfig's set-up, which two
// threads asking at once would both make). The thread is joined when the
// object ends, which must be before the application object ends.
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

    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FApplicationReady = false;
    bool FEnding = false;
    std::thread FFonts;
};

} // namespace qm
