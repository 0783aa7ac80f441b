/*
 * AvoidFailingAutolaunch reads the environment into a TEnvironment. ToSet decides from that value
 * alone whether an address is needed and builds it. LauncherFound probes the filesystem for an
 * executable dbus-launch. ToSet touches nothing outside its argument, so it can be tried with
 * made-up environments.
 */
#include "platform/SessionBusAddress.h"

#include <QList>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::SessionBusAddress {
namespace {

// The launcher's name, and where libdbus's build has it before it searches
// the PATH.
constexpr const char* kLauncher = "dbus-launch";
constexpr const char* kInstalledLauncher = "/usr/bin/dbus-launch";

// access with X_OK tests whether the real user may execute the file.
bool CanRun(const QByteArray& file) { return ::access(file.constData(), X_OK) == 0; }

} // namespace

QByteArray ToSet(const TEnvironment& environment)
{
    // Any one of these leaves the environment alone.
    if (environment.AddressSet || environment.BusSocketFound || environment.LauncherFound)
        return {};
    // An empty or relative runtime folder gives no address.
    if (!environment.RuntimeDir.startsWith('/'))
        return {};
    QByteArray dir = environment.RuntimeDir;
    // Trailing slashes are trimmed, so "/run/user/7/" gives "/run/user/7/bus"; a bare "/" becomes
    // empty, giving "/bus" rather than "//bus".
    while (dir.size() > 1 && dir.endsWith('/'))
        dir.chop(1);
    if (dir == "/")
        dir.clear();
    // The address grammar escapes everything but a few plain characters.
    QByteArray escaped;
    // Every other byte becomes % followed by two lowercase hex digits: a space becomes %20 and "~"
    // becomes %7e.
    for (const char c : dir + "/bus") {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')
            || c == '-' || c == '_' || c == '/' || c == '\\' || c == '.' || c == '*';
        if (plain)
            escaped += c;
        else
            escaped += '%' + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    return "unix:path=" + escaped;
}

bool LauncherFound(const QByteArray& path)
{
    // The installed path is tried before the PATH, in the same order as libdbus.
    if (CanRun(kInstalledLauncher))
        return true;
    for (const QByteArray& dir : path.split(':')) {
        // an empty entry is the current folder, as for execvp
        const QByteArray folder = dir.isEmpty() ? QByteArray(".") : dir;
        if (CanRun(folder + '/' + kLauncher))
            return true;
    }
    return false;
}

QByteArray AvoidFailingAutolaunch()
{
    TEnvironment environment;
    // An address that is already set, even an empty one, ends the check here.
    environment.AddressSet = std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
    if (environment.AddressSet)
        return {};
    environment.RuntimeDir = std::getenv("XDG_RUNTIME_DIR");
    struct stat st{};
    environment.BusSocketFound = !environment.RuntimeDir.isEmpty()
        && ::lstat((environment.RuntimeDir + "/bus").constData(), &st) == 0;
    const char* path = std::getenv("PATH");
    // execvp's search path when PATH is not set
    environment.LauncherFound = LauncherFound(path ? QByteArray(path) : QByteArray("/bin:/usr/bin"));
    const QByteArray address = ToSet(environment);
    if (!address.isEmpty())
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 0);
    return address;
}

} // namespace qm::SessionBusAddress
