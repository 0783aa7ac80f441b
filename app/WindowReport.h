#pragma once
#include <QObject>
#include <QString>

class QLocalServer;

namespace qm {

// A report of what the program has on screen, for the tests that drive the
// real program on a real X server: which top-level windows are visible,
// where, what they say, where their named controls are, and what each one
// renders itself (its own grab(), written as PNG). The tests compare that
// with the pixels the X server shows at the window's place.
//
// Switched on only by QM_WINDOW_REPORT=<folder>: the folder must be a private
// one (mode 0700, owned by this user), as the pictures show the window
// contents. A client connects to "<folder>/report.sock", sends one line and
// gets one JSON line back; the pictures lie in the folder.
class TWindowReport : public QObject {
    Q_OBJECT
public:
    // Starts the report when the environment asks for it; gives false when
    // it was asked for but cannot be served (the folder is not private).
    static bool InstallFromEnvironment();

    explicit TWindowReport(const QString& folder, QObject* parent = nullptr);
    bool Listen(QString* error);
    QByteArray Report();

private:
    void Serve();

    QString FFolder;
    QLocalServer* FServer = nullptr;
    int FSequence = 0;
};

} // namespace qm
