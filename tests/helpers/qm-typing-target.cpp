// A window with one line edit that the X typing tests type into, run as a
// child process on the test's own X server (platform xcb). It prints
// "ready <window id>" once the window is on the screen and
// "text <UTF-8 text in hex>" each time F12 reaches the line edit (so every
// key sent before F12 has been handled); it ends when its input closes.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

class TWatcher : public QObject {
public:
    TWatcher(QWidget* window, QLineEdit* edit)
        : FWindow(window)
        , FEdit(edit)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FWindow && event->type() == QEvent::Paint && !FReady) {
            FReady = true;
            std::printf("ready %llu\n", static_cast<unsigned long long>(FWindow->winId()));
            std::fflush(stdout);
        }
        if (watched == FEdit && event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F12) {
            std::printf("text %s\n", FEdit->text().toUtf8().toHex().constData());
            std::fflush(stdout);
            return true;
        }
        return false;
    }

private:
    QWidget* FWindow;
    QLineEdit* FEdit;
    bool FReady = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Typing target"));
    auto* edit = new QLineEdit(&window);
    edit->setObjectName(QStringLiteral("TargetEdit"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    window.setGeometry(40, 40, 520, 60);

    TWatcher watcher(&window, edit);
    window.installEventFilter(&watcher);
    edit->installEventFilter(&watcher);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });

    window.show();
    edit->setFocus();
    return app.exec();
}
