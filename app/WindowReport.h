#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QSocketNotifier;

namespace qm {

class THoldableUiClock;

// A report of what the program has on screen, for the tests that drive the
// real program on a real X server: which of its windows are visible (and
// whether minimised), where, what they say, where their named controls and
// the rows of their lists are (and the scale each control is drawn at), and
// what each one renders itself (its own grab(), written as PNG). The tests compare that
// with the pixels the X server shows at the window's place.
//
// Switched on only by QM_WINDOW_REPORT=<folder>: the folder must be a private
// one (mode 0700, owned by this user), as the pictures show the window
// contents. A client connects to the Unix socket "<folder>/report.sock"
// (owner-only, like the folder), sends one line and gets one JSON line
// back, after which the program closes the connection; the pictures lie in
// the folder. (A plain socket: the program does not load QtNetwork.)
// The line "hold" holds the windows' timers still (THoldableUiClock) and
// "release" lets them go on, so that a test can look at a passing screen as
// long as it needs; "idle <seconds>" moves the idle lock's idle times on
// until the next input (TShiftableIdleSource); every other line asks for
// the report.
//
// With the report, QM_PLANT_FAULTS=<fault>,... plants faults in how the
// windows draw, for a test to see that the screen's reading catches them:
// grid-one-cell-short (the grid's last cell not shown), grid-without-heading,
// question-buttons-blank (the answers of the message box and the question
// windows without words), lock-out-without-incorrect, -sorry and -countdown
// (that line of the lock-out screen in clear ink) and note-drawn-invisible
// (the destination's note in clear ink). A name it does not know ends the
// start, as a report that cannot be served does.
class TWindowReport : public QObject {
    Q_OBJECT
public:
    // Starts the report when the environment asks for it; gives false when
    // it was asked for but cannot be served (the folder is not private).
    static bool InstallFromEnvironment();

    explicit TWindowReport(const QString& folder, QObject* parent = nullptr);
    ~TWindowReport() override;
    bool Listen(QString* error);
    // The clock that "hold" and "release" act on (none: they are refused).
    void SetClock(THoldableUiClock* clock) { FClock = clock; }
    QByteArray Report();
    // The answer to one request line.
    QByteArray Answer(const QByteArray& request);

private:
    // One connected client: what it sent so far, then the answer still to send.
    struct TClient {
        QSocketNotifier* Read = nullptr;
        QSocketNotifier* Write = nullptr;
        QByteArray Input;
        QByteArray Output;
        bool Answered = false;
    };

    void Accept();
    void ReadFrom(int fd);
    void WriteTo(int fd);
    void Drop(int fd);

    QString FFolder;
    QString FSocketPath; // set while the socket file is ours
    int FListenFd = -1;
    QSocketNotifier* FListen = nullptr;
    std::map<int, std::unique_ptr<TClient>> FClients;
    int FSequence = 0;
    THoldableUiClock* FClock = nullptr;
};

} // namespace qm
