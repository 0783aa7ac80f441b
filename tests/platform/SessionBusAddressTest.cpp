#include "platform/SessionBusAddress.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;
using SessionBusAddress::TEnvironment;

namespace {

// A table of environments and what the start does with the bus address.
TEST(SessionBusAddressTest, OnlyAnAutolaunchThatCannotSucceedIsReplaced)
{
    struct TCase {
        const char* What;
        TEnvironment Environment;
        QByteArray Expected;
    };
    const TCase cases[] = {
        {"no bus, no launcher", {false, "/run/user/1000", false, false}, "unix:path=/run/user/1000/bus"},
        {"a trailing slash", {false, "/run/user/1000/", false, false}, "unix:path=/run/user/1000/bus"},
        {"the root as runtime folder", {false, "/", false, false}, "unix:path=/bus"},
        {"bytes the address must escape", {false, "/tmp/a b;c=d,é", false, false},
         "unix:path=/tmp/a%20b%3bc%3dd%2c%c3%a9/bus"},
        {"an address set", {true, "/run/user/1000", false, false}, ""},
        {"a bus socket there", {false, "/run/user/1000", true, false}, ""},
        {"a launcher installed", {false, "/run/user/1000", false, true}, ""},
        {"no runtime folder", {false, "", false, false}, ""},
        {"a relative runtime folder", {false, "run/user", false, false}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(SessionBusAddress::ToSet(c.Environment), c.Expected);
    }
}

bool InstalledLauncher() { return ::access("/usr/bin/dbus-launch", X_OK) == 0; }

// The launcher is found where libdbus runs it from: a folder of the PATH
// (an empty entry being the current folder) holding an executable one.
TEST(SessionBusAddressTest, TheLauncherIsLookedForInEveryFolderOfThePath)
{
    if (InstalledLauncher())
        GTEST_SKIP() << "dbus-launch is installed: it is always found";
    QTemporaryDir dir;
    const QByteArray empty = QFile::encodeName(dir.filePath(QStringLiteral("empty")));
    const QByteArray tools = QFile::encodeName(dir.filePath(QStringLiteral("tools")));
    QDir().mkpath(QString::fromUtf8(empty));
    QDir().mkpath(QString::fromUtf8(tools));
    EXPECT_FALSE(SessionBusAddress::LauncherFound(empty));
    QFile launcher(QString::fromUtf8(tools + "/dbus-launch"));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.write("#!/bin/sh\nexit 1\n");
    launcher.close();
    // not executable: execvp would pass it by
    EXPECT_FALSE(SessionBusAddress::LauncherFound(empty + ':' + tools));
    launcher.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(SessionBusAddress::LauncherFound(empty + ':' + tools));
    EXPECT_TRUE(SessionBusAddress::LauncherFound(tools + ':' + empty));
}

// --- libdbus itself -----------------------------------------------------------------------------

int gForks = 0;
extern "C" void CountFork() { ++gForks; }

// In a child of its own (libdbus keeps the session address it found first):
// the environment of a desktop without a bus and without dbus-launch, the
// start's routine run or not, then the session bus asked for through
// libdbus as Qt asks for it. Returns the number of forks libdbus made, or
// -1 when libdbus cannot be loaded.
int ForksOfASessionBusLook(const QByteArray& runtimeDir, const QByteArray& path, bool avoid)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_RUNTIME_DIR", runtimeDir.constData(), 1);
        ::setenv("PATH", path.constData(), 1);
        ::setenv("DISPLAY", ":97", 1); // an autolaunch needs a display to try
        if (avoid && SessionBusAddress::AvoidFailingAutolaunch().isEmpty())
            ::_exit(101);
        void* dbus = ::dlopen("libdbus-1.so.3", RTLD_NOW);
        if (!dbus)
            ::_exit(100);
        using TErrorInit = void (*)(void*);
        using TBusGet = void* (*)(int, void*);
        auto errorInit = reinterpret_cast<TErrorInit>(::dlsym(dbus, "dbus_error_init"));
        auto errorFree = reinterpret_cast<TErrorInit>(::dlsym(dbus, "dbus_error_free"));
        auto busGet = reinterpret_cast<TBusGet>(::dlsym(dbus, "dbus_bus_get_private"));
        if (!errorInit || !errorFree || !busGet)
            ::_exit(100);
        alignas(16) unsigned char error[64] = {}; // a DBusError, with room to spare
        errorInit(error);
        ::pthread_atfork(&CountFork, nullptr, nullptr);
        const void* connection = busGet(0 /* DBUS_BUS_SESSION */, error);
        errorFree(error);
        ::_exit(connection ? 102 : std::min(gForks, 99));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 100)
        return -1;
    return WEXITSTATUS(status);
}

// Where an autolaunch cannot succeed, the bus is looked for without a fork;
// without the routine, libdbus forks to try the launcher (the check that
// this test sees the fault).
TEST(SessionBusAddressTest, WithoutABusOrALauncherTheBusIsLookedForWithoutAFork)
{
    if (InstalledLauncher())
        GTEST_SKIP() << "dbus-launch is installed: an autolaunch may succeed here";
    QTemporaryDir dir;
    const QByteArray runtime = QFile::encodeName(dir.filePath(QStringLiteral("runtime")));
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("bin")));
    QDir().mkpath(QString::fromUtf8(runtime));
    QDir().mkpath(QString::fromUtf8(path));
    const int without = ForksOfASessionBusLook(runtime, path, false);
    if (without < 0)
        GTEST_SKIP() << "libdbus is not installed";
    EXPECT_GT(without, 0) << "libdbus no longer autolaunches: the start's routine may have become needless";
    EXPECT_EQ(ForksOfASessionBusLook(runtime, path, true), 0);
}

} // namespace
