#pragma once
#include <QDateTime>

namespace qm {

// Times in the databases: days since 30 December 1899, local midnight, the
// fraction being the local time of day.
double ToDayNumber(const QDateTime& local);
QDateTime FromDayNumber(double days);
double NowAsDayNumber();

} // namespace qm
