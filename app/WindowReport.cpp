#include "app/WindowReport.h"
#include "app/HoldableUiClock.h"
#include "app/ShiftableIdleSource.h"
#include "challenge/afterunlock/TextBlock.h"
#include "challenge/lock/ScreenLock.h"
#include "core/LogFile.h"
#include "core/ui/BaseForm.h"
#include "core/ui/ProgramWindows.h"
#include "core/ui/ScreenMapping.h"
#include "core/ui/SystemUiClock.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qm {

namespace {

QJsonObject RectJson(const QRect& r)
{
    return {{QStringLiteral("x"), r.x()}, {QStringLiteral("y"), r.y()}, {QStringLiteral("w"), r.width()},
            {QStringLiteral("h"), r.height()}};
}

// The item that shows the page a control stands on, when a graphics view
// shows it (none otherwise).
const QGraphicsProxyWidget* PageProxy(const QWidget* w)
{
    const QWidget* top = w;
    while (top->parentWidget())
        top = top->parentWidget();
    const QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
    return proxy && proxy->scene() && !proxy->scene()->views().isEmpty() ? proxy : nullptr;
}

// The scale a control is drawn at on the screen: that of the page a
// graphics view shows it on, else 1.
qreal ScaleOf(const QWidget* w)
{
    const QGraphicsProxyWidget* proxy = PageProxy(w);
    if (!proxy)
        return 1;
    const QGraphicsView* view = proxy->scene()->views().constFirst();
    return (proxy->sceneTransform() * view->viewportTransform()).m11();
}

// The rows a list shows: their texts and where they stand on the screen.
QJsonArray RowsOf(const QAbstractItemView* view)
{
    QJsonArray rows;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return rows;
    const QRect visible = view->viewport()->rect();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        const QRect r = view->visualRect(index).intersected(visible);
        if (r.isEmpty())
            continue;
        QJsonObject o = RectJson(MapToScreen(view->viewport(), r));
        o.insert(QStringLiteral("list"), view->objectName());
        o.insert(QStringLiteral("text"), index.data(Qt::DisplayRole).toString());
        rows.append(o);
    }
    return rows;
}

QString TextOf(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    // the program's own labels paint their text and keep it as a property
    const QVariant text = w->property("text");
    if (text.typeId() == QMetaType::QString && !text.toString().isEmpty())
        return text.toString();
    // painted texts are named for screen readers
    return w->accessibleName();
}

// The window's own widgets and those of the pages its views show.
QList<QWidget*> ControlsOf(QWidget* window)
{
    QList<QWidget*> all = window->findChildren<QWidget*>();
    for (QGraphicsView* view : window->findChildren<QGraphicsView*>()) {
        if (!view->scene())
            continue;
        for (QGraphicsItem* item : view->scene()->items()) {
            if (item->type() != QGraphicsProxyWidget::Type)
                continue;
            if (QWidget* page = static_cast<QGraphicsProxyWidget*>(item)->widget()) {
                all.append(page);
                all.append(page->findChildren<QWidget*>());
            }
        }
    }
    return all;
}

// The control that gets the keys: inside a scaled page, the page's own focus.
QWidget* FocusedControl()
{
    QWidget* focus = QApplication::focusWidget();
    auto* view = qobject_cast<QGraphicsView*>(focus);
    if (!view || !view->scene())
        return focus;
    QGraphicsItem* item = view->scene()->focusItem();
    auto* proxy = item ? qgraphicsitem_cast<QGraphicsProxyWidget*>(item) : nullptr;
    if (!proxy || !proxy->widget())
        return focus;
    QWidget* inner = proxy->widget()->focusWidget();
    return inner ? inner : proxy->widget();
}

bool IsPrivateFolder(const QString& folder)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// A request is one short line; a client that sends more without ending it
// is dropped.
constexpr qsizetype MaxReportRequest = 4096;

// The window a control is drawn in: the one whose view shows the page it
// stands on, or its own.
const QWidget* HostWindow(const QWidget* w)
{
    const QGraphicsProxyWidget* proxy = PageProxy(w);
    return proxy ? proxy->scene()->views().constFirst()->window() : w->window();
}

// Faults planted in the windows on purpose, so that a test can see the
// tests that read the screen catch each one (QM_PLANT_FAULTS). They change
// only how a window draws, as each control shows, never what the program
// does or stores.
class TPlantedFaults : public QObject {
public:
    static QStringList Known()
    {
        return {QStringLiteral("grid-one-cell-short"),        // the grid's last cell not shown
                QStringLiteral("grid-without-heading"),       // the heading above the grid not shown
                QStringLiteral("question-buttons-blank"),     // a question window's answers without words
                QStringLiteral("lock-out-without-incorrect"), // the lock-out screen's lines, each drawn
                QStringLiteral("lock-out-without-sorry"),     // in clear ink
                QStringLiteral("lock-out-without-countdown"),
                QStringLiteral("note-drawn-invisible")};      // the destination's note in clear ink
    }

    TPlantedFaults(const QStringList& faults, QObject* parent) : QObject(parent), FFaults(faults) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show && watched->isWidgetType())
            Plant(static_cast<QWidget*>(watched));
        return false;
    }

private:
    bool Has(const char* fault) const { return FFaults.contains(QLatin1String(fault)); }

    // The control's words drawn in clear ink (its own style sheet, which
    // wins over those of the windows around it), once.
    static void ClearInk(QWidget* w, const QString& selector)
    {
        if (w->property("qmPlantedFault").toBool())
            return;
        w->setProperty("qmPlantedFault", true);
        QString sheet = w->styleSheet();
        if (!sheet.isEmpty() && !sheet.contains(QLatin1Char('{')))
            sheet = selector + QLatin1Char('{') + sheet + QLatin1Char('}');
        w->setStyleSheet(sheet + selector + QStringLiteral("{color:rgba(0,0,0,0);}"));
    }

    void Plant(QWidget* w)
    {
        const QString name = w->objectName();
        const QLatin1String host(HostWindow(w)->metaObject()->className());
        const bool grid = name == QLatin1String("Layout3x3") || name == QLatin1String("Layout4x4") ||
                          name == QLatin1String("Layout4x6");
        if (grid && host == QLatin1String("qm::TIqueForm")) {
            // a grid shown (its cells shown before it)
            if (Has("grid-one-cell-short")) {
                const QList<QAbstractButton*> cells = w->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
                if (!cells.isEmpty())
                    cells.last()->hide();
            }
            if (Has("grid-without-heading") && w->parentWidget())
                if (QWidget* heading = w->parentWidget()->findChild<QWidget*>(QStringLiteral("HeaderLayout"),
                                                                               Qt::FindDirectChildrenOnly))
                    heading->hide();
        }
        if (Has("question-buttons-blank") &&
            (host == QLatin1String("QMessageBox") || host == QLatin1String("qm::TDialogForm") ||
             host == QLatin1String("qm::TShowVideoDialogForm"))) {
            if (qobject_cast<QPushButton*>(w))
                ClearInk(w, QStringLiteral("QPushButton"));
            else if (qobject_cast<QLabel*>(w) && name.endsWith(QLatin1String("BtnLabel")))
                ClearInk(w, QStringLiteral("QLabel")); // the caption of a choice
        }
        if (auto* block = qobject_cast<TTextBlock*>(w); block && host == QLatin1String("qm::TAfterUnlockErrorForm")) {
            const std::pair<const char*, const char*> lines[] = {{"lock-out-without-incorrect", "UnlockFailedLine1"},
                                                                 {"lock-out-without-sorry", "UnlockFailedLine2"},
                                                                 {"lock-out-without-countdown", "UnlockFailedLine4"}};
            for (const auto& [fault, line] : lines)
                if (TTextBlock::TLine* l = block->Line(QLatin1String(line)); l && Has(fault))
                    l->Color = Qt::transparent;
            block->update();
        }
        if (Has("note-drawn-invisible") && name == QLatin1String("CommentMemo") && qobject_cast<QPlainTextEdit*>(w))
            ClearInk(w, QStringLiteral("QPlainTextEdit"));
    }

    QStringList FFaults;
};

} // namespace

bool TWindowReport::InstallFromEnvironment()
{
    const QString folder = qEnvironmentVariable("QM_WINDOW_REPORT");
    if (folder.isEmpty())
        return true;
    auto* report = new TWindowReport(folder, QCoreApplication::instance());
    QString error;
    if (!report->Listen(&error)) {
        LogFileAdd(QStringLiteral("TWindowReport: ") + error);
        delete report;
        return false;
    }
    const QStringList faults =
        qEnvironmentVariable("QM_PLANT_FAULTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!faults.isEmpty()) {
        for (const QString& fault : faults)
            if (!TPlantedFaults::Known().contains(fault)) {
                // a fault mistyped would let a test pass that means to fail
                LogFileAdd(QStringLiteral("TWindowReport: no such fault to plant: ") + fault);
                delete report;
                return false;
            }
        LogFileAdd(QStringLiteral("TWindowReport: faults planted: ") + faults.join(QLatin1Char(',')));
        QCoreApplication::instance()->installEventFilter(new TPlantedFaults(faults, report));
    }
    // the windows made from now on take their timers from a clock the
    // report's client can hold; it stays for the program's life, as timers
    // made from it may outlive the report
    static TSystemUiClock system;
    static THoldableUiClock clock(system);
    SetUiClock(&clock);
    report->SetClock(&clock);
    // the idle lock's idle times, which the client can move on
    TScreenLock::IdleSourceFactory = [] {
        return std::make_unique<TShiftableIdleSource>(std::make_unique<TDesktopIdleSource>());
    };
    return true;
}

TWindowReport::TWindowReport(const QString& folder, QObject* parent)
    : QObject(parent)
    , FFolder(QFileInfo(folder).absoluteFilePath())
{
}

TWindowReport::~TWindowReport()
{
    for (auto& [fd, client] : FClients)
        ::close(fd);
    FClients.clear();
    if (FListenFd >= 0)
        ::close(FListenFd);
    if (!FSocketPath.isEmpty())
        ::unlink(QFile::encodeName(FSocketPath).constData());
}

bool TWindowReport::Listen(QString* error)
{
    // the pictures show what the windows show: only a private folder will do
    if (!IsPrivateFolder(FFolder)) {
        *error = QStringLiteral("the report folder is not a private folder of this user: ") + FFolder;
        return false;
    }
    const QString socketPath = FFolder + QStringLiteral("/report.sock");
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path)) {
        *error = QStringLiteral("the report socket's path is too long: ") + socketPath;
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // a socket left by an earlier run that ended without removing it
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.constData());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = QStringLiteral("no socket: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *error = QStringLiteral("cannot listen at ") + socketPath + QStringLiteral(": ") +
                 QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    FSocketPath = socketPath;
    // only this user may connect (the folder already keeps others out)
    if (::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 16) != 0) {
        *error = QStringLiteral("cannot listen at ") + socketPath + QStringLiteral(": ") +
                 QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        ::unlink(path.constData());
        FSocketPath.clear();
        return false;
    }
    FListenFd = fd;
    FListen = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(FListen, &QSocketNotifier::activated, this, &TWindowReport::Accept);
    return true;
}

void TWindowReport::Accept()
{
    for (;;) {
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // none left (or the client went away before it was taken)
        auto client = std::make_unique<TClient>();
        client->Read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        client->Write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        client->Write->setEnabled(false);
        connect(client->Read, &QSocketNotifier::activated, this, [this, fd] { ReadFrom(fd); });
        connect(client->Write, &QSocketNotifier::activated, this, [this, fd] { WriteTo(fd); });
        FClients[fd] = std::move(client);
    }
}

void TWindowReport::ReadFrom(int fd)
{
    const auto it = FClients.find(fd);
    if (it == FClients.end())
        return;
    TClient& client = *it->second;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (!client.Answered)
                client.Input.append(buffer, qsizetype(n));
            continue;
        }
        if (n < 0 && (errno == EINTR))
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        Drop(fd); // the client closed its side or the connection failed
        return;
    }
    if (client.Answered)
        return;
    if (!client.Input.contains('\n')) {
        if (client.Input.size() > MaxReportRequest)
            Drop(fd);
        return;
    }
    client.Answered = true;
    const QByteArray request = client.Input.left(client.Input.indexOf('\n')).trimmed();
    client.Input.clear();
    client.Output = Answer(request) + '\n';
    WriteTo(fd);
}

void TWindowReport::WriteTo(int fd)
{
    const auto it = FClients.find(fd);
    if (it == FClients.end())
        return;
    TClient& client = *it->second;
    while (!client.Output.isEmpty()) {
        const ssize_t n = ::send(fd, client.Output.constData(), size_t(client.Output.size()), MSG_NOSIGNAL);
        if (n > 0) {
            client.Output.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            client.Write->setEnabled(true); // the rest when the socket has room
            return;
        }
        Drop(fd);
        return;
    }
    // the whole answer is out: the connection ends, as the protocol says
    Drop(fd);
}

void TWindowReport::Drop(int fd)
{
    const auto it = FClients.find(fd);
    if (it == FClients.end())
        return;
    it->second->Read->setEnabled(false);
    it->second->Write->setEnabled(false);
    it->second->Read->deleteLater();
    it->second->Write->deleteLater();
    FClients.erase(it);
    ::close(fd);
}

QByteArray TWindowReport::Answer(const QByteArray& request)
{
    const auto state = [](const char* clock) {
        return QJsonDocument(QJsonObject{{QStringLiteral("clock"), QLatin1String(clock)}}).toJson(QJsonDocument::Compact);
    };
    if (request == "hold" || request == "release") {
        if (!FClock)
            return state("none");
        if (request == "hold") {
            FClock->Hold();
            return state("held");
        }
        // the held timers fire after the answer is out: one of them may open
        // a modal window, whose loop would hold the answer back
        QTimer::singleShot(0, this, [this] { FClock->Release(); });
        return state("running");
    }
    if (request.startsWith("idle ")) {
        bool ok = false;
        const qint64 seconds = request.mid(5).toLongLong(&ok);
        TShiftableIdleSource* idle = TShiftableIdleSource::Current();
        if (!ok || seconds < 0 || !idle)
            return QJsonDocument(QJsonObject{{QStringLiteral("idle"), QStringLiteral("refused")}})
                .toJson(QJsonDocument::Compact);
        idle->Shift(seconds);
        return QJsonDocument(QJsonObject{{QStringLiteral("idle"), seconds}}).toJson(QJsonDocument::Compact);
    }
    return Report();
}

QByteArray TWindowReport::Report()
{
    QJsonArray windows;
    for (QWidget* window : ProgramWindows()) {
        // a minimised window is reported as such: it may still stand on a
        // screen without a window manager
        if (!window->isVisible() || !window->windowHandle() || !window->windowHandle()->isVisible())
            continue;
        QJsonObject w;
        w.insert(QStringLiteral("class"), QString::fromLatin1(window->metaObject()->className()));
        w.insert(QStringLiteral("name"), window->objectName());
        w.insert(QStringLiteral("title"), window->windowTitle());
        w.insert(QStringLiteral("rect"), RectJson(QRect(window->mapToGlobal(QPoint(0, 0)), window->size())));
        w.insert(QStringLiteral("winId"), QString::number(quint64(window->winId())));
        w.insert(QStringLiteral("active"), window->isActiveWindow());
        w.insert(QStringLiteral("minimized"), window->isMinimized());
        w.insert(QStringLiteral("exposed"), window->windowHandle()->isExposed());
        w.insert(QStringLiteral("modal"), window == QApplication::activeModalWidget());
        // a window that has asked to hide itself (it opened another one)
        if (const auto* form = qobject_cast<const TBaseForm*>(window))
            w.insert(QStringLiteral("hiding"), form->IsHidePending());
        QWidget* focus = FocusedControl();
        if (focus && ControlsOf(window).contains(focus))
            w.insert(QStringLiteral("focus"), focus->objectName());

        const QString picture = FFolder + QStringLiteral("/window-%1.png").arg(++FSequence);
        QSaveFile file(picture);
        QImage image = window->grab().toImage();
        image.setDevicePixelRatio(1);
        if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit())
            w.insert(QStringLiteral("grab"), picture);

        QJsonArray texts;
        QJsonArray controls;
        QJsonArray rows;
        for (QWidget* c : ControlsOf(window)) {
            if (!c->isVisible())
                continue;
            if (const auto* view = qobject_cast<const QAbstractItemView*>(c))
                for (const QJsonValue& row : RowsOf(view))
                    rows.append(row);
            const QString text = TextOf(c);
            if (c->objectName().isEmpty() && text.isEmpty())
                continue;
            if (c->objectName().startsWith(QLatin1String("qt_")) && text.isEmpty())
                continue;
            QJsonObject control = RectJson(MapToScreen(c, c->rect()));
            control.insert(QStringLiteral("scale"), ScaleOf(c));
            control.insert(QStringLiteral("name"), c->objectName());
            control.insert(QStringLiteral("class"), QString::fromLatin1(c->metaObject()->className()));
            if (!text.isEmpty()) {
                control.insert(QStringLiteral("text"), text);
                texts.append(text);
            }
            controls.append(control);
        }
        w.insert(QStringLiteral("texts"), texts);
        w.insert(QStringLiteral("controls"), controls);
        w.insert(QStringLiteral("rows"), rows);
        windows.append(w);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("windows"), windows}}).toJson(QJsonDocument::Compact);
}

} // namespace qm
