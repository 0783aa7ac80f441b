#include "RealXFixture.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QBuffer>

namespace qm::test {

bool TShownWindow::HasText(const QString& text) const
{
    for (const QString& t : Texts)
        if (t.contains(text))
            return true;
    return false;
}

namespace {
QRect RectOf(const QJsonObject& o)
{
    return {o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
            o.value(QStringLiteral("w")).toInt(), o.value(QStringLiteral("h")).toInt()};
}

QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

bool IsBlack(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) < 24; }
bool Agree(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 60;
}
bool IsOwnFacePink(QRgb p) { return qRed(p) > 190 && qGreen(p) < 90 && qBlue(p) > 190; }
} // namespace

std::optional<QRect> TShownWindow::Control(const QString& nameOrClass) const
{
    const bool byClass = nameOrClass.startsWith(QLatin1String("class:"));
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

std::optional<QRect> TShownWindow::ButtonWithText(const QString& text) const
{
    for (const QJsonValue& v : Controls) {
        const QJsonObject o = v.toObject();
        if (Plain(o.value(QStringLiteral("text")).toString()) == text && !RectOf(o).isEmpty())
            return RectOf(o);
    }
    return std::nullopt;
}

QString TScreenCheck::Detail() const
{
    return QStringLiteral("mapped %1, covered by [%2], %3% of the pixels agree, %4% black, %5 colours in the "
                          "window's own picture")
        .arg(Mapped ? QStringLiteral("yes") : QStringLiteral("no"), CoveredBy.join(QStringLiteral("; ")))
        .arg(Matching * 100, 0, 'f', 1)
        .arg(Black * 100, 0, 'f', 1)
        .arg(GrabColours);
}

void RealXFixture::StartServer(bool withWindowManager)
{
    Mode = withWindowManager ? QStringLiteral("openbox") : QStringLiteral("plain");
    QString error;
    ASSERT_TRUE(X.Start(&error)) << error.toStdString();
    if (withWindowManager) {
        ASSERT_TRUE(X.StartWindowManager(&error)) << error.toStdString();
    }
    QDir().mkpath(ReportFolder());
    QFile::setPermissions(ReportFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(ShotFolder());
}

QProcessEnvironment RealXFixture::XEnvironment() const
{
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), X.DisplayName());
    env.insert(QStringLiteral("QM_WINDOW_REPORT"), ReportFolder());
    env.remove(QStringLiteral("QM_NONINTERACTIVE")); // a user's run: messages are windows
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

QString RealXFixture::ShotFolder() const { return BinaryDir() + QStringLiteral("/screenshots/realx"); }

QList<TShownWindow> RealXFixture::Report(bool withMinimized) const
{
    QList<TShownWindow> windows;
    QLocalSocket socket;
    socket.connectToServer(ReportFolder() + QStringLiteral("/report.sock"));
    if (!socket.waitForConnected(5000))
        return windows;
    socket.write("report\n");
    socket.waitForBytesWritten(5000);
    QByteArray line;
    QElapsedTimer t;
    t.start();
    while (!line.endsWith('\n') && t.elapsed() < 20000) {
        if (!socket.waitForReadyRead(1000) && socket.state() != QLocalSocket::ConnectedState && !socket.bytesAvailable())
            break;
        line += socket.readAll();
    }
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
        if (w.Minimized && !withMinimized)
            continue;
        w.GrabPath = o.value(QStringLiteral("grab")).toString();
        w.Focus = o.value(QStringLiteral("focus")).toString();
        for (const QJsonValue& t : o.value(QStringLiteral("texts")).toArray())
            w.Texts << Plain(t.toString());
        w.Controls = o.value(QStringLiteral("controls")).toArray();
        for (const QJsonValue& r : o.value(QStringLiteral("rows")).toArray()) {
            const QJsonObject row = r.toObject();
            w.Rows << TShownRow{row.value(QStringLiteral("list")).toString(), row.value(QStringLiteral("text")).toString(),
                                RectOf(row)};
        }
        windows << w;
    }
    return windows;
}

std::optional<TShownWindow> RealXFixture::WaitForWindow(const std::function<bool(const TShownWindow&)>& which,
                                                        const QString& what, int deadlineMs,
                                                        bool withMinimized) const
{
    QElapsedTimer t;
    t.start();
    QStringList last;
    while (t.elapsed() < deadlineMs && Program && Program->state() == QProcess::Running) {
        last.clear();
        for (const TShownWindow& w : Report(withMinimized)) {
            if (which(w))
                return w;
            last << w.Class + QLatin1Char('/') + w.Name + QStringLiteral(" [") + w.Texts.mid(0, 4).join(QLatin1Char('|')) +
                        QLatin1Char(']');
        }
        Program->waitForFinished(100);
    }
    ADD_FAILURE() << "no " << what.toStdString() << " came up; the windows shown: " << last.join(QStringLiteral(", ")).toStdString()
                  << ProgramEnd().toStdString();
    return std::nullopt;
}

TScreenCheck RealXFixture::Compare(const TShownWindow& window, QImage* screen, QImage* own) const
{
    TScreenCheck check;
    const QRect place = X.WindowRect(window.WinId, &check.Mapped);
    check.CoveredBy = X.WindowsCovering(window.WinId);
    *screen = X.Screen(place);
    *own = QImage(window.GrabPath).convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < own->height() && colours.size() < 1000; y += 2)
        for (int x = 0; x < own->width(); x += 2)
            colours.insert(own->pixel(x, y));
    check.GrabColours = int(colours.size());
    if (screen->isNull() || own->isNull())
        return check;
    const int w = std::min(screen->width(), own->width());
    const int h = std::min(screen->height(), own->height());
    qint64 agree = 0, black = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb s = screen->pixel(x, y);
            agree += Agree(s, own->pixel(x, y));
            black += IsBlack(s);
        }
    // a size that differs counts as disagreement
    const double all = double(std::max(screen->width(), own->width())) * std::max(screen->height(), own->height());
    check.Matching = all > 0 ? agree / all : 0;
    check.Black = w * h > 0 ? double(black) / (w * h) : 0;
    return check;
}

bool RealXFixture::ScreenShowsWindow(const std::function<bool(const TShownWindow&)>& which, const QString& step,
                                     TShownWindow* shown, int deadlineMs)
{
    const QString name = Mode + QLatin1Char('-') + step;
    QElapsedTimer t;
    t.start();
    TScreenCheck check;
    QImage screen, own, ownBefore;
    bool seen = false;
    while (t.elapsed() < deadlineMs && Program && Program->state() == QProcess::Running) {
        std::optional<TShownWindow> window;
        for (const TShownWindow& w : Report())
            if (which(w))
                window = w;
        if (window) {
            seen = true;
            check = Compare(*window, &screen, &own);
            // a window still moving (an animation) is not yet what the user acts on
            const bool atRest = own == ownBefore;
            ownBefore = own;
            if (check.Mapped && check.CoveredBy.isEmpty() && check.Matching >= 0.97 && check.GrabColours > 1 &&
                atRest) {
                screen.save(ShotFolder() + QLatin1Char('/') + name + QStringLiteral("-screen.png"));
                own.save(ShotFolder() + QLatin1Char('/') + name + QStringLiteral("-window.png"));
                if (shown)
                    *shown = *window;
                QString why;
                if (InItsPlace(*window, &why))
                    return true;
                X.Screen().save(ShotFolder() + QLatin1Char('/') + name + QStringLiteral("-whole-screen.png"));
                ADD_FAILURE() << step.toStdString() << ": " << why.toStdString();
                return false;
            }
        }
        Program->waitForFinished(100);
    }
    screen.save(ShotFolder() + QLatin1Char('/') + name + QStringLiteral("-screen.png"));
    own.save(ShotFolder() + QLatin1Char('/') + name + QStringLiteral("-window.png"));
    X.Screen().save(ShotFolder() + QLatin1Char('/') + name + QStringLiteral("-whole-screen.png"));
    if (!seen)
        ADD_FAILURE() << step.toStdString() << ": the window never showed" << ProgramEnd().toStdString();
    else
        ADD_FAILURE() << step.toStdString() << ": the screen does not show the window: " << check.Detail().toStdString()
                      << " (pictures in " << ShotFolder().toStdString() << "/" << name.toStdString() << "-*.png)"
                      << ProgramEnd().toStdString();
    return false;
}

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

QPoint RealXFixture::SlideArrow(const TShownWindow& w)
{
    for (const char* name : {"AfterUnlockLayout", "Layout1", "AfterUnLockBtn"})
        if (const auto r = w.Control(QString::fromLatin1(name)))
            return r->center();
    ADD_FAILURE() << "no slide arrow on " << w.Class.toStdString();
    return {};
}

QStringList RealXFixture::SeededNames()
{
    return {QStringLiteral("Harbour Bank"), QStringLiteral("Lantern Mail"), QStringLiteral("Orchard Library")};
}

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

void RealXFixture::PassGrid(const TShownWindow& grid, const std::function<bool(const TShownWindow&)>& then,
                            const QString& what)
{
    const QList<QRect> own = OwnFacesOnScreen(grid);
    ASSERT_EQ(own.size(), 1) << "one own face on the 3x3 grid";
    ASSERT_TRUE(ClickUntilWindow(own.first().center(), then, what));
}

void RealXFixture::StartProgramOnX(bool withWindowManager, TShownWindow* first)
{
    StartServer(withWindowManager);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(RunLibraryTool({QStringLiteral("--if-missing"), QStringLiteral("--count"), QStringLiteral("60")}), 0);
    Program = Start(ProgramEnvironment());
    ASSERT_TRUE(WaitForVault(*Program)) << ProgramEnd().toStdString();
    ASSERT_TRUE(ScreenShowsWindow(IsFirstScreen, QStringLiteral("1-first-screen"), first));
}

void RealXFixture::UnlockToMainWindow(const TShownWindow& first, TShownWindow* main, bool wrongFaceFirst)
{
    SeedOwnFaces(12);
    SeedVault();
    // the slide leads to the grid; a wrong face leads to the lock-out screen
    // and then to a new grid
    ASSERT_TRUE(ClickUntilWindow(SlideArrow(first), IsGrid, QStringLiteral("the grid")));
    TShownWindow grid;
    ASSERT_TRUE(ScreenShowsWindow(IsGrid, QStringLiteral("2-grid"), &grid));
    if (wrongFaceFirst) {
        const QList<QRect> own = OwnFacesOnScreen(grid);
        ASSERT_EQ(own.size(), 1) << "one own face on the 3x3 grid";
        QList<QRect> decoys = grid.ControlsOfClass(QStringLiteral("qm::TGridCellButton"));
        decoys.removeAll(own.first());
        ASSERT_FALSE(decoys.isEmpty());
        ASSERT_TRUE(ClickUntilWindow(decoys.first().center(), IsLockOut, QStringLiteral("the lock-out screen")));
        ASSERT_TRUE(ScreenShowsWindow(IsLockOut, QStringLiteral("2a-lock-out")));
        ASSERT_TRUE(ScreenShowsWindow(IsGrid, QStringLiteral("2b-grid-after-lock-out"), &grid));
    }
    // the own face leads to the thank-you screen, its slide to the list
    PassGrid(grid, IsThankYou, QStringLiteral("the thank-you screen"));
    if (HasFatalFailure())
        return;
    TShownWindow thanks;
    ASSERT_TRUE(ScreenShowsWindow(IsThankYou, QStringLiteral("3-thank-you"), &thanks));
    ASSERT_TRUE(ClickUntilWindow(SlideArrow(thanks), IsMainWindow, QStringLiteral("the main window")));
    ASSERT_TRUE(ScreenShowsWindow(IsMainWindow, QStringLiteral("4-main-window"), main));
}

void RealXFixture::StartUnlockedOnX(TShownWindow* main)
{
    TShownWindow first;
    StartProgramOnX(false, &first);
    if (!HasFatalFailure())
        UnlockToMainWindow(first, main);
}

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
bool RealXFixture::ClickUntil(const QPoint& at, const std::function<bool()>& done, const QString& what)
{
    return ActUntil([this, at] { X.Click(at); }, done, QStringLiteral("a click"), what);
}

bool RealXFixture::KeyUntilWindow(const char* keysym, const std::function<bool(const TShownWindow&)>& which,
                                  const QString& what)
{
    return ActUntil([this, keysym] { X.Key(keysym); }, [&] { return AnyWindow(which); },
                    QStringLiteral("the key ") + QLatin1String(keysym), what);
}

bool RealXFixture::ClickThrough(const TShownWindow& from, const QString& control,
                                const std::function<bool(const TShownWindow&)>& to, const QString& step,
                                TShownWindow* shown)
{
    const auto at = from.Control(control);
    if (!at) {
        ADD_FAILURE() << step.toStdString() << ": no " << control.toStdString() << " on " << from.Class.toStdString();
        return false;
    }
    return ClickUntilWindow(at->center(), to, step) && ScreenShowsWindow(to, step, shown);
}

bool RealXFixture::AnyWindow(const std::function<bool(const TShownWindow&)>& which) const
{
    for (const TShownWindow& w : Report())
        if (which(w))
            return true;
    return false;
}

bool RealXFixture::ActUntil(const std::function<void()>& act, const std::function<bool()>& done, const QString& action,
                            const QString& what)
{
    // a user whose click went unnoticed clicks once more
    for (int attempt = 0; attempt < 3; ++attempt) {
        act();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000 && Program && Program->state() == QProcess::Running) {
            if (done())
                return true;
            Program->waitForFinished(50);
        }
        if (!Program || Program->state() != QProcess::Running)
            break;
    }
    if (done())
        return true;
    ADD_FAILURE() << action.toStdString() << " did not lead to " << what.toStdString() << ProgramEnd().toStdString();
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
QStringList LastLines(const QByteArray& text, int count)
{
    QStringList lines = QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}
} // namespace

QString RealXFixture::ProgramEnd() const
{
    if (!Program || Program->state() != QProcess::NotRunning)
        return {};
    FOutput += Program->readAllStandardError();
    FOutput += Program->readAllStandardOutput();
    QString end = Program->exitStatus() == QProcess::CrashExit
                      ? QStringLiteral("crashed (signal %1)").arg(Program->exitCode())
                      : QStringLiteral("ended with exit status %1").arg(Program->exitCode());
    QString text = QStringLiteral("\nThe program has ended early: it ") + end + QLatin1Char('.');
    const QStringList written = LastLines(FOutput, 15);
    text += written.isEmpty() ? QStringLiteral("\nIt wrote nothing to its standard error or output.")
                              : QStringLiteral("\nIts last lines:\n  ") + written.join(QStringLiteral("\n  "));
    QFileInfoList logs = QDir(LogDir()).entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    if (!logs.isEmpty()) {
        QFile log(logs.last().absoluteFilePath());
        if (log.open(QIODevice::ReadOnly))
            text += QStringLiteral("\nThe last lines of its log ") + logs.last().fileName() + QStringLiteral(":\n  ") +
                    LastLines(log.readAll(), 15).join(QStringLiteral("\n  "));
    }
    return text;
}

QRect RealXFixture::LayoutPlace() const
{
    const QRect work = X.WorkArea();
    const int height = int(std::lround(work.height() * (work.height() > 700 ? 0.9 : 0.8)));
    const int width = int(std::lround(height * 0.6));
    return {work.left() + (work.width() - width) / 2, work.top() + 30, width, height};
}

bool RealXFixture::InItsPlace(const TShownWindow& window, QString* why) const
{
    const auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    const QRect screen(QPoint(0, 0), X.ScreenSize());
    const QRect inside = X.WindowRect(window.WinId);
    const QRect frame = X.FrameRect(window.WinId);
    if (!screen.contains(frame) || !screen.contains(inside)) {
        *why = QStringLiteral("%1 does not lie wholly on the screen %2: it stands at %3 (with its frame %4)")
                   .arg(window.Class, text(screen), text(inside), text(frame));
        return false;
    }
    const bool laidOut = window.Class.startsWith(QLatin1String("qm::T")) &&
                         window.Class != QLatin1String("qm::TFormWinSplash");
    if (!laidOut)
        return true;
    const QRect place = LayoutPlace();
    // A window the window manager frames has the layout's size inside its
    // frame; a frameless one that takes such a window's place covers the
    // whole of that frame (nothing of the backdrop shows around it).
    const bool framed = frame != inside;
    if (framed && inside.size() == place.size())
        FramedSize = frame.size();
    const bool sizeRight = inside.size() == place.size() || (!framed && inside.size() == FramedSize);
    if (frame.topLeft() != place.topLeft() || !sizeRight) {
        *why = QStringLiteral("%1 stands at %2 (with its frame %3); the layout puts its frame at %4,%5 and gives it "
                              "the size %6x%7")
                   .arg(window.Class, text(inside), text(frame))
                   .arg(place.x())
                   .arg(place.y())
                   .arg(place.width())
                   .arg(place.height());
        return false;
    }
    return true;
}

} // namespace qm::test

namespace qm::test {

namespace {
// The share of an area's pixels that stand out from its most common colour
// (text, lines and pictures do; a plain or softly shaded background does not).
double InkShare(const QImage& area)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            ++counts[area.pixel(x, y) & 0xF0F0F0];
    QRgb common = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    qint64 ink = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const QRgb p = area.pixel(x, y);
            ink += std::abs(qRed(p) - qRed(common)) + std::abs(qGreen(p) - qGreen(common)) +
                       std::abs(qBlue(p) - qBlue(common)) >
                   150;
        }
    const qint64 all = qint64(area.width()) * area.height();
    return all > 0 ? double(ink) / double(all) : 0;
}
} // namespace

bool RealXFixture::RowsDrawn(const TShownWindow& window, const QStringList& texts, QString* why) const
{
    QStringList missing = texts;
    QStringList blank;
    for (const TShownRow& row : window.Rows) {
        for (const QString& text : texts) {
            if (!row.Text.contains(text))
                continue;
            missing.removeAll(text);
            const double ink = InkShare(X.Screen(row.Rect));
            if (ink < 0.01)
                blank << QStringLiteral("%1 (%2% of its pixels stand out)").arg(text).arg(ink * 100, 0, 'f', 2);
        }
    }
    if (!missing.isEmpty())
        *why = QStringLiteral("the report lists no row for ") + missing.join(QStringLiteral(", "));
    else if (!blank.isEmpty())
        *why = QStringLiteral("the screen shows nothing but background where these rows should be: ") +
               blank.join(QStringLiteral(", "));
    return missing.isEmpty() && blank.isEmpty();
}

} // namespace qm::test

