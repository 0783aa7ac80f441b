#include "Screenshot.h"
#include "TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QWidget>

namespace qm::test {

QString SaveScreenshot(QWidget* window, const QString& name, const QColor& background)
{
    QCoreApplication::processEvents();
    const QString dir = BinaryDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const qreal dpr = 2.0;
    QImage img(window->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(background);
    {
        QPainter p(&img);
        window->render(&p);
        // web views draw through their own surface: paint their frames on top
        // (found by class name: the web engine is linked only by the tests
        // of the windows that use it)
        for (QWidget* view : window->findChildren<QWidget*>()) {
            if (!view->inherits("QWebEngineView") || !view->isVisible())
                continue;
            const QPoint at = view->mapTo(window, QPoint(0, 0));
            p.drawPixmap(QRect(at, view->size()), view->grab());
        }
    }
    // written aside and renamed, so tests that run side by side and picture
    // the same window never see each other's half-written file
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !img.save(&file, "PNG") || !file.commit())
        return QString();
    return path;
}

} // namespace qm::test
