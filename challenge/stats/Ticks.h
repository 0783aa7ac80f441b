#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace qm {

// Named stopwatches. Each name holds either its start tick or, after Stop,
// the milliseconds it ran. Ticks are milliseconds that wrap at 2^32, read
// from the windows' clock (UiClock), so tests move time by hand.
class TTicks {
public:
    using TTickSource = std::function<quint32()>;

    TTicks();
    explicit TTicks(TTickSource source);

    // Starts the stopwatch (a new one is appended).
    void Start(const QString& event);
    // The stopwatch's value becomes the milliseconds since its start; an
    // unknown name does nothing.
    void Stop(const QString& event);
    // Stop, then the elapsed milliseconds (0 for an unknown name).
    quint32 Elapsed(const QString& event);

    int Count() const { return int(FNames.size()); }
    int IndexOf(const QString& event) const { return int(FNames.indexOf(event)); }
    quint32 GetInt(int index) const;
    QString GetStr(int index) const; // name + ":" + value
    void Clear();

private:
    quint32 Now() const;
    QStringList FNames;
    std::vector<quint32> FTicks;
    TTickSource FSource;
};

namespace Model {
// The program's stopwatches (UI thread). The challenge times its picks with
// the stopwatch "LibManager".
TTicks& Ticks();
} // namespace Model

} // namespace qm
