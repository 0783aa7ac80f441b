#pragma once
// A benchmark's vault is a later start's vault of the same day: its daily
// backup has been made. Without it, the first data module a benchmark opens
// on a vault it filled copies that vault and zips the copy on a thread of
// its own (MakeBaseBackup), which runs beside the first benchmarks timed.
// The day's backup is marked as made, as an earlier start of the day leaves
// it: a file under its name in the backup folder of the Documents folder in
// force (the path overrides set first). The next day's is marked too, for a
// run that goes past midnight. The program itself is not changed: it skips
// a day whose backup is there.
#include "core/DailyBackup.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qm::bench {

inline void MarkDailyBackupMade()
{
    const QDate today = QDate::currentDate();
    for (const QDate& day : {today, today.addDays(1)}) {
        const QString path = DailyBackupPath(day);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile mark(path);
        if (!mark.exists())
            mark.open(QIODevice::WriteOnly);
    }
}

} // namespace qm::bench
