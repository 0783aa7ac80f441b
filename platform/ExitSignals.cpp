/*
 * Routes the exit signals through a self-pipe. The handler writes each signal number as one byte,
 * a socket notifier drains the pipe into FPending, and on each aboutToBlock of the dispatcher the
 * pending numbers go to the callback in arrival order. The pipe is process-wide state, so only the
 * first instance installs handlers; a later one only prints a warning, and its destructor restores
 * nothing.
 */
#include "platform/ExitSignals.h"

#include "platform/ErrnoText.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace qm {
namespace {

int gPipe[2] = {-1, -1}; // read end, write end

extern "C" void WriteSignalToPipe(int signo)
{
    // errno is saved and restored because the handler can interrupt code between a failing call
    // and that code's check of errno.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signo);
    // The write end is non-blocking, so when the pipe is full the byte is dropped instead of the
    // handler hanging.
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TExitSignals::TExitSignals(std::function<void(int signo)> onSignal, QObject* parent)
    : QObject(parent), FOnSignal(std::move(onSignal))
{
    if (gPipe[0] >= 0) {
        std::fprintf(stderr, "Quillmere: the exit signals are handled already\n");
        return;
    }
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "Quillmere: no pipe for the exit signals: %s\n", ErrnoText().toLocal8Bit().constData());
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    FNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { ReadPipe(); });
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { HandOn(); });
    struct sigaction action {};
    action.sa_handler = &WriteSignalToPipe;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets many system calls that the signal interrupts elsewhere in the program resume
    // instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < Signals.size(); ++i)
        ::sigaction(Signals[i], &action, &FPrevious[i]);
    FInstalled = true;
}

TExitSignals::~TExitSignals()
{
    if (!FInstalled)
        return;
    for (std::size_t i = 0; i < Signals.size(); ++i)
        ::sigaction(Signals[i], &FPrevious[i], nullptr);
    delete FNotifier;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

QString TExitSignals::Name(int signo)
{
    switch (signo) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(signo);
    }
}

void TExitSignals::ReadPipe()
{
    unsigned char bytes[16];
    ssize_t n;
    // The read end is non-blocking, so the loop stops once the pipe is empty rather than waiting
    // for more.
    while ((n = ::read(gPipe[0], bytes, sizeof(bytes))) > 0)
        for (ssize_t i = 0; i < n; ++i)
            FPending.push_back(bytes[i]);
}

void TExitSignals::HandOn()
{
    while (!FPending.empty()) {
        const int signo = FPending.front();
        FPending.pop_front();
        if (FOnSignal)
            FOnSignal(signo);
    }
}

} // namespace qm
