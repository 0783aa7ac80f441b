#pragma once
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtGlobal>
#include <ctime>

namespace qm::test {

// The process's time zone (TZ) for a test: the one given, or those Set
// gives it later; the one it found comes back when it goes.
class TTimeZone {
public:
    explicit TTimeZone(const char* zone = nullptr) : FHad(qEnvironmentVariableIsSet("TZ")), FOld(qgetenv("TZ"))
    {
        if (zone)
            Set(zone);
    }
    ~TTimeZone()
    {
        if (FHad)
            qputenv("TZ", FOld);
        else
            qunsetenv("TZ");
        tzset();
    }
    TTimeZone(const TTimeZone&) = delete;
    TTimeZone& operator=(const TTimeZone&) = delete;

    void Set(const char* zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private:
    bool FHad;
    QByteArray FOld;
};

// A moment given in UTC, in milliseconds since 1970.
inline qint64 Utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

} // namespace qm::test
