#include "app/WindowReport.h"
#include "core/LogFile.h"

#include <QAbstractButton>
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
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

// Where a control stands on the screen, also when it lives on a page that a
// graphics view shows scaled.
QRect GlobalRect(const QWidget* w)
{
    const QWidget* top = w;
    while (top->parentWidget())
        top = top->parentWidget();
    QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
    if (!proxy)
        return {w->mapToGlobal(QPoint(0, 0)), w->size()};
    const QGraphicsScene* scene = proxy->scene();
    if (!scene || scene->views().isEmpty())
        return {};
    const QGraphicsView* view = scene->views().constFirst();
    const QRectF inPage(QPointF(w->mapTo(top, QPoint(0, 0))), QSizeF(w->size()));
    const QRect inView = view->mapFromScene(proxy->mapRectToScene(inPage)).boundingRect();
    return {view->viewport()->mapToGlobal(inView.topLeft()), inView.size()};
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

QJsonObject RectJson(const QRect& r)
{
    return {{QStringLiteral("x"), r.x()}, {QStringLiteral("y"), r.y()}, {QStringLiteral("w"), r.width()},
            {QStringLiteral("h"), r.height()}};
}

bool IsPrivateFolder(const QString& folder)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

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
    return true;
}

TWindowReport::TWindowReport(const QString& folder, QObject* parent)
    : QObject(parent)
    , FFolder(QFileInfo(folder).absoluteFilePath())
{
}

bool TWindowReport::Listen(QString* error)
{
    // the pictures show what the windows show: only a private folder will do
    if (!IsPrivateFolder(FFolder)) {
        *error = QStringLiteral("the report folder is not a private folder of this user: ") + FFolder;
        return false;
    }
    const QString socket = FFolder + QStringLiteral("/report.sock");
    QLocalServer::removeServer(socket);
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(socket)) {
        *error = FServer->errorString();
        return false;
    }
    connect(FServer, &QLocalServer::newConnection, this, &TWindowReport::Serve);
    return true;
}

void TWindowReport::Serve()
{
    while (QLocalSocket* client = FServer->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            if (!client->canReadLine())
                return;
            client->readAll();
            client->write(Report() + '\n');
            client->flush();
            client->disconnectFromServer();
        });
    }
}

QByteArray TWindowReport::Report()
{
    QJsonArray windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // pages that a graphics view shows are top-level widgets without a window of their own
        if (!window->isVisible() || window->isMinimized() || window->graphicsProxyWidget() ||
            !window->windowHandle() || !window->windowHandle()->isVisible())
            continue;
        QJsonObject w;
        w.insert(QStringLiteral("class"), QString::fromLatin1(window->metaObject()->className()));
        w.insert(QStringLiteral("name"), window->objectName());
        w.insert(QStringLiteral("title"), window->windowTitle());
        w.insert(QStringLiteral("rect"), RectJson(QRect(window->mapToGlobal(QPoint(0, 0)), window->size())));
        w.insert(QStringLiteral("winId"), QString::number(quint64(window->winId())));
        w.insert(QStringLiteral("active"), window->isActiveWindow());
        w.insert(QStringLiteral("exposed"), window->windowHandle()->isExposed());
        w.insert(QStringLiteral("modal"), window == QApplication::activeModalWidget());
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
        for (QWidget* c : ControlsOf(window)) {
            if (!c->isVisible())
                continue;
            const QString text = TextOf(c);
            if (c->objectName().isEmpty() && text.isEmpty())
                continue;
            if (c->objectName().startsWith(QLatin1String("qt_")) && text.isEmpty())
                continue;
            QJsonObject control = RectJson(GlobalRect(c));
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
        windows.append(w);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("windows"), windows}}).toJson(QJsonDocument::Compact);
}

} // namespace qm
