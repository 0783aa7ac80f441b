/*
 * Turns a millisecond count into the lock-out wording and steps it down one second per Tick until
 * the wording reaches "Retry now", when Running turns false.
 */
#include "challenge/afterunlock/RetryCountdown.h"

namespace qm {

QString TRetryCountdown::Text(int ms)
{
    // Whole minutes and leftover whole seconds, dropping milliseconds: 125400 gives "2 minutes and
    // 5 seconds"; anything under 1000, including negatives, gives "Retry now".
    const int m = ms / 60000;
    const int s = (ms % 60000) / 1000;
    if (m <= 0 && s <= 0)
        return QStringLiteral("Retry now");
    QString text = QStringLiteral("Retry in ");
    if (m > 0)
        text += QString::number(m) + QStringLiteral(" minute") + (m == 1 ? QString() : QStringLiteral("s"));
    if (m > 0 && s > 0)
        text += QStringLiteral(" and ");
    if (s > 0)
        text += QString::number(s) + QStringLiteral(" second") + (s == 1 ? QString() : QStringLiteral("s"));
    return text;
}

QString TRetryCountdown::Tick()
{
    const QString text = Text(FCounter);
    // The negation of Text's "Retry now" test, so the counter stops on its last part-second: 1500
    // shows "1 second", then 500 shows "Retry now" and ends the run.
    if (FCounter / 60000 > 0 || (FCounter % 60000) / 1000 > 0)
        FCounter -= 1000;
    else
        FRunning = false;
    return text;
}

} // namespace qm
