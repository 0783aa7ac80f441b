// Holds a text on the X clipboard for the paste tests, as another program
// the user copied from does, run as a child process on the test's own X
// server (platform xcb). The text is the UTF-8 content of the file named by
// the first argument. It prints "ready" once it owns the clipboard and
// "served <n>" each time another program has asked for the text (so the
// test knows the paste reached it); it ends when its input closes.

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

// The text, and a word each time it is given out.
class TServedText : public QMimeData {
public:
    explicit TServedText(const QString& text) : FText(text) { setText(text); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        std::printf("served %lld\n", static_cast<long long>(++FServed));
        std::fflush(stdout);
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    QString FText;
    mutable qint64 FServed = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 3;
    const QString text = QString::fromUtf8(file.readAll());

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(new TServedText(text));
    // (the X server grants the selection asynchronously)
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (!clipboard->ownsClipboard())
            return;
        ready.stop();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    ready.start(10);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
