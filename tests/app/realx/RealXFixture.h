#pragma once
#include "../ProgramRunFixture.h"
#include "XServer.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <optional>

namespace qm::test {

// One top-level window as the program reports it (its own view of itself).
struct TShownWindow {
    QString Class;
    QString Name;
    QRect Rect;
    unsigned long WinId = 0;
    bool Active = false;
    QString GrabPath;
    QString Focus; // the control with the keyboard focus
    QStringList Texts;
    QJsonArray Controls;

    bool HasText(const QString& text) const;
    // The first visible control of that name (or class, "class:Name"), its place on the screen.
    std::optional<QRect> Control(const QString& nameOrClass) const;
    QList<QRect> ControlsOfClass(const QString& className) const;
    std::optional<QRect> ButtonWithText(const QString& text) const;
};

// How the screen at a window's place compares with what the window renders.
struct TScreenCheck {
    bool Mapped = false;
    QStringList CoveredBy;   // windows stacked above it at its place
    double Matching = 0;     // share of pixels that agree (0..1)
    double Black = 0;        // share of the screen's pixels that are black
    int GrabColours = 0;     // distinct colours in the window's own picture (a blank one has 1)
    QString Detail() const;
};

// Runs the real program on a private X server (Xvfb with no window manager,
// or with openbox) and acts on it like a user: real pointer and key events,
// the screen's own pixels.
class RealXFixture : public ProgramRunFixture {
protected:
    void StartServer(bool withWindowManager);
    QProcessEnvironment XEnvironment() const;
    QString ReportFolder() const { return Root + QStringLiteral("/report"); }
    QString ShotFolder() const;

    // The program's visible windows, newest report.
    QList<TShownWindow> Report() const;
    // Waits (bounded) for a visible window the test recognises; empty when none came.
    std::optional<TShownWindow> WaitForWindow(const std::function<bool(const TShownWindow&)>& which,
                                              const QString& what, int deadlineMs = 60000) const;
    bool WaitForWindow(const std::function<bool(const TShownWindow&)>& which, const QString& what,
                       TShownWindow* shown) const
    {
        const auto w = WaitForWindow(which, what);
        if (w)
            *shown = *w;
        return bool(w);
    }
    // Waits (bounded) until the screen at the window's place shows what the
    // window renders; writes both pictures under screenshots/ as <step>-screen
    // and <step>-window. Fails the test when it never does.
    bool ScreenShowsWindow(const std::function<bool(const TShownWindow&)>& which, const QString& step,
                           TShownWindow* shown = nullptr, int deadlineMs = 30000);
    // Clicks and waits (bounded) for the click's effect; clicks again when
    // nothing happened, as a user would.
    bool ClickUntil(const QPoint& at, const std::function<bool()>& done, const QString& what);
    bool ClickUntilWindow(const QPoint& at, const std::function<bool(const TShownWindow&)>& which, const QString& what);
    TScreenCheck Compare(const TShownWindow& window, QImage* screen, QImage* own) const;

    // Own faces: pictures no decoy resembles (a magenta card with a white ring).
    static QImage OwnFace(int index);
    void SeedOwnFaces(int count) const;
    // The grid's cells that show an own face, read from the screen.
    QList<QRect> OwnFacesOnScreen(const TShownWindow& grid) const;

    void TearDown() override;

    TXServer X;
    std::unique_ptr<QProcess> Program;
    QString Mode; // "plain" or "openbox", part of the screenshot names
};

} // namespace qm::test
