#pragma once
#include <QString>

namespace qm {

// Appends one entry to the daily log file QMLogs/<yyyy.mm.dd>.txt of the data
// folder. Safe from any thread; never throws. Never pass a secret.
void LogFileAdd(const QString& message);

} // namespace qm
