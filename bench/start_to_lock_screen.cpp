// From exec to the mapped window, on one private Xvfb, 10 runs each in
// turn; medians, each beside the smallest Qt Widgets program's:
//  - a first start: in a new home, the picture library made (as ./run.sh
//    does before the program), then the program, which creates its vault;
//  - a later start: the program in a home that holds both already, its
//    vault of 10,000 destinations (about 20 MB), the day's backup made;
//  - the first start of a day: the same home, the day's backup not yet
//    made (the start copies and zips the vault beside the lock screen);
//    checked before each run, and after it the backup must be there.
// Both later starts are checked to find the 10,000 destinations. Each
// program run is ended as the desktop ends it (SIGTERM) and waited for, so
// that what it does beside the lock screen (the check of every page, the
// backup) runs whole in every run, untimed after the window is mapped.
// The program's window is its lock screen; the full-screen backdrop that
// comes first is reported beside it. The window's mapping is seen through
// the root window's SubstructureNotify events (one X connection; no process
// is spawned to look).
//
//   bench_start_to_lock_screen [--runs N] [--program P] [--baseline B] [--session-bus] [benchmark flags]
//
// --program and --baseline put other programs in the two places (to weigh
// what one library or one setting costs). --session-bus runs both with a
// private session bus, as in a desktop session; without one (as under a bare
// Xvfb) libdbus starts a launcher process each time Qt's accessibility bridge
// asks for the bus, and the program asks before its window is mapped.
#include "DailyBackupMade.h"
#include "SampleDestinations.h"
#include "core/DailyBackup.h"
#include "core/db/SqliteConnection.h"
#include "core/AppPaths.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

int gRuns = 10;
bool gSessionBus = false;
std::string gProgram, gBaseline;
const char* const kBinDir = QM_BENCH_DATA_DIR; // <build>/bin

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    std::vector<char*> a, e;
    for (const std::string& s : argv)
        a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const std::string& s : env)
        e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void EndChild(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Ends a program as the desktop ends it (SIGTERM: its exit routine runs,
// which waits for the vault's check and the day's backup), waiting up to a
// minute; true when it ended by itself.
bool StopProgram(pid_t pid)
{
    if (pid <= 0)
        return false;
    kill(pid, SIGTERM);
    const auto deadline = TClock::now() + std::chrono::seconds(60);
    int status = 0;
    while (TClock::now() < deadline) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status);
        if (done < 0 && errno != EINTR)
            return false;
        usleep(5000);
    }
    EndChild(pid);
    return false;
}

// Starts a server that says it is ready by writing one line to a pipe whose
// descriptor goes into its arguments (args(fd)); returns its pid and puts
// the line, without its end, in line (empty when none came within 30 s).
pid_t StartReportingChild(const std::function<std::vector<std::string>(int)>& args, std::string& line)
{
    line.clear();
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    // Made before the fork: the child only closes, execs and exits.
    const std::vector<std::string> argv = args(fds[1]);
    std::vector<char*> a;
    for (const std::string& arg : argv)
        a.push_back(const_cast<char*>(arg.c_str()));
    a.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        execvp(a[0], a.data());
        _exit(127);
    }
    close(fds[1]);
    char buffer[512] = {};
    size_t got = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (pid > 0 && got < sizeof(buffer) - 1 && poll(&p, 1, 30000) > 0) {
        const ssize_t n = read(fds[0], buffer + got, sizeof(buffer) - 1 - got);
        if (n <= 0)
            break;
        got += size_t(n);
        if (std::memchr(buffer, '\n', got))
            break;
    }
    close(fds[0]);
    line.assign(buffer, got);
    const size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos)
        line.resize(end);
    return pid;
}

// A private X server: Xvfb picks a free display and writes its number.
struct TXServer {
    pid_t Pid = -1;
    std::string Display;

    bool Start()
    {
        std::string number;
        Pid = StartReportingChild(
            [](int fd) {
                return std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fd), "-screen", "0",
                                                "1280x1024x24", "-nolisten", "tcp"};
            },
            number);
        if (number.empty())
            return false;
        Display = ":" + std::to_string(std::atoi(number.c_str()));
        return true;
    }
    ~TXServer() { EndChild(Pid); }
};

// A private session bus: dbus-daemon writes its address.
struct TSessionBus {
    pid_t Pid = -1;
    std::string Address;

    bool Start()
    {
        Pid = StartReportingChild(
            [](int fd) {
                return std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                                "--print-address=" + std::to_string(fd)};
            },
            Address);
        return !Address.empty();
    }
    ~TSessionBus() { EndChild(Pid); }
};

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; } // a window may be gone when asked about

// The times from the start to the first top-level window mapped and to the
// first one smaller than the screen (the program's lock screen: its
// backdrop, which covers the screen, may come first). Negative when none
// came within the deadline.
struct TMapTimes {
    double First = -1;
    double Window = -1;
    std::string Title;
};

TMapTimes WaitForMaps(Display* dpy, TClock::time_point start)
{
    TMapTimes times;
    const int fd = ConnectionNumber(dpy);
    const int screenW = DisplayWidth(dpy, DefaultScreen(dpy));
    const int screenH = DisplayHeight(dpy, DefaultScreen(dpy));
    const auto deadline = start + std::chrono::seconds(60);
    for (;;) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != MapNotify || ev.xmap.event != DefaultRootWindow(dpy))
                continue;
            const double ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
            if (times.First < 0)
                times.First = ms;
            XWindowAttributes a{};
            if (XGetWindowAttributes(dpy, ev.xmap.window, &a) && (a.width < screenW || a.height < screenH)) {
                times.Window = ms;
                char* name = nullptr;
                if (XFetchName(dpy, ev.xmap.window, &name) && name) {
                    times.Title = name;
                    XFree(name);
                }
                return times;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0)
            return times;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, int(std::min<long long>(left, 1000)));
    }
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The environment of a program run in a home of its own.
std::vector<std::string> HomeEnvironment(const std::string& homeDir, const std::string& display, const std::string& bus)
{
    const std::string runtime = homeDir + "/runtime";
    QDir().mkpath(QString::fromStdString(runtime));
    QFile::setPermissions(QString::fromStdString(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::vector<std::string> env = {"HOME=" + homeDir,
                                    "XDG_RUNTIME_DIR=" + runtime,
                                    "XDG_CONFIG_HOME=" + homeDir + "/.config",
                                    "DISPLAY=" + display,
                                    "QT_QPA_PLATFORM=xcb",
                                    "PATH=/usr/bin:/bin"};
    if (geteuid() == 0)
        env.push_back("QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox");
    if (!bus.empty())
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
    return env;
}

// Runs a program to its end (the picture library's maker).
bool RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    const pid_t pid = Spawn(argv, env);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct TStartTimes {
    std::vector<double> Window, First;
    std::string Title;
};

void PrintLine(const char* what, const TStartTimes& t, const TStartTimes& minimal)
{
    const double a = Median(t.Window), b = Median(minimal.Window);
    std::printf("  %-44s median %8.1f ms beside %8.1f ms: %5.2fx  (min %.1f, max %.1f)\n", what, a, b,
                b > 0 ? a / b : 0.0, *std::min_element(t.Window.begin(), t.Window.end()),
                *std::max_element(t.Window.begin(), t.Window.end()));
}

void BM_StartToFirstWindow(benchmark::State& state)
{
    TXServer server;
    if (!server.Start()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    Display* dpy = XOpenDisplay(server.Display.c_str());
    if (!dpy) {
        state.SkipWithError("cannot open the private display");
        return;
    }
    XSetErrorHandler(&IgnoreXErrors);
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);

    TSessionBus bus;
    if (gSessionBus && !bus.Start()) {
        state.SkipWithError("dbus-daemon did not start");
        XCloseDisplay(dpy);
        return;
    }
    const std::string busAddress = gSessionBus ? bus.Address : std::string();
    const std::string bin = kBinDir;
    const std::string program = gProgram.empty() ? bin + "/quillmere" : gProgram;
    const std::string minimal = gBaseline.empty() ? bin + "/qm-bench-minimal-window" : gBaseline;
    const std::string maker = bin + "/qm-make-library";

    // The home of the later starts: made by one first start before the runs.
    QTemporaryDir laterHome;
    const std::vector<std::string> laterEnv = HomeEnvironment(laterHome.path().toStdString(), server.Display, busAddress);
    RunToEnd({maker, "--if-missing"}, laterEnv);

    // One start: from exec (of the library's maker first, for a first start)
    // to the window mapped. The program is then ended as the desktop ends
    // it, and its exit waited for (the check beside the lock screen and the
    // day's backup it begins end first); the minimal window is killed.
    const auto startOnce = [&](const std::vector<std::string>& env, const std::string& path, bool makeLibrary,
                               TStartTimes& into) {
        XSync(dpy, True); // forget what the last run left
        const auto start = TClock::now();
        if (makeLibrary && !RunToEnd({maker, "--if-missing"}, env))
            return false;
        const pid_t pid = Spawn({path}, env);
        const TMapTimes times = pid > 0 ? WaitForMaps(dpy, start) : TMapTimes{};
        if (path == minimal)
            EndChild(pid);
        else if (!StopProgram(pid))
            return false;
        if (times.Window < 0)
            return false;
        into.Window.push_back(times.Window);
        into.First.push_back(times.First);
        into.Title = times.Title;
        return true;
    };
    TStartTimes made; // the later starts' home gets its vault here, untimed
    if (!startOnce(laterEnv, program, false, made)) {
        state.SkipWithError("no window was mapped within 60 s");
        XCloseDisplay(dpy);
        return;
    }
    // ...with a real vault: 10,000 destinations, each with its script.
    const QString laterDocuments = laterHome.path() + QStringLiteral("/Documents");
    qm::AppPaths::SetDocumentsDirOverride(laterDocuments);
    try {
        qm::TSqliteConnection db;
        db.Open(qm::AppPaths::UserDatabasePath(), qm::TSqliteConnection::TOpenMode::ReadWrite);
        qm::bench::InsertSampleDestinations(db, 10000, [](int i) { return i / 10 + 1; });
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        XCloseDisplay(dpy);
        return;
    }
    qm::AppPaths::SetDocumentsDirOverride(QString());
    // The day's backup: made, as after an earlier start of the day, or due,
    // as at the first start of a day. Gives whether it is as asked.
    const auto dayBackup = [&](bool made) {
        qm::AppPaths::SetDocumentsDirOverride(laterDocuments);
        if (made) {
            qm::bench::MarkDailyBackupMade();
        } else {
            for (const QDate& day : {QDate::currentDate(), QDate::currentDate().addDays(1)})
                QFile::remove(qm::DailyBackupPath(day));
        }
        const bool as = QFile::exists(qm::DailyBackupPath(QDate::currentDate())) == made;
        qm::AppPaths::SetDocumentsDirOverride(QString());
        return as;
    };
    // The backup the first start of the day made: an archive of the vault,
    // not the mark of a later start.
    const auto dayBackupMade = [&] {
        qm::AppPaths::SetDocumentsDirOverride(laterDocuments);
        const QFileInfo backup(qm::DailyBackupPath(QDate::currentDate()));
        qm::AppPaths::SetDocumentsDirOverride(QString());
        return backup.isFile() && backup.size() > 1024 * 1024;
    };
    // The vault of the later starts holds the 10,000 destinations.
    const auto vaultDestinations = [&] {
        qm::AppPaths::SetDocumentsDirOverride(laterDocuments);
        int count = -1;
        try {
            qm::TSqliteConnection db;
            db.Open(qm::AppPaths::UserDatabasePath(), qm::TSqliteConnection::TOpenMode::ReadOnly);
            count = db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt();
        } catch (const std::exception&) {
        }
        qm::AppPaths::SetDocumentsDirOverride(QString());
        return count;
    };

    TStartTimes first, later, dayFirst, base;
    std::string failure;
    const auto check = [&failure](bool ok, const char* what) {
        if (!ok && failure.empty())
            failure = what;
        return ok;
    };
    for (auto _ : state) {
        for (int i = 0; i < gRuns && failure.empty(); ++i) {
            // A first start in a new home: the picture library made, then
            // the program, which creates its vault.
            QTemporaryDir freshHome;
            check(startOnce(HomeEnvironment(freshHome.path().toStdString(), server.Display, busAddress), program, true,
                            first),
                  "a first start failed or mapped no window within 60 s") &&
                check(dayBackup(true), "the day's backup could not be marked made") &&
                check(vaultDestinations() >= 10000, "the later start's vault lacks its 10,000 destinations") &&
                check(startOnce(laterEnv, program, false, later), "a later start failed or mapped no window within 60 s") &&
                check(dayBackup(false), "the day's backup could not be removed") &&
                check(vaultDestinations() >= 10000, "the first start of the day's vault lacks its 10,000 destinations") &&
                check(startOnce(laterEnv, program, false, dayFirst),
                      "a first start of a day failed or mapped no window within 60 s") &&
                check(dayBackupMade(), "the first start of a day made no backup of the vault") &&
                check(startOnce(laterEnv, minimal, false, base), "the minimal window mapped no window within 60 s");
        }
    }
    XCloseDisplay(dpy);
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    state.counters["first_start_median_ms"] = Median(first.Window);
    state.counters["later_start_median_ms"] = Median(later.Window);
    state.counters["first_of_day_median_ms"] = Median(dayFirst.Window);
    state.counters["minimal_median_ms"] = Median(base.Window);
    std::printf("\nexec to the window mapped, %d runs each, in turn, %s:\n", gRuns,
                gSessionBus ? "with a private session bus" : "without a session bus");
    PrintLine("first start (library made, vault created)", first, base);
    PrintLine("later start, 10,000 destinations, goal <= 1.5x", later, base);
    PrintLine("first start of a day, 10,000 dest., goal <= 1.5x", dayFirst, base);
    std::printf("  lock screen title \"%s\"; its full-screen backdrop first: median %.1f ms (first start), %.1f ms "
                "(later start)\n",
                later.Title.c_str(), Median(first.First), Median(later.First));
    std::printf("  minimal Qt Widgets window: median %.1f ms (min %.1f, max %.1f); goal <= 1.5x for the later start\n\n",
                Median(base.Window), *std::min_element(base.Window.begin(), base.Window.end()),
                *std::max_element(base.Window.begin(), base.Window.end()));
}
BENCHMARK(BM_StartToFirstWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Our own flags are taken out; the rest goes to the benchmark library.
    for (int i = 1; i < argc;) {
        const std::string flag = argv[i];
        int taken = 0;
        if (flag == "--session-bus") {
            gSessionBus = true;
            taken = 1;
        } else if (i + 1 < argc && (flag == "--runs" || flag == "--program" || flag == "--baseline")) {
            if (flag == "--runs")
                gRuns = std::max(1, std::atoi(argv[i + 1]));
            else if (flag == "--program")
                gProgram = argv[i + 1];
            else
                gBaseline = argv[i + 1];
            taken = 2;
        }
        if (taken == 0) {
            ++i;
            continue;
        }
        // argv[argc] (the null pointer) moves along
        std::memmove(argv + i, argv + i + taken, sizeof(char*) * size_t(argc - i - taken + 1));
        argc -= taken;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
