#pragma once
#include <thread>

namespace qm {

// Work the first window will wait for, begun early on a thread of its own
// so that it runs while the main thread loads the platform and builds the
// lock screen. The jobs below are safe from any thread and done once per
// process: the main thread later finds them done (or, if it comes first,
// does the work itself, as it would have). The thread is joined when the
// object ends.
class TWarmUp {
public:
    explicit TWarmUp(void (*job)());
    TWarmUp(const TWarmUp&) = delete;
    TWarmUp& operator=(const TWarmUp&) = delete;
    ~TWarmUp();

private:
    std::thread FThread;
};

// fontconfig's configuration: some hundred files read and parsed, which
// the first text layout waits for. Needs nothing of Qt.
void SetUpFonts();
// The session bus connection, which Qt's accessibility bridge makes,
// blocking, when the first widget changes its text (without a session bus
// libdbus starts a launcher process and waits for it). Needs the
// application object, and must end before it does.
void ConnectSessionBus();

} // namespace qm
