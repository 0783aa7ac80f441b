#pragma once
#include <thread>

namespace qm {

// What the start begins ahead, on threads of its own:
//  - from the start: the data folders' upkeep (core/files/StartUpkeep.h),
//    which the start takes when it opens the vault, while the main thread
//    loads the platform (the vault's check of every page waits for the
//    first windows, core/VaultCheck.h);
//  - once the start has shown its first windows: the fonts' set-up, which
//    the lock screen's first text waits for: Qt's font database (fontconfig's
//    configuration, some hundred files read and parsed, and every installed
//    font listed) and the lock screen's brand picture (its text's font set
//    up and drawn). It runs while the partner's start picture is shown,
//    ahead of the lock screen behind it. Begun any earlier, it shares the
//    process with the platform's loading and the first windows' making and
//    slows them more than it saves: they need no font set up.
// The steps are safe from any thread and done once per process: the main
// thread later finds them done, or waits for the rest; the brand picture it
// waits for from the moment the set-up is begun. All end when the object
// ends, which must be before the application object ends.
class TStartWarmUp {
public:
    TStartWarmUp();
    TStartWarmUp(const TStartWarmUp&) = delete;
    TStartWarmUp& operator=(const TStartWarmUp&) = delete;
    ~TStartWarmUp();

    // Begins the fonts' set-up; called once, once the application object
    // is made and the start's first windows are shown.
    void WindowsShown();

private:
    std::thread FFonts;
};

} // namespace qm
