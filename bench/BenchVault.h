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
#include "DailyBackupMade.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <string>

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
        MarkDailyBackupMade();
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

// The baseline read of the benchmarks, with SQLite alone on the same
// connection: every row of the statement stepped through and every column
// taken (texts and blobs copied out), nothing decrypted. Returns the number
// of rows.
inline int BareRead(TSqliteConnection& db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.Handle(), sql, -1, &st, nullptr) != SQLITE_OK)
        return -1;
    int rows = 0;
    std::string value;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const int type = sqlite3_column_type(st, c);
            if (type == SQLITE_INTEGER) {
                benchmark::DoNotOptimize(sqlite3_column_int64(st, c));
                continue;
            }
            if (type == SQLITE_FLOAT) {
                benchmark::DoNotOptimize(sqlite3_column_double(st, c));
                continue;
            }
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st, c));
            value.assign(bytes ? bytes : "", size_t(sqlite3_column_bytes(st, c)));
            benchmark::DoNotOptimize(value.data());
        }
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

} // namespace qm::bench
