#include "RealXFixture.h"

#include <QElapsedTimer>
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

QList<TShownWindow> RealXFixture::Report() const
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
        w.GrabPath = o.value(QStringLiteral("grab")).toString();
        w.Focus = o.value(QStringLiteral("focus")).toString();
        for (const QJsonValue& t : o.value(QStringLiteral("texts")).toArray())
            w.Texts << Plain(t.toString());
        w.Controls = o.value(QStringLiteral("controls")).toArray();
        windows << w;
    }
    return windows;
}

std::optional<TShownWindow> RealXFixture::WaitForWindow(const std::function<bool(const TShownWindow&)>& which,
                                                        const QString& what, int deadlineMs) const
{
    QElapsedTimer t;
    t.start();
    QStringList last;
    while (t.elapsed() < deadlineMs && Program && Program->state() == QProcess::Running) {
        last.clear();
        for (const TShownWindow& w : Report()) {
            if (which(w))
                return w;
            last << w.Class + QLatin1Char('/') + w.Name + QStringLiteral(" [") + w.Texts.mid(0, 4).join(QLatin1Char('|')) +
                        QLatin1Char(']');
        }
        Program->waitForFinished(100);
    }
    ADD_FAILURE() << "no " << what.toStdString() << " came up; the windows shown: " << last.join(QStringLiteral(", ")).toStdString()
                  << (Program && Program->state() != QProcess::Running ? " (the program has ended)" : "");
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
                return true;
            }
        }
        Program->waitForFinished(100);
    }
    screen.save(ShotFolder() + QLatin1Char('/') + name + QStringLiteral("-screen.png"));
    own.save(ShotFolder() + QLatin1Char('/') + name + QStringLiteral("-window.png"));
    X.Screen().save(ShotFolder() + QLatin1Char('/') + name + QStringLiteral("-whole-screen.png"));
    if (!seen)
        ADD_FAILURE() << step.toStdString() << ": the window never showed";
    else
        ADD_FAILURE() << step.toStdString() << ": the screen does not show the window: " << check.Detail().toStdString()

                      << " (pictures in " << ShotFolder().toStdString() << "/" << name.toStdString() << "-*.png)";
    return false;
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
    // a user whose click went unnoticed clicks once more
    for (int attempt = 0; attempt < 3; ++attempt) {
        X.Click(at);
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
    ADD_FAILURE() << "a click did not lead to " << what.toStdString();
    return false;
}

bool RealXFixture::ClickUntilWindow(const QPoint& at, const std::function<bool(const TShownWindow&)>& which,
                                    const QString& what)
{
    return ClickUntil(
        at,
        [&] {
            for (const TShownWindow& w : Report())
                if (which(w))
                    return true;
            return false;
        },
        what);
}
} // namespace qm::test
