#pragma once
#include <QByteArray>
#include <functional>

namespace qm {

// The session bus, as libdbus finds it when DBUS_SESSION_BUS_ADDRESS is not
// set: the user's bus socket $XDG_RUNTIME_DIR/bus when there is one, else an
// "autolaunch": a child process is forked that runs dbus-launch, which finds
// or starts a bus for the X display. Qt asks for the session bus while the
// lock screen is built (its accessibility bridge, when the first label gets
// its text), and the main thread waits for the answer. Without dbus-launch
// on the system the fork can only fail, after trying the launcher in every
// folder of PATH; the start then pays for the fork and its copied pages for
// nothing, and so does every later ask.
//
// When neither a bus socket nor a launcher is there to be found, the bus
// address is set to the place libdbus looks first
// ("unix:path=$XDG_RUNTIME_DIR/bus"): the connection fails at once, as the
// autolaunch would have, without a fork. A set address, a bus socket in the
// runtime folder (libdbus takes it itself), a system with dbus-launch, or no
// runtime folder leave everything as it is.
namespace SessionBusAddress {

struct TEnvironment {
    bool AddressSet = false;  // DBUS_SESSION_BUS_ADDRESS is in the environment
    QByteArray RuntimeDir;    // XDG_RUNTIME_DIR
    bool BusSocketFound = false; // something is at $XDG_RUNTIME_DIR/bus
    bool LauncherFound = false; // dbus-launch can be run
};

// The address to set; empty to leave the environment alone.
QByteArray ToSet(const TEnvironment& environment);

// Whether the program can run dbus-launch, where libdbus runs it from: its
// own installation folder, then each folder of the PATH given.
bool LauncherFound(const QByteArray& path);

// Reads the environment and sets the address when ToSet says so. To be
// called first in main(), before any other thread runs (it changes the
// environment). Returns the address set, or an empty one.
QByteArray AvoidFailingAutolaunch();

} // namespace SessionBusAddress
} // namespace qm
