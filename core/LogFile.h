#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

namespace qm {

// Appends one entry to the daily log file QMLogs/<yyyy.mm.dd>.txt of the data
// folder, creating the folder and the file (with its header) when missing.
// Safe from any thread: entries are written whole, one at a time. Never
// throws; a log that cannot be written is silently skipped. Never pass a
// secret.
void LogFileAdd(const QString& message);

// The two header lines of a new log file, each ended by CR CR LF: the
// program and its version ("QUILLMERE: 1.0.0"), then the running system
// ("LINUX").
QByteArray DeviceInfo();
// The program's version, as the log header shows it.
QString AppVersion();
// The log file of a day.
QString LogFilePath(const QDate& day);

// Events of the face challenge; this desktop keeps no log of them.
void LogFaceChallange(const QString& message);

// The clock the log reads its time from; an empty function restores the
// system clock. For tests.
using TLogClock = std::function<QDateTime()>;
void SetLogClock(TLogClock clock);

} // namespace qm
