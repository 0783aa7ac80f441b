#pragma once
// A vault in a private temporary folder, filled once by the caller, with the
// data module opened on it and the manual UI clock in force, for a whole
// benchmark run.
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/MainDM.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/ui/ManualUiClock.h"

#include <QDir>
#include <benchmark/benchmark.h>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace qm::bench {

class TBenchVault {
public:
    // fill: writes the rows the benchmarks need into the new user database.
    explicit TBenchVault(const std::function<void(TSqliteConnection&)>& fill)
    {
        AppPaths::SetDocumentsDirOverride(FDir.path());
        AppPaths::SetExePathOverride(FDir.path() + QStringLiteral("/program"));
        AppSettings::SetFilePathOverride(FDir.path() + QStringLiteral("/quillmere.conf"));
        QDir().mkpath(AppPaths::DatabaseDir());
        {
            TSqliteConnection lib;
            lib.Open(AppPaths::LibraryDatabasePath());
            LibrarySchema::CreateCurrent(lib);
            TSqliteConnection db;
            db.Open(AppPaths::UserDatabasePath());
            UserSchema::CreateCurrent(db);
            fill(db);
        }
        SetUiClock(&Clock);
        if (!DM.DataModuleCreate())
            std::fprintf(stderr, "the bench vault did not open\n");
    }
    ~TBenchVault() { SetUiClock(nullptr); }

    TManualUiClock Clock;
    TMainDM DM;

private:
    QTemporaryDir FDir;
};

// The baseline read of the benchmarks: every row of the statement stepped
// through and the text of one column (the last when -1) taken, nothing
// decrypted. Returns the number of rows.
inline int BareRead(TSqliteConnection& db, const QString& sql, int column = -1)
{
    int rows = 0;
    auto st = db.Prepare(sql);
    const int taken = column >= 0 ? column : st.ColumnCount() - 1;
    while (st.Next()) {
        benchmark::DoNotOptimize(st.Text(taken));
        ++rows;
    }
    return rows;
}

} // namespace qm::bench
