/*
 * Drives the program under test on a real X server and checks what it really shows there. The
 * program reports its windows as JSON lines over a local socket in the report folder. Ask sends
 * one request, Report turns the answer into TShownWindow values, and the waiting helpers poll that
 * report until a predicate matches, a deadline passes or the program stops answering. Compare and
 * ScreenShowsWindow set a window's own grabbed picture against the X screen at its place, while
 * InItsPlace, Centred, RowsDrawn and PictureShown check placement and content. Failure messages
 * carry the program's windows, how it ended or froze, and its last output and log lines.
 */
#include "RealXFixture.h"
#include "ScreenMarks.h"
#include "challenge/engine/LockOutPolicy.h"
#include "core/ui/Theme.h"
#include "records/main/PathsDelegate.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QBuffer>
#include <QDateTime>
#include <QFontMetricsF>
#include <QScopeGuard>
#include <QSettings>

#include <algorithm>
#include <cstring>

namespace qm::test {

// True when any of the window's texts contains the given text as a part, not only when one equals
// it. With no texts it is false, and an empty text matches as soon as there is one text.
bool TShownWindow::HasText(const QString& text) const
{
    for (const QString& t : Texts)
        if (t.contains(text))
            return true;
    return false;
}

namespace {
// Reads the x, y, w and h keys of a report object. A missing key reads as 0, so an object without
// them gives an empty rect, which the lookups below pass over.
QRect RectOf(const QJsonObject& o)
{
    return {o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
            o.value(QStringLiteral("w")).toInt(), o.value(QStringLiteral("h")).toInt()};
}

// Drops every ampersand, Qt's mnemonic marker, so "&Save" compares equal to "Save"; a doubled "&&"
// goes too.
QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

// Near-black: the three channels together stay below 24 of 765, e.g. 7,7,7 sums to 21 and counts.
bool IsBlack(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) < 24; }
// Two pixels agree when their channel differences add up to at most 60, e.g. 100,100,100 against
// 120,120,120 differ by exactly 60 and still agree.
bool Agree(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 60;
}
// The strong pink of the faces OwnFace draws: its 235,20,225 passes, while the faces' white
// outline fails on green.
bool IsOwnFacePink(QRgb p) { return qRed(p) > 190 && qGreen(p) < 90 && qBlue(p) > 190; }
} // namespace

// A "class:" prefix looks the control up by its class, anything else by its object name. The first
// match with a non-empty rect wins, so a zero-size control of the same name is passed over.
std::optional<QRect> TShownWindow::Control(const QString& nameOrClass) const
{
    const bool byClass = nameOrClass.startsWith(QLatin1String("class:"));
    // mid(6) cuts the six letters of "class:".
    const QString wanted = byClass ? nameOrClass.mid(6) : nameOrClass;
    for (const QJsonValue& v : Controls) {
        const QJsonObject o = v.toObject();
        const QString key = o.value(byClass ? QStringLiteral("class") : QStringLiteral("name")).toString();
        const QRect r = RectOf(o);
        if (key == wanted && !r.isEmpty())
            return r;
    }
    return std::nullopt;
}

// The same lookup as Control, but it gives the control's reported scale. A missing scale key, or
// no matching control, gives 1.
qreal TShownWindow::ControlScale(const QString& nameOrClass) const
{
    const bool byClass = nameOrClass.startsWith(QLatin1String("class:"));
    const QString wanted = byClass ? nameOrClass.mid(6) : nameOrClass;
    for (const QJsonValue& v : Controls) {
        const QJsonObject o = v.toObject();
        const QString key = o.value(byClass ? QStringLiteral("class") : QStringLiteral("name")).toString();
        if (key == wanted && !RectOf(o).isEmpty())
            return o.value(QStringLiteral("scale")).toDouble(1);
    }
    return 1;
}

// All non-empty controls of exactly that class, in report order; the grid's cells are found this
// way.
QList<QRect> TShownWindow::ControlsOfClass(const QString& className) const
{
    QList<QRect> found;
    for (const QJsonValue& v : Controls) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("class")).toString() == className && !RectOf(o).isEmpty())
            found << RectOf(o);
    }
    return found;
}

// Matches the whole text once ampersands are removed, not a part of it, so "Save" finds "&Save"
// but not "Save All".
std::optional<QRect> TShownWindow::ButtonWithText(const QString& text) const
{
    for (const QJsonValue& v : Controls) {
        const QJsonObject o = v.toObject();
        if (Plain(o.value(QStringLiteral("text")).toString()) == text && !RectOf(o).isEmpty())
            return RectOf(o);
    }
    return std::nullopt;
}

// One sentence for failure messages. OnScreen, Matching and Black are fractions, printed here as
// percents with 0, 1 and 1 decimals.
QString TScreenCheck::Detail() const
{
    return QStringLiteral("mapped %1 at %2,%3 %4x%5 (%6% of it on the screen), covered by [%7], %8% of the pixels "
                          "on the screen agree, %9% black, %10 colours in the window's own picture")
        .arg(Mapped ? QStringLiteral("yes") : QStringLiteral("no"))
        .arg(Place.x())
        .arg(Place.y())
        .arg(Place.width())
        .arg(Place.height())
        .arg(OnScreen * 100, 0, 'f', 0)
        .arg(CoveredBy.join(QStringLiteral("; ")))
        .arg(Matching * 100, 0, 'f', 1)
        .arg(Black * 100, 0, 'f', 1)
        .arg(GrabColours);
}

// Mode labels this run's shot files by whether a window manager runs. Both starts are fatal
// assertions, which return only from this method, so a caller must check HasFatalFailure
// afterwards, as StartProgramOnX does.
void RealXFixture::StartServer(bool withWindowManager)
{
    Mode = withWindowManager ? QStringLiteral("openbox") : QStringLiteral("plain");
    QString error;
    ASSERT_TRUE(X.Start(&error)) << error.toStdString();
    if (withWindowManager) {
        ASSERT_TRUE(X.StartWindowManager(&error)) << error.toStdString();
    }
    QDir().mkpath(ReportFolder());
    // The report folder holds the program's report socket; only the owner may read, write or enter
    // it.
    QFile::setPermissions(ReportFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(ShotFolder());
}

// The environment for the program under test: the xcb platform on this fixture's display, with its
// window report in the report folder.
QProcessEnvironment RealXFixture::XEnvironment() const
{
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), X.DisplayName());
    env.insert(QStringLiteral("QM_WINDOW_REPORT"), ReportFolder());
    env.remove(QStringLiteral("QM_NONINTERACTIVE")); // a user's run: messages are windows
    // With WAYLAND_DISPLAY gone, nothing in the environment points the program at a Wayland
    // display.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

QString RealXFixture::ShotFolder() const
{
    // QM_REALX_SHOTS keeps the shots of test programs run side by side apart
    const QString apart = qEnvironmentVariable("QM_REALX_SHOTS");
    // Without the variable, shots go under the build's screenshots/realx folder.
    return apart.isEmpty() ? BinaryDir() + QStringLiteral("/screenshots/realx") : apart;
}

// Sends one request line to the program's report socket and waits up to 20 s for an answer ended
// by a newline, which comes back with that newline. Any other outcome returns empty; when the
// program runs and this same process has answered before, FStoppedAnswering records why, and
// ProgramAnswers then reads it to end every wait loop.
QByteArray RealXFixture::Ask(const QByteArray& request) const
{
    QLocalSocket socket;
    socket.connectToServer(ReportFolder() + QStringLiteral("/report.sock"));
    QByteArray line;
    constexpr int kAnswerMs = 20000;
    // 5 s to connect. A failed connect leaves the line empty and goes straight to the checks
    // below.
    const bool connected = socket.waitForConnected(5000);
    if (connected) {
        socket.write(request + '\n');
        socket.waitForBytesWritten(5000);
        QElapsedTimer t;
        t.start();
        // Reads until the newline, since the answer may come in pieces. It gives up early once a
        // read wait times out, the socket is no longer connected and nothing is left to read.
        while (!line.endsWith('\n') && t.elapsed() < kAnswerMs) {
            if (!socket.waitForReadyRead(1000) && socket.state() != QLocalSocket::ConnectedState &&
                !socket.bytesAvailable())
                break;
            line += socket.readAll();
        }
    }
    // A full answer clears any earlier stopped-answering note and records which process answered,
    // so a later silence of that same process counts as a freeze.
    if (line.endsWith('\n')) {
        FStoppedAnswering.clear();
        if (Program)
            FAnsweredBy = Program->processId();
        return line;
    }
    // An ended or absent program is described by ProgramEnd from its exit, not here.
    if (!Program || Program->state() != QProcess::Running)
        return {};
    // A program that has not answered yet is still starting (its report
    // may not listen yet, or an ended one's socket may still lie there):
    // the waits go on to their end, and then say it never answered.
    if (Program->processId() != FAnsweredBy)
        return {};
    // No answer from a program that runs: its event loop may be stuck. Its
    // windows must then not answer a ping either (a slow answer is no freeze).
    bool asked = false;
    const qint64 pid = Program->processId();
    // Pings each window X lists for the process, for up to 10 s; asked tells whether there was any
    // window to ping. An answered ping shows the event loop still runs, so the silence counts as
    // slowness and nothing is recorded.
    if (X.AnswersPing(X.WindowsOfProcess(pid), 10000, &asked)) {
        FStoppedAnswering.clear();
        return {};
    }
    QString state;
    // Reads the process state letter from /proc, so the message can say whether it sleeps, runs or
    // is stopped.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // "pid (name) S ...": the state follows the name
        const QByteArray text = stat.readAll();
        // The last ')' is searched, as the name itself may hold parentheses. The state letter
        // stands two bytes after it, past the space.
        const qsizetype close = text.lastIndexOf(')');
        const QHash<char, const char*> names{{'R', "running"},        {'S', "sleeping"}, {'D', "waiting on a device"},
                                             {'T', "stopped"},        {'t', "stopped by a tracer"},
                                             {'Z', "a zombie"}};
        // A letter that is not in the table reads as an unknown state.
        if (close > 0 && close + 2 < text.size())
            state = QStringLiteral(" (its process is %1)")
                        .arg(QLatin1String(names.value(text.at(close + 2), "in an unknown state")));
    }
    // From here on ProgramAnswers is false, so every waiting loop ends, and ProgramEnd puts this
    // text into the failure.
    FStoppedAnswering =
        (connected ? QStringLiteral("its window report got no answer within %1 s").arg(kAnswerMs / 1000)
                   : QStringLiteral("its window report took no connection")) +
        (asked ? QStringLiteral(", and its windows do not answer an X ping (_NET_WM_PING) within 10 s: it no longer "
                                "handles its events")
               : QStringLiteral(", and it has no window on the X server that could answer a ping")) +
        state;
    return {};
}

// True only while the process runs and the last Ask did not find it frozen.
bool RealXFixture::ProgramAnswers() const
{
    return Program && Program->state() == QProcess::Running && FStoppedAnswering.isEmpty();
}

// One report request parsed into windows. An empty or unparsable answer yields no object from
// fromJson and so an empty list. Minimized windows are dropped unless asked for.
QList<TShownWindow> RealXFixture::Report(bool withMinimized) const
{
    QList<TShownWindow> windows;
    const QByteArray line = Ask("report");
    const QJsonArray list = QJsonDocument::fromJson(line).object().value(QStringLiteral("windows")).toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        TShownWindow w;
        w.Class = o.value(QStringLiteral("class")).toString();
        w.Name = o.value(QStringLiteral("name")).toString();
        w.Rect = RectOf(o.value(QStringLiteral("rect")).toObject());
        w.WinId = o.value(QStringLiteral("winId")).toString().toULong();
        w.Active = o.value(QStringLiteral("active")).toBool();
        w.Minimized = o.value(QStringLiteral("minimized")).toBool();
        w.Modal = o.value(QStringLiteral("modal")).toBool();
        // A window whose report lacks "exposed" counts as exposed, and one lacking "hiding" as not
        // hiding.
        w.Exposed = o.value(QStringLiteral("exposed")).toBool(true);
        w.Hiding = o.value(QStringLiteral("hiding")).toBool(false);
        // A skipped window is never added, and its texts, controls and rows are not read.
        if (w.Minimized && !withMinimized)
            continue;
        w.GrabPath = o.value(QStringLiteral("grab")).toString();
        w.Focus = o.value(QStringLiteral("focus")).toString();
        for (const QJsonValue& t : o.value(QStringLiteral("texts")).toArray())
            w.Texts << Plain(t.toString());
        w.Controls = o.value(QStringLiteral("controls")).toArray();
        for (const QJsonValue& r : o.value(QStringLiteral("rows")).toArray()) {
            const QJsonObject row = r.toObject();
            // Each row keeps its list's name, its text and its rect, read from the row object's
            // own x, y, w and h.
            w.Rows << TShownRow{row.value(QStringLiteral("list")).toString(), row.value(QStringLiteral("text")).toString(),
                                RectOf(row)};
        }
        windows << w;
    }
    return windows;
}

// Polls the report until a window matches which, the deadline passes or the program stops
// answering, and returns the first match. On failure it adds a non-fatal failure naming the
// windows of the last report and whether a lock or grid stands in front.
std::optional<TShownWindow> RealXFixture::WaitForWindow(const std::function<bool(const TShownWindow&)>& which,
                                                        const QString& what, int deadlineMs,
                                                        bool withMinimized) const
{
    QElapsedTimer t;
    t.start();
    QStringList last;
    QList<TShownWindow> lastReport;
    // Each round asks for a new report, and that alone may take up to 20 s, so a round can run
    // past deadlineMs.
    while (t.elapsed() < deadlineMs && ProgramAnswers()) {
        last.clear();
        lastReport = Report(withMinimized);
        for (const TShownWindow& w : lastReport) {
            if (which(w))
                return w;
            // Up to four texts per window go into the failure message.
            last << w.Class + QLatin1Char('/') + w.Name + QStringLiteral(" [") + w.Texts.mid(0, 4).join(QLatin1Char('|')) +
                        QLatin1Char(']');
        }
        // A pause of up to 100 ms that returns at once when the program ends.
        Program->waitForFinished(100);
    }
    // A frozen or ended program gets its own message, without the window list.
    if (!ProgramAnswers())
        ADD_FAILURE() << "while waiting for " << what.toStdString() << ":" << ProgramEnd().toStdString();
    else
        ADD_FAILURE() << "no " << what.toStdString() << " came up; "
                      << LockCameBack(lastReport, which).toStdString() << "the windows shown: "
                      << last.join(QStringLiteral(", ")).toStdString() << ProgramEnd().toStdString();
    return std::nullopt;
}

// Names an X window that covers ours: a window of the program's report, matched by client or frame
// id, or else X's own description of it.
QString RealXFixture::Named(const TXWindow& x, const QList<TShownWindow>& report)
{
    for (const TShownWindow& w : report)
        if (w.WinId == x.Client || w.WinId == x.Id)
            return WindowLine(w, true);
    return QStringLiteral("a window of another program: ") + x.Described();
}

// Measures how far the screen shows a window as the window itself drew it: its X place and
// mapping, the windows covering it, the share of it on the screen and how many pixels agree with
// its grab. screen and own receive the two pictures compared; a given report spares a second
// report request for naming the covering windows.
TScreenCheck RealXFixture::Compare(const TShownWindow& window, QImage* screen, QImage* own,
                                   const QList<TShownWindow>* report) const
{
    TScreenCheck check;
    check.Place = X.WindowRect(window.WinId, &check.Mapped);
    const QList<TXWindow> covering = X.WindowsCovering(window.WinId);
    if (!covering.isEmpty()) {
        // named as the program reports its windows: class, name, place
        const QList<TShownWindow> shown = report ? *report : Report(true);
        for (const TXWindow& x : covering)
            check.CoveredBy << Named(x, shown);
    }
    // only the part of the window that stands on the screen can show there
    const QRect onScreen = check.Place.intersected(QRect(QPoint(0, 0), X.ScreenSize()));
    // qint64 keeps the area product from overflowing; a place of zero size gives OnScreen 0.
    const qint64 whole = qint64(check.Place.width()) * check.Place.height();
    check.OnScreen = whole > 0 ? double(qint64(onScreen.width()) * onScreen.height()) / double(whole) : 0;
    *screen = X.Screen(onScreen);
    *own = QImage(window.GrabPath).convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> colours;
    // Counts distinct colours on every second pixel of every second row, stopping at the first row
    // that begins with 1000 or more found. A count of 1 means a blank grab.
    for (int y = 0; y < own->height() && colours.size() < 1000; y += 2)
        for (int x = 0; x < own->width(); x += 2)
            colours.insert(own->pixel(x, y));
    check.GrabColours = int(colours.size());
    // Without both pictures, Matching and Black keep the values the check starts with.
    if (screen->isNull() || own->isNull())
        return check;
    // the same part of the window's own picture (a size that differs
    // counts as disagreement)
    const QPoint from = onScreen.topLeft() - check.Place.topLeft();
    const QImage part = own->copy(QRect(from, QSize(std::min(onScreen.width(), own->width() - from.x()),
                                                    std::min(onScreen.height(), own->height() - from.y()))));
    // Only the overlap of the two pictures is compared pixel by pixel.
    const int w = std::min(screen->width(), part.width());
    const int h = std::min(screen->height(), part.height());
    qint64 agree = 0, black = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb s = screen->pixel(x, y);
            agree += Agree(s, part.pixel(x, y));
            black += IsBlack(s);
        }
    // Matching divides by the larger of the two sizes, so pixels outside the overlap count against
    // it: a 100x100 screen part against a 100x90 grab agrees in at most 90%.
    const double all = double(std::max(screen->width(), part.width())) * std::max(screen->height(), part.height());
    check.Matching = all > 0 ? agree / all : 0;
    // Black is the share of near-black screen pixels within the overlap alone.
    check.Black = w * h > 0 ? double(black) / (w * h) : 0;
    return check;
}

// Waits until the last reported window that matches which is mapped, uncovered, agrees with its
// grab in at least 97% of the pixels, has more than one colour and had the same grab the round
// before; then it saves the shots and checks its place and content. If the deadline passes or the
// program stops answering, it saves shots and adds one failure saying why.
bool RealXFixture::ScreenShowsWindow(const std::function<bool(const TShownWindow&)>& which, const QString& step,
                                     TShownWindow* shown, int deadlineMs,
                                     const std::function<QString(const TShownWindow&)>& whyNot)
{
    // Shot files carry the mode and the step, e.g. plain-2-grid-screen.png.
    const QString name = Mode + QLatin1Char('-') + step;
    QElapsedTimer t;
    t.start();
    TScreenCheck check;
    QImage screen, own, ownBefore;
    bool atRest = false;
    std::optional<TShownWindow> seen;
    bool seenLast = false;      // in the latest report
    QList<TShownWindow> latest; // the latest report
    while (t.elapsed() < deadlineMs && ProgramAnswers()) {
        std::optional<TShownWindow> window;
        const QList<TShownWindow> report = Report();
        latest = report;
        // The last match in the report wins, not the first.
        for (const TShownWindow& w : report)
            if (which(w))
                window = w;
        seenLast = bool(window);
        if (window) {
            seen = window;
            check = Compare(*window, &screen, &own, &report);
            // a window still moving (an animation) is not yet what the user acts on
            atRest = own == ownBefore;
            ownBefore = own;
            if (check.Mapped && check.CoveredBy.isEmpty() && check.Matching >= 0.97 && check.GrabColours > 1 &&
                atRest) {
                screen.save(ShotFolder() + QLatin1Char('/') + name + QStringLiteral("-screen.png"));
                own.save(ShotFolder() + QLatin1Char('/') + name + QStringLiteral("-window.png"));
                if (shown)
                    *shown = *window;
                QString why;
                // A window that shows but stands in the wrong place fails at once, with the whole
                // screen saved.
                if (!InItsPlace(*window, &why)) {
                    X.Screen().save(ShotFolder() + QLatin1Char('/') + name + QStringLiteral("-whole-screen.png"));
                    ADD_FAILURE() << step.toStdString() << ": " << why.toStdString();
                    return false;
                }
                // and what it must show: a grid its pictures, a question its words
                return ExpectContentShown(*window, step);
            }
        }
        // About 100 ms between rounds, each with a new report and new pictures.
        Program->waitForFinished(100);
    }
    // The last round's pictures are kept for whatever failure follows; they stay null if no window
    // ever matched.
    screen.save(ShotFolder() + QLatin1Char('/') + name + QStringLiteral("-screen.png"));
    own.save(ShotFolder() + QLatin1Char('/') + name + QStringLiteral("-window.png"));
    const QString whole = ShotFolder() + QLatin1Char('/') + name + QStringLiteral("-whole-screen.png");
    X.Screen().save(whole);
    if (!ProgramAnswers()) {
        ADD_FAILURE() << step.toStdString() << ":" << ProgramEnd().toStdString();
        return false;
    }
    // what the program shows now, each window with why it is not the one
    // the step waits for (when the step can tell)
    QStringList now;
    for (const TShownWindow& w : latest) {
        const QString why = whyNot ? whyNot(w) : QString();
        now << WindowLine(w, true) + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
    }
    const QString shownNow = now.isEmpty() ? QStringLiteral("no window") : now.join(QStringLiteral("; "));
    const QString lock = LockCameBack(latest, which);
    // No round ever found a matching window.
    if (!seen) {
        ADD_FAILURE() << step.toStdString() << ": no window as the step waits for it showed within "
                      << deadlineMs / 1000 << " s; " << lock.toStdString() << "the program shows " << shownNow.toStdString()
                      << " (the screen: " << whole.toStdString() << ")" << ProgramEnd().toStdString();
        return false;
    }
    if (!seenLast) {
        // it was there, and went before the screen showed it
        ADD_FAILURE() << step.toStdString() << ": the window went out of sight before the screen showed it: "
                      << lock.toStdString() << "the program shows " << shownNow.toStdString()
                      << "; when it was last there: " << WindowLine(*seen).toStdString() << ", "
                      << check.Detail().toStdString() << " (pictures in " << ShotFolder().toStdString() << "/"
                      << name.toStdString() << "-*.png)" << ProgramEnd().toStdString();
        return false;
    }
    // what kept the screen from showing it: where it stands, when that is
    // not its place, then each way the screen differs from its picture
    QStringList wrong;
    QString where;
    // Placement is judged only for a mapped window; check holds the last round's measurements.
    if (check.Mapped && !InItsPlace(*seen, &where))
        wrong << where;
    if (!check.Mapped)
        wrong << QStringLiteral("the X server does not map it");
    if (!check.CoveredBy.isEmpty())
        wrong << QStringLiteral("other windows cover it: ") + check.CoveredBy.join(QStringLiteral("; "));
    if (check.Matching < 0.97)
        wrong << QStringLiteral("the screen at its place agrees with its own picture in only %1% of the pixels")
                     .arg(check.Matching * 100, 0, 'f', 1);
    if (check.GrabColours <= 1)
        wrong << QStringLiteral("its own picture is blank (one colour)");
    if (!atRest)
        wrong << QStringLiteral("its picture kept changing (an animation that did not settle)");
    ADD_FAILURE() << step.toStdString() << ": the screen does not show " << WindowLine(*seen).toStdString() << ": "
                  << wrong.join(QStringLiteral("; ")).toStdString() << " (" << check.Detail().toStdString()
                  << "; pictures in " << ShotFolder().toStdString() << "/" << name.toStdString() << "-*.png)";
    return false;
}

// A lock window is the TIOSSplashFormCopy form or a TAfterUnlockForm without the thank-you text.
bool RealXFixture::IsLockWindow(const TShownWindow& w)
{
    return w.Class == QLatin1String("qm::TIOSSplashFormCopy") || IsPictureScreen(w);
}

// Explains a failed wait by a lock or grid in front. A lock window the step did not wait for is
// named first, otherwise such a grid. The text ends in "; " to stand before the rest of the
// message, and it is empty when neither is in the report.
QString RealXFixture::LockCameBack(const QList<TShownWindow>& report,
                                   const std::function<bool(const TShownWindow&)>& which)
{
    for (const TShownWindow& w : report)
        if (IsLockWindow(w) && !which(w))
            return QStringLiteral("the vault locked (again) meanwhile, by the idle lock or F12: its lock screen "
                                  "stands in front, %1; ")
                .arg(WindowLine(w));
    for (const TShownWindow& w : report)
        if (IsGrid(w) && !which(w))
            return QStringLiteral("a challenge grid stands in front (a lock's, or one the step did not wait for), %1; ")
                .arg(WindowLine(w));
    return {};
}

// TAfterUnlockForm is both the picture screen and the thank-you screen, told apart by the "Thank
// You" text.
bool RealXFixture::IsPictureScreen(const TShownWindow& w)
{
    return w.Class == QLatin1String("qm::TAfterUnlockForm") && !w.HasText(QStringLiteral("Thank You"));
}
bool RealXFixture::IsThankYou(const TShownWindow& w)
{
    return w.Class == QLatin1String("qm::TAfterUnlockForm") && w.HasText(QStringLiteral("Thank You"));
}
bool RealXFixture::IsGrid(const TShownWindow& w) { return w.Class == QLatin1String("qm::TIqueForm"); }
bool RealXFixture::IsLockOut(const TShownWindow& w) { return w.Class == QLatin1String("qm::TAfterUnlockErrorForm"); }
bool RealXFixture::IsMainWindow(const TShownWindow& w) { return w.Class == QLatin1String("qm::TRecordsForm"); }
bool RealXFixture::IsExitQuestion(const TShownWindow& w)
{
    return w.HasText(QStringLiteral("Are you sure you want to exit?"));
}
bool RealXFixture::IsEditor(const TShownWindow& w) { return w.Class == QLatin1String("qm::TRecordEditorForm"); }
bool RealXFixture::IsSaveQuestion(const TShownWindow& w)
{
    return w.Class == QLatin1String("qm::TDialogForm") && w.HasText(QStringLiteral("Save Changes?"));
}

// The centre of the first of three controls found by name, tried in this order. With none it adds
// a failure and returns 0,0.
QPoint RealXFixture::SlideArrow(const TShownWindow& w)
{
    for (const char* name : {"AfterUnlockLayout", "Layout1", "AfterUnLockBtn"})
        if (const auto r = w.Control(QString::fromLatin1(name)))
            return r->center();
    ADD_FAILURE() << "no slide arrow on " << w.Class.toStdString();
    return {};
}

// The names SeedDestinations writes, so tests can look for them in the list.
QStringList RealXFixture::SeededNames()
{
    return {QStringLiteral("Harbour Bank"), QStringLiteral("Lantern Mail"), QStringLiteral("Orchard Library")};
}

// Adds the seeded records in group 0 at positions 1, 2 and 3, with ids SEEDED1 to SEEDED3.
void RealXFixture::SeedDestinations() const
{
    TSqliteConnection db;
    db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
    int pos = 0;
    for (const QString& name : SeededNames()) {
        ++pos;
        db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, GROUPID, POS, ISDEFAULT, ISMANUAL, UNICKID) "
                               "VALUES (:NAME, 0, :POS, 0, 1, :ID)"),
                {{QStringLiteral("NAME"), name}, {QStringLiteral("POS"), pos},
                 {QStringLiteral("ID"), QStringLiteral("SEEDED%1").arg(pos)}});
    }
}

// Clicks the one cell whose screen pixels are mostly own-face pink until then matches. Both steps
// are fatal assertions, so the caller checks HasFatalFailure.
void RealXFixture::PassGrid(const TShownWindow& grid, const std::function<bool(const TShownWindow&)>& then,
                            const QString& what)
{
    const QList<QRect> own = OwnFacesOnScreen(grid);
    ASSERT_EQ(own.size(), 1) << "one own face on the 3x3 grid";
    ASSERT_TRUE(ClickUntilWindow(own.first().center(), then, what));
}

// Clicks a random cell other than the own face, with the program's clock held, and confirms that
// it led to the lock-out screen. The clock stays held on return; the caller releases it, as
// RefuseWrongFace does with its scope guard.
bool RealXFixture::PickWrongFace(const TShownWindow& grid, const QString& step)
{
    const QList<QRect> own = OwnFacesOnScreen(grid);
    if (own.size() != 1) {
        ADD_FAILURE() << step.toStdString() << ": the 3x3 grid shows " << own.size() << " own faces, not one";
        return false;
    }
    QList<QRect> decoys = grid.ControlsOfClass(QStringLiteral("qm::TGridCellButton"));
    // removeAll compares rects, so the own cell drops out by its place.
    decoys.removeAll(own.first());
    if (decoys.isEmpty()) {
        ADD_FAILURE() << step.toStdString() << ": the grid shows no decoy";
        return false;
    }
    // bounded(n) gives 0 to n-1, an index into the decoys.
    const QRect decoy = decoys.at(int(QRandomGenerator::global()->bounded(quint32(decoys.size()))));
    // The lock-out lasts 3 s. The windows' timers are held from before the
    // click until the test has looked at the lock-out screen, so that its
    // end (and its countdown) cannot race the look.
    if (!HoldClock()) {
        ADD_FAILURE() << step.toStdString() << ": the program's clock could not be held" << ProgramEnd().toStdString();
        return false;
    }
    // Taken, a face leads on: to the thank-you screen, or to a grid that
    // shows no cells any more while it closes.
    const auto decided = [](const TShownWindow& w) {
        return IsLockOut(w) || IsThankYou(w) ||
               (IsGrid(w) && w.ControlsOfClass(QStringLiteral("qm::TGridCellButton")).isEmpty());
    };
    std::optional<TShownWindow> after;
    if (!ClickUntil(
            decoy.center(),
            [&] {
                // The last deciding window of the report is kept.
                for (const TShownWindow& w : Report())
                    if (decided(w))
                        after = w;
                return bool(after);
            },
            step + QStringLiteral(": the grid deciding on a wrong face")))
        return false;
    if (!IsLockOut(*after)) {
        ADD_FAILURE() << step.toStdString() << ": the grid took a wrong face: "
                      << (IsThankYou(*after) ? "the thank-you screen came instead of the lock-out"
                                             : "the grid closed as passed instead of locking out");
        return false;
    }
    return true;
}

// Picks a wrong face and checks the lock-out as stored in the settings: the failure count rises by
// one, and the stored end lies one policy length after the time of the click. Then it waits for
// the new grid, which grid receives.
void RealXFixture::RefuseWrongFace(TShownWindow* grid, const QString& step)
{
    const int failures = StoredFailureCount();
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // The guard releases the clock on every way out, also when an assertion below returns early.
    const auto release = qScopeGuard([this] { ReleaseClock(); });
    ASSERT_TRUE(PickWrongFace(*grid, step));
    ASSERT_TRUE(ScreenShowsWindow(IsLockOut, step + QStringLiteral("a-lock-out")));
    const qint64 seen = QDateTime::currentMSecsSinceEpoch();

    // the program counted the failure and stored the lock-out's end
    EXPECT_EQ(StoredFailureCount(), failures + 1) << step.toStdString() << ": the wrong face counted as a failure";
    // The expected length comes from the lock-out policy for the new failure count.
    const qint64 length = TLockOutPolicy::LockOutMsFor(failures + 1);
    const qint64 until = StoredLockedUntil();
    // With a length L the end must fall between before + L and seen + L; e.g. with the click begun
    // at 1000 ms, the screen seen at 1800 ms and L of 3000 ms, the end must lie between 4000 and
    // 4800.
    EXPECT_TRUE(until >= before + length && until <= seen + length)
        << step.toStdString() << ": a lock-out of " << length << " ms from the wrong face on: it ends " << until - before
        << " ms after the click began";

    // let go, the lock-out ends by itself and a new grid comes
    ASSERT_TRUE(ReleaseClock()) << step.toStdString() << ": the program's clock could not be let go" << ProgramEnd().toStdString();
    ASSERT_TRUE(ScreenShowsWindow(IsGrid, step + QStringLiteral("b-grid-after-lock-out"), grid));
}

// Each asks the report socket and looks for the state word in the answer; an empty answer counts
// as failure.
bool RealXFixture::HoldClock() { return Ask("hold").contains("\"held\""); }
bool RealXFixture::ReleaseClock() { return Ask("release").contains("\"running\""); }

// Reads the settings file afresh on each call; an absent key gives 0.
int RealXFixture::StoredFailureCount() const
{
    const QSettings settings(SettingsFile(), QSettings::IniFormat);
    return settings.value(QLatin1String(TLockOutPolicy::FailureCountKey), 0).toInt();
}

qint64 RealXFixture::StoredLockedUntil() const
{
    const QSettings settings(SettingsFile(), QSettings::IniFormat);
    return settings.value(QLatin1String(TLockOutPolicy::LockedUntilKey), 0).toLongLong();
}

// Starts X, runs the library tool with --if-missing --count 60, starts the program and waits for
// its first screen, which must show the default lock-screen picture and the wordmark. first
// receives that window and must not be null.
void RealXFixture::StartProgramOnX(bool withWindowManager, TShownWindow* first)
{
    StartServer(withWindowManager);
    // StartServer's assertions return only from it, so its fatal failure is checked here.
    if (HasFatalFailure())
        return;
    ASSERT_EQ(RunLibraryTool({QStringLiteral("--if-missing"), QStringLiteral("--count"), QStringLiteral("60")}), 0);
    Program = Start(ProgramEnvironment());
    ASSERT_TRUE(WaitForVault(*Program)) << ProgramEnd().toStdString();
    ASSERT_TRUE(ScreenShowsWindow(IsFirstScreen, QStringLiteral("1-first-screen"), first));
    // a new vault shows its default lock-screen picture
    QString why;
    EXPECT_TRUE(PictureShown(*first, QStringLiteral("SplashImage"), DefaultLockScreenPicture(), &why))
        << "1-first-screen: " << why.toStdString();
    ExpectWordmark(*first, 1, QStringLiteral("1-first-screen"));
}

// Seeds 12 own faces and the vault, slides to the grid, refuses a wrong face first when asked,
// then passes the grid and slides from the thank-you screen to the main window, each screen
// checked on the screen itself. main receives the main window.
void RealXFixture::UnlockToMainWindow(const TShownWindow& first, TShownWindow* main, bool wrongFaceFirst)
{
    SeedOwnFaces(12);
    SeedVault();
    // the slide leads to the grid; a wrong face leads to the lock-out screen
    // and then to a new grid
    ASSERT_TRUE(SlideUntilWindow(first, IsGrid, QStringLiteral("the grid")));
    TShownWindow grid;
    ASSERT_TRUE(ScreenShowsWindow(IsGrid, QStringLiteral("2-grid"), &grid));
    if (wrongFaceFirst) {
        RefuseWrongFace(&grid, QStringLiteral("2"));
        // RefuseWrongFace asserts inside, which returns only from it; the check stops the unlock
        // here.
        if (HasFatalFailure())
            return;
    }
    // the own face leads to the thank-you screen, its slide to the list
    PassGrid(grid, IsThankYou, QStringLiteral("the thank-you screen"));
    if (HasFatalFailure())
        return;
    TShownWindow thanks;
    ASSERT_TRUE(ScreenShowsWindow(IsThankYou, QStringLiteral("3-thank-you"), &thanks));
    ExpectThankYouScreen(thanks, QStringLiteral("3-thank-you"));
    ASSERT_TRUE(SlideUntilWindow(thanks, IsMainWindow, QStringLiteral("the main window")));
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("4-main-window"), main));
}

// The common start: the program on X, then unlocked to its main window without a wrong face.
void RealXFixture::StartUnlockedOnX(TShownWindow* main, bool withWindowManager)
{
    TShownWindow first;
    StartProgramOnX(withWindowManager, &first);
    if (!HasFatalFailure())
        UnlockToMainWindow(first, main);
}

// A 240x240 pink picture with a white oval. index widens the outline, so the bytes of each seeded
// face differ. The pink passes IsOwnFacePink, which is how OwnFacesOnScreen finds the own face
// among the grid's cells.
QImage RealXFixture::OwnFace(int index)
{
    QImage face(240, 240, QImage::Format_RGB32);
    face.fill(QColor(235, 20, 225));
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 14 + index));
    p.drawEllipse(QRectF(60, 50, 120, 140));
    return face;
}

// Stores count own faces as PNG rows of USERIMAGE, each with a new random id of 32 characters
// drawn from the 35 characters of the literal.
void RealXFixture::SeedOwnFaces(int count) const
{
    TSqliteConnection db;
    db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
    for (int i = 0; i < count; ++i) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        OwnFace(i).save(&buffer, "PNG");
        QString id;
        for (int k = 0; k < 32; ++k)
            id += QLatin1Char("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678"[QRandomGenerator::global()->bounded(35)]);
        db.Exec(QStringLiteral("INSERT INTO USERIMAGE (IMG, IMGTYPE, IMAGETAG, DATECREATED, USED, ANAME, UNICKID) "
                               "VALUES (:IMG, 0, '', 45000, 0, '', :ID)"),
                {{QStringLiteral("IMG"), png}, {QStringLiteral("ID"), id}});
    }
}

// A cell counts as the own face when more than a quarter of its screen pixels are own-face pink;
// e.g. a 100x100 cell needs more than 2500.
QList<QRect> RealXFixture::OwnFacesOnScreen(const TShownWindow& grid) const
{
    QList<QRect> own;
    for (const QRect& cell : grid.ControlsOfClass(QStringLiteral("qm::TGridCellButton"))) {
        const QImage shot = X.Screen(cell);
        qint64 pink = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                pink += IsOwnFacePink(shot.pixel(x, y));
        if (shot.width() * shot.height() > 0 && pink * 4 > qint64(shot.width()) * shot.height())
            own << cell;
    }
    return own;
}

} // namespace qm::test

namespace qm::test {
// Kills a program that has not ended, waits up to 10 s for it, then stops X.
void RealXFixture::TearDown()
{
    if (Program && Program->state() != QProcess::NotRunning) {
        Program->kill();
        Program->waitForFinished(10000);
    }
    X.Stop();
}
} // namespace qm::test

namespace qm::test {
// Clicks at a point until done holds: up to three clicks, each followed by a wait of up to 10 s.
// On failure the message lists the windows X has at that point.
bool RealXFixture::ClickUntil(const QPoint& at, const std::function<bool()>& done, const QString& what)
{
    // a click again only where it still reaches the window the first one
    // was for: once that has gone, another click would act on the window
    // that came (a row of the list where the thank-you screen's arrow was)
    const unsigned long aimedAt = X.TopWindowAt(at);
    return ActUntil([this, at] { X.Click(at); }, done, QStringLiteral("a click"), what,
                    [this, at] { return X.WindowsAt(at); },
                    [this, at, aimedAt] { return X.TopWindowAt(at) == aimedAt; });
}

// Presses a key until a window matches. No aim check is passed, so each attempt presses the key
// again.
bool RealXFixture::KeyUntilWindow(const char* keysym, const std::function<bool(const TShownWindow&)>& which,
                                  const QString& what)
{
    return ActUntil([this, keysym] { X.Key(keysym); }, [&] { return AnyWindow(which); },
                    QStringLiteral("the key ") + QLatin1String(keysym), what);
}

// Clicks a named control until the next window appears, then requires the screen to show it; when
// the click fails, no screen check follows.
bool RealXFixture::ClickThrough(const TShownWindow& from, const QString& control,
                                const std::function<bool(const TShownWindow&)>& to, const QString& step,
                                TShownWindow* shown)
{
    return ClickControl(from, control, to, step) && ScreenShowsWindow(to, step, shown);
}

bool RealXFixture::AnyWindow(const std::function<bool(const TShownWindow&)>& which) const
{
    for (const TShownWindow& w : Report())
        if (which(w))
            return true;
    return false;
}

// Acts, then polls done every 50 ms for up to 10 s, up to three times. A retry acts again only if
// no stillAimed is given or it still holds. A program that stops answering ends the attempts, and
// done gets one last look before the failure is added.
bool RealXFixture::ActUntil(const std::function<void()>& act, const std::function<bool()>& done, const QString& action,
                            const QString& what, const std::function<QString()>& detail,
                            const std::function<bool()>& stillAimed)
{
    // a user whose click went unnoticed clicks once more
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt == 0 || !stillAimed || stillAimed())
            act();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000 && ProgramAnswers()) {
            if (done())
                return true;
            Program->waitForFinished(50);
        }
        if (!ProgramAnswers())
            break;
    }
    if (done())
        return true;
    if (!ProgramAnswers())
        ADD_FAILURE() << action.toStdString() << " did not lead to " << what.toStdString() << ":"
                      << ProgramEnd().toStdString();
    else
        ADD_FAILURE() << action.toStdString() << " did not lead to " << what.toStdString() << "\n"
                      << (detail ? detail().toStdString() + "\n" : std::string()) << Situation().toStdString();
    return false;
}

bool RealXFixture::ClickUntilWindow(const QPoint& at, const std::function<bool(const TShownWindow&)>& which,
                                    const QString& what)
{
    return ClickUntil(at, [&] { return AnyWindow(which); }, what);
}
} // namespace qm::test

namespace qm::test {

namespace {
// The last count non-blank lines, trimmed; fewer when the text has fewer.
QStringList LastLines(const QByteArray& text, int count)
{
    QStringList lines = QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}
} // namespace

// Describes how the process ended; a program that has not ended, or none at all, reads as still
// running.
QString RealXFixture::HowItEnded() const
{
    if (!Program || Program->state() != QProcess::NotRunning)
        return QStringLiteral("is still running");
    if (Program->exitStatus() == QProcess::NormalExit)
        return QStringLiteral("ended with exit status %1").arg(Program->exitCode());
    // (for a program ended by a signal, QProcess gives the signal's number as its exit code)
    const int signo = Program->exitCode();
    // glibc's sigabbrev_np and sigdescr_np give null for an unknown number, hence the fallbacks
    // below.
    const char* abbrev = sigabbrev_np(signo);
    const char* description = sigdescr_np(signo);
    return QStringLiteral("was killed by signal %1 (SIG%2, %3)")
        .arg(signo)
        .arg(QString::fromLatin1(abbrev ? abbrev : "?"), QString::fromLatin1(description ? description : "unknown"));
}

// The tail added to a failure: empty while the program runs and answers; otherwise whether it
// ended, froze or never answered, followed by its last 15 lines of output and the last lines of
// its log.
QString RealXFixture::ProgramEnd() const
{
    if (!Program)
        return {};
    QString text;
    if (Program->state() == QProcess::NotRunning)
        text = QStringLiteral("\nThe program has ended: it ") + HowItEnded() + QLatin1Char('.');
    else if (!FStoppedAnswering.isEmpty())
        text = QStringLiteral("\nThe program has stopped answering: ") + FStoppedAnswering + QLatin1Char('.');
    else if (Program->processId() != FAnsweredBy)
        text = QStringLiteral("\nThe program runs but has not answered its window report since it started.");
    else
        return {};
    const QString written = OutputTail(15);
    text += written.isEmpty() ? QStringLiteral("\nIt wrote nothing to its standard error or output.") : written;
    return text + LogTail();
}

QString RealXFixture::OutputTail(int count) const
{
    if (!Program)
        return {};
    // FOutput gathers across calls, as each read drains the process's buffers. Each batch puts
    // standard error before standard output, so lines of the two are not in time order.
    FOutput += Program->readAllStandardError();
    FOutput += Program->readAllStandardOutput();
    const QStringList written = LastLines(FOutput, count);
    if (written.isEmpty())
        return {};
    return QStringLiteral("\nIts last lines:\n  ") + written.join(QStringLiteral("\n  "));
}

QString RealXFixture::LogTail() const
{
    // The last file by name is the one read.
    QFileInfoList logs = QDir(LogDir()).entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    if (logs.isEmpty())
        return {};
    QFile log(logs.last().absoluteFilePath());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QStringLiteral("\nThe last lines of its log ") + logs.last().fileName() + QStringLiteral(":\n  ") +
           LastLines(log.readAll(), 15).join(QStringLiteral("\n  "));
}

// One line per window: class, name, hex id, place and flags, with up to four texts when asked.
QString RealXFixture::WindowLine(const TShownWindow& w, bool withTexts)
{
    QString line = QStringLiteral("%1 \"%2\" 0x%3 at %4,%5 %6x%7%8%9%10%11")
                       .arg(w.Class, w.Name)
                       .arg(w.WinId, 0, 16)
                       .arg(w.Rect.x())
                       .arg(w.Rect.y())
                       .arg(w.Rect.width())
                       .arg(w.Rect.height())
                       .arg(w.Active ? QStringLiteral(", active") : QString())
                       .arg(w.Minimized ? QStringLiteral(", minimised") : QString())
                       .arg(w.Modal ? QStringLiteral(", modal") : QString())
                       .arg(w.Exposed ? QString() : QStringLiteral(", not exposed"));
    if (withTexts && !w.Texts.isEmpty())
        line += QStringLiteral(" [%1]").arg(w.Texts.mid(0, 4).join(QLatin1Char('|')));
    return line;
}

// The context for an action that led nowhere: every window including minimized ones, 40 lines of
// output and the log's tail.
QString RealXFixture::Situation() const
{
    QStringList windows;
    for (const TShownWindow& w : Report(true))
        windows << WindowLine(w);
    return QStringLiteral("The program's windows: ") +
           (windows.isEmpty() ? QStringLiteral("none reported") : windows.join(QStringLiteral("; "))) + OutputTail(40) +
           LogTail();
}

namespace {
QString RectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
} // namespace

// Where the tests expect a layout window's frame: 90% of the work area's height when that is over
// 700 px, else 80%, a width of 0.6 of that height, centred across and 30 px below the top. E.g. a
// work area 0,0 1920x1050 gives height 945 and width 567, at 676,30.
QRect RealXFixture::LayoutPlace() const
{
    const QRect work = X.WorkArea();
    const int height = int(std::lround(work.height() * (work.height() > 700 ? 0.9 : 0.8)));
    const int width = int(std::lround(height * 0.6));
    return {work.left() + (work.width() - width) / 2, work.top() + 30, width, height};
}

// First the window and its frame must both lie wholly on the screen. Then the backdrop passes, a
// window whose class does not begin with "qm::T" must be centred, and any other must have its
// frame at the layout's corner with the layout's size inside it.
bool RealXFixture::InItsPlace(const TShownWindow& window, QString* why) const
{
    const QRect screen(QPoint(0, 0), X.ScreenSize());
    const QRect inside = X.WindowRect(window.WinId);
    const QRect frame = X.FrameRect(window.WinId);
    if (!screen.contains(frame) || !screen.contains(inside)) {
        *why = QStringLiteral("%1 does not lie wholly on the screen %2: it stands at %3 (with its frame %4)")
                   .arg(window.Class, RectText(screen), RectText(inside), RectText(frame));
        return false;
    }
    if (window.Class == QLatin1String("qm::TFormWinSplash"))
        return true; // the backdrop: the whole work area
    if (!window.Class.startsWith(QLatin1String("qm::T")))
        return Centred(window, why);
    const QRect place = LayoutPlace();
    // A window the window manager frames has the layout's size inside its
    // frame; a frameless one that takes such a window's place covers the
    // whole of that frame (nothing of the backdrop shows around it).
    const bool framed = frame != inside;
    // FramedSize remembers the frame size of a framed window of the layout's size, so a later
    // frameless window of that size passes; until one is seen, a frameless window is measured
    // against whatever FramedSize starts as.
    if (framed && inside.size() == place.size())
        FramedSize = frame.size();
    const bool sizeRight = inside.size() == place.size() || (!framed && inside.size() == FramedSize);
    if (frame.topLeft() != place.topLeft() || !sizeRight) {
        *why = QStringLiteral("%1 stands at %2 (with its frame %3); the layout puts its frame at %4,%5 and gives it "
                              "the size %6x%7")
                   .arg(window.Class, RectText(inside), RectText(frame))
                   .arg(place.x())
                   .arg(place.y())
                   .arg(place.width())
                   .arg(place.height());
        return false;
    }
    return true;
}

bool RealXFixture::Centred(const TShownWindow& box, QString* why) const
{
    const QRect inside = X.WindowRect(box.WinId);
    const QRect frame = X.FrameRect(box.WinId);
    // Qt centres a dialog on the window it stands over (its transient
    // parent) or, without one, on the screen's work area; a window manager
    // that places it itself centres its frame the same way. The box may
    // settle its size after it was placed, so that centre lies in the middle
    // half of the box (or of its frame), not on its very centre.
    QList<std::pair<QString, QRect>> places{{QStringLiteral("the screen"), QRect(QPoint(0, 0), X.ScreenSize())},
                                            {QStringLiteral("the work area"), X.WorkArea()}};
    // Each other reported window, both inside and with its frame, is a candidate for the box to
    // stand over.
    for (const TShownWindow& w : Report())
        if (w.WinId != box.WinId) {
            places.append({w.Class, X.WindowRect(w.WinId)});
            places.append({w.Class + QStringLiteral(" with its frame"), X.FrameRect(w.WinId)});
        }
    QStringList centres;
    for (const auto& [name, rect] : places) {
        for (const QRect& b : {inside, frame}) {
            const QPoint off = b.center() - rect.center();
            // The middle half plus 4 px: a 400x200 box passes with its centre up to 104 px across
            // and 54 px up or down from the place's centre.
            if (std::abs(off.x()) <= b.width() / 4 + 4 && std::abs(off.y()) <= b.height() / 4 + 4)
                return true;
        }
        centres << QStringLiteral("%1 (centre %2,%3)").arg(name).arg(rect.center().x()).arg(rect.center().y());
    }
    *why = QStringLiteral("the message box %1 \"%2\" stands at %3 (with its frame %4), centred at %5,%6: not centred "
                          "on any of %7")
               .arg(box.Class, box.Texts.value(0), RectText(inside), RectText(frame))
               .arg(inside.center().x())
               .arg(inside.center().y())
               .arg(centres.join(QStringLiteral(", ")));
    return false;
}

} // namespace qm::test

namespace qm::test {

namespace {
// A row that shows the name is 0.83 to 0.91 like its rendering, and a name
// quite unlike it 0.37 to 0.63; names one digit apart ("Here 00010" beside
// "Here 00020") come within 0.04 of each other, so the row's own name need
// only lead them.
constexpr double kNameLikeness = 0.7;
constexpr double kNameLead = 0.015; // ahead of every other name
} // namespace

// Tries once with the window as found, then for up to 5 s reports again every 200 ms and tries the
// window of the same id. why holds the reasons of the last attempt.
bool RealXFixture::RowsDrawn(const TShownWindow& window, const QStringList& texts, QString* why) const
{
    // The list may move after the report the window was found by: a notice
    // above it comes or goes (the browser extension's port held by another
    // program, then freed). The rows count where the program puts them now.
    if (RowsDrawnNow(window, texts, why))
        return true;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000 && ProgramAnswers()) {
        Program->waitForFinished(200);
        for (const TShownWindow& now : Report())
            if (now.WinId == window.WinId && RowsDrawnNow(now, texts, why))
                return true;
    }
    return false;
}

bool RealXFixture::RowsDrawnNow(const TShownWindow& window, const QStringList& texts, QString* why) const
{
    // the rows of the window's list as they stand on the screen, top first
    QHash<QString, int> perList;
    // The list with the most rows is taken as the window's list; on a tie, the hash order decides.
    for (const TShownRow& r : window.Rows)
        ++perList[r.List];
    QString list;
    for (auto it = perList.cbegin(); it != perList.cend(); ++it)
        if (list.isEmpty() || it.value() > perList.value(list))
            list = it.key();
    QList<TShownRow> rows;
    for (const TShownRow& r : window.Rows)
        if (r.List == list)
            rows << r;
    // Stable, so rows at the same height keep their report order.
    std::stable_sort(rows.begin(), rows.end(), [](const TShownRow& a, const TShownRow& b) { return a.Rect.y() < b.Rect.y(); });

    // What a row shows of the names, read from the screen: the name it is
    // like enough and that leads the others, or none.
    const auto read = [&](const TShownRow& row, QString* best, double* bestLikeness, double* likenessOfWanted,
                          const QString& wanted) {
        // InkOf takes the row's commonest colour as its background, with the theme ink's distance
        // from it, and each name's likeness is measured against that ink.
        const QImage shot = X.Screen(row.Rect);
        const QRgb background = CommonColour(shot);
        const TInkMap area = InkOf(shot, background, ColourDistance(Theme::Ink.rgb(), background));
        // The row's height over the delegate's row height, so the renderings match a scaled
        // screen.
        const qreal scale = qreal(row.Rect.height()) / TPathsDelegate::RowHeight;
        double first = 0, second = 0;
        QString shown;
        for (const QString& name : texts) {
            const double l = NameLikeness(area, name, scale);
            if (name == wanted)
                *likenessOfWanted = l;
            // first and second track the best and the second-best likeness over all names.
            if (l > first) {
                second = first;
                first = l;
                shown = name;
            } else {
                second = std::max(second, l);
            }
        }
        *bestLikeness = first;
        *best = first >= kNameLikeness && first >= second + kNameLead ? shown : QString();
        return shot;
    };

    QStringList problems;
    // texts gives the wanted names from the top; each must be read from the row at the same index,
    // and further rows are ignored.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i >= rows.size()) {
            problems << QStringLiteral("the list shows %1 rows on the screen, none for \"%2\" (row %3 from the top)")
                            .arg(rows.size())
                            .arg(texts.at(i))
                            .arg(i + 1);
            continue;
        }
        const TShownRow& row = rows.at(i);
        QString shown;
        double likeness = 0, wanted = 0;
        const QImage shot = read(row, &shown, &likeness, &wanted, texts.at(i));
        if (shown == texts.at(i))
            continue;
        // A row's shot is saved only where it disagrees.
        const QString file = ShotFolder() + QStringLiteral("/%1-row-%2.png").arg(Mode).arg(i + 1);
        shot.save(file);
        problems << QStringLiteral("row %1 from the top of the list, at %2,%3, shows %4 where \"%5\" belongs (it is "
                                   "%6% like a rendering of \"%5\"; the report names the row \"%7\"; the row: %8)")
                        .arg(i + 1)
                        .arg(row.Rect.x())
                        .arg(row.Rect.y())
                        .arg(shown.isEmpty() ? QStringLiteral("none of the names")
                                             : QStringLiteral("\"%1\" (%2% like it)").arg(shown).arg(likeness * 100, 0, 'f', 0),
                             texts.at(i))
                        .arg(wanted * 100, 0, 'f', 0)
                        .arg(row.Text.section(QStringLiteral("##**##"), 0, 0), file);
    }
    if (!problems.isEmpty()) {
        // the order the screen shows, as far as the names go
        QStringList order;
        // The first 12 rows are read with no wanted name.
        for (qsizetype i = 0; i < rows.size() && i < 12; ++i) {
            QString shown;
            double likeness = 0, wanted = 0;
            read(rows.at(i), &shown, &likeness, &wanted, QString());
            order << (shown.isEmpty() ? QStringLiteral("-") : shown);
        }
        problems << QStringLiteral("the rows from the top show: %1; the list must begin with: %2")
                        .arg(order.join(QStringLiteral(", ")), texts.join(QStringLiteral(", ")));
        // whether the program has moved the list since (its report now)
        QStringList reported;
        // A new report shows whether the window moved since; at most four entries are gathered,
        // the window lines counting among them.
        for (const TShownWindow& now : Report())
            if (now.Class == window.Class) {
                reported << QStringLiteral("the window at %1,%2 %3x%4 (was %5,%6 %7x%8; X: %9)")
                                .arg(now.Rect.x()).arg(now.Rect.y()).arg(now.Rect.width()).arg(now.Rect.height())
                                .arg(window.Rect.x()).arg(window.Rect.y()).arg(window.Rect.width()).arg(window.Rect.height())
                                .arg(RectText(X.FrameRect(now.WinId)) + QStringLiteral(" inside ") + RectText(X.WindowRect(now.WinId)));
                for (const TShownRow& r : now.Rows)
                    if (r.List == list && reported.size() < 4)
                        reported << QStringLiteral("\"%1\" at %2,%3")
                                        .arg(r.Text.section(QStringLiteral("##**##"), 0, 0))
                                        .arg(r.Rect.x())
                                        .arg(r.Rect.y());
            }
        const QString whole = ShotFolder() + QStringLiteral("/%1-rows-whole-screen.png").arg(Mode);
        X.Screen().save(whole);
        problems << QStringLiteral("the program's report now puts %1 (the screen: %2)")
                        .arg(reported.isEmpty() ? QStringLiteral("no rows in that list") : reported.join(QStringLiteral(", ")),
                             whole);
    }
    *why = problems.join(QStringLiteral("; "));
    return problems.isEmpty();
}

QImage RealXFixture::DefaultLockScreenPicture()
{
    return QImage(BinaryDir() + QStringLiteral("/bin/images/defsplash/def1.png"));
}

// Compares the screen at a control with a picture scaled to the control's size, block by block in
// a 12 x 16 division; at least 90% of the blocks must agree.
bool RealXFixture::PictureShown(const TShownWindow& window, const QString& control, const QImage& picture,
                                QString* why) const
{
    const auto place = window.Control(control);
    if (!place) {
        *why = QStringLiteral("%1 shows no picture (no %2 on it)").arg(window.Class, control);
        return false;
    }
    if (picture.isNull()) {
        *why = QStringLiteral("the expected picture could not be read");
        return false;
    }
    // compared in blocks: the mean colours of a 12 x 16 division agree
    // whatever way the picture was scaled
    const QImage screen = X.Screen(*place);
    const QImage expected = picture.convertToFormat(QImage::Format_RGB32)
                                .scaled(place->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (screen.size() != expected.size()) {
        *why = QStringLiteral("the picture's place %1x%2 is not wholly on the screen").arg(place->width()).arg(place->height());
        return false;
    }
    constexpr int kColumns = 12, kRows = 16;
    int agree = 0;
    for (int by = 0; by < kRows; ++by)
        for (int bx = 0; bx < kColumns; ++bx) {
            // Blocks are cut by integer division and cover the whole place; e.g. a place 120 wide
            // gives columns 10 px wide.
            const QRect block(QPoint(bx * screen.width() / kColumns, by * screen.height() / kRows),
                              QPoint((bx + 1) * screen.width() / kColumns - 1, (by + 1) * screen.height() / kRows - 1));
            qint64 sums[2][3] = {};
            for (int y = block.top(); y <= block.bottom(); ++y)
                for (int x = block.left(); x <= block.right(); ++x) {
                    const QRgb a = screen.pixel(x, y), b = expected.pixel(x, y);
                    sums[0][0] += qRed(a), sums[0][1] += qGreen(a), sums[0][2] += qBlue(a);
                    sums[1][0] += qRed(b), sums[1][1] += qGreen(b), sums[1][2] += qBlue(b);
                }
            const qint64 n = std::max<qint64>(1, qint64(block.width()) * block.height());
            qint64 diff = 0;
            for (int c = 0; c < 3; ++c)
                diff += std::abs(sums[0][c] - sums[1][c]) / n;
            agree += diff <= 36;
        }
    // 12 x 16 gives 192 blocks, of which 172 must agree, as 192 * 9 / 10 rounds down.
    if (agree >= kColumns * kRows * 9 / 10)
        return true;
    // mid(4) drops the "qm::" of the class for the file name.
    const QString file = ShotFolder() + QStringLiteral("/%1-%2-picture.png").arg(Mode, window.Class.mid(4));
    screen.save(file);
    *why = QStringLiteral("the screen at %1 does not show the expected picture: %2 of %3 blocks agree (the screen: %4)")
               .arg(control)
               .arg(agree)
               .arg(kColumns * kRows)
               .arg(file);
    return false;
}

} // namespace qm::test


namespace qm::test {

// The report's windows without the backdrop and without those reported as hiding, for comparing
// the windows before and after a lock.
QList<TShownWindow> RealXFixture::WindowsInSight() const
{
    QList<TShownWindow> windows;
    for (const TShownWindow& w : Report())
        if (w.Class != QLatin1String("qm::TFormWinSplash") && !w.Hiding)
            windows << w;
    return windows;
}

// Polls the report every 100 ms for up to 30 s until each window of before is there again, matched
// by class and name alone; one failure lists those still missing.
bool RealXFixture::WindowsBack(const QList<TShownWindow>& before, const QString& step)
{
    const auto same = [](const TShownWindow& a, const TShownWindow& b) { return a.Class == b.Class && a.Name == b.Name; };
    QList<TShownWindow> missing;
    QList<TShownWindow> now;
    QElapsedTimer t;
    t.start();
    // A do-while, so one report is taken even when the program no longer answers.
    do {
        now = Report();
        missing.clear();
        for (const TShownWindow& w : before)
            if (std::none_of(now.begin(), now.end(), [&](const TShownWindow& n) { return same(n, w); }))
                missing << w;
        if (missing.isEmpty())
            return true;
        Program->waitForFinished(100);
    } while (t.elapsed() < 30000 && ProgramAnswers());
    QStringList hidden, shown;
    for (const TShownWindow& w : missing)
        hidden << WindowLine(w, true);
    for (const TShownWindow& w : now)
        shown << WindowLine(w);
    ADD_FAILURE() << step.toStdString() << ": after the unlock, windows that were in sight before the lock stay hidden: "
                  << hidden.join(QStringLiteral("; ")).toStdString() << "; the program shows "
                  << (shown.isEmpty() ? QStringLiteral("no window") : shown.join(QStringLiteral("; "))).toStdString()
                  << ProgramEnd().toStdString();
    return false;
}

} // namespace qm::test
