// The baseline of the start benchmark: the smallest Qt Widgets program that
// shows a window of the lock screen's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(360, 640);
    window.show();
    return app.exec();
}
