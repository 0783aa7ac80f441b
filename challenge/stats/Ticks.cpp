/*
 * Keeps named stopwatches in two parallel containers, FNames and FTicks, whose positions always
 * match. Start appends a new name with the current tick or restarts a known one, and Stop replaces
 * the stored start with the span since then. Now reads the injected source when one was given,
 * else the low 32 bits of UiClock's milliseconds.
 */
#include "challenge/stats/Ticks.h"
#include "core/ui/UiClock.h"

namespace qm {

TTicks::TTicks() = default;
TTicks::TTicks(TTickSource source) : FSource(std::move(source)) {}

quint32 TTicks::Now() const
{
    return FSource ? FSource() : quint32(quint64(UiClock().NowMs()) & 0xFFFFFFFFu);
}

void TTicks::Start(const QString& event)
{
    const int i = IndexOf(event);
    if (i < 0) {
        FNames.append(event);
        FTicks.push_back(Now());
    } else {
        // Restarting a known name overwrites its value, so a span left by Stop becomes a fresh
        // start tick.
        FTicks[size_t(i)] = Now();
    }
}

void TTicks::Stop(const QString& event)
{
    const int i = IndexOf(event);
    // Under modulo 2^32 arithmetic, a start of 4294967040 and a now of 256 give 512.
    if (i >= 0)
        FTicks[size_t(i)] = Now() - FTicks[size_t(i)]; // unsigned: a wrap still gives the span
}

quint32 TTicks::Elapsed(const QString& event)
{
    Stop(event);
    const int i = IndexOf(event);
    return i < 0 ? 0 : FTicks[size_t(i)];
}

quint32 TTicks::GetInt(int index) const
{
    return index >= 0 && index < Count() ? FTicks[size_t(index)] : 0;
}

QString TTicks::GetStr(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return FNames[index] + QLatin1Char(':') + QString::number(FTicks[size_t(index)]);
}

void TTicks::Clear()
{
    FNames.clear();
    FTicks.clear();
}

namespace Model {
TTicks& Ticks()
{
    // Function-local static, so the one shared instance is built on the first call.
    static TTicks ticks;
    return ticks;
}
} // namespace Model

} // namespace qm
