#pragma once
#include <QRect>
#include <QString>

#include <atomic>
#include <thread>

namespace qm::test {

// A panel of the test's own on a private X server, holding a notification
// area: a dock window along the top edge of the screen that reserves its
// strip (struts, so a window manager shrinks the work area) and hosts the
// icons of the system-tray protocol (XEmbed: it owns _NET_SYSTEM_TRAY_S0,
// announces itself, and reparents and maps each icon that asks to dock).
// It runs on a connection and a thread of its own until stopped.
class TTrayPanel {
public:
    static constexpr int Height = 32;
    static constexpr int Width = 160;
    static constexpr int IconSize = 24;

    TTrayPanel() = default;
    ~TTrayPanel();
    TTrayPanel(const TTrayPanel&) = delete;
    TTrayPanel& operator=(const TTrayPanel&) = delete;

    // Starts the panel at the top right corner of the screen.
    bool Start(const QString& display, QString* error);
    void Stop();
    // The X window of the icon that docked last (0 before one did); its
    // place on the screen comes from the test's own connection.
    unsigned long IconWindow() const { return FIconWindow.load(); }
    int Docked() const { return FDocked.load(); }

private:
    void Run();

    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<int> FDocked{0};
    std::atomic<unsigned long> FIconWindow{0};
    int FWake[2] = {-1, -1};
    struct TState;
    TState* FState = nullptr;
};

// Minimises a top-level window through the window manager (the ICCCM
// request a title bar's minimise button makes): a window manager takes it
// down; without one nothing happens.
void MinimizeThroughWindowManager(const QString& display, unsigned long window);

} // namespace qm::test
