#include "core/db/ladder/UserLadder.h"

#include "core/DayNumber.h"
#include "core/LogFile.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/db/ladder/LadderError.h"
#include "core/db/ladder/UserLadderSteps.h"
#include "core/model/StoredScript.h"

#include <exception>

namespace qm {
static_assert(TUserLadder::CurrentVersion == UserSchema::CurrentVersion);

namespace {

void SetVersion(TSqliteConnection& db, int version)
{
    db.Exec(QStringLiteral("UPDATE VERSION SET VER = :VER"), {{QStringLiteral("VER"), version}});
}

} // namespace

TUserLadder::TUserLadder(TSqliteConnection& db) : FDb(db) {}

QList<int> TUserLadder::StepNumbers()
{
    QList<int> numbers;
    for (const TLadderStep& step : UserLadderSteps())
        numbers << step.Number;
    return numbers;
}

TLadderResult TUserLadder::Run()
{
    TLadderResult result;
    QVariant ver;
    try {
        FDb.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS VERSION (VER INTEGER)"));
        ver = FDb.QueryValue(QStringLiteral("SELECT VER FROM VERSION"));
    } catch (const TSqlError& e) {
        throw TLadderError(0, e.Message(), e.LocalFault());
    }
    const int found = ver.isValid() && !ver.isNull() ? ver.toInt() : 0;
    result.FromVersion = found;
    if (found > CurrentVersion)
        throw TLadderError(0, QStringLiteral("the file was written by a newer version (%1)").arg(found));

    result.IsNewDatabase = found < 1;
    TLadderStepContext context{FDb, result.IsNewDatabase, NowAsDayNumber()};
    int step = 1;
    try {
        if (result.IsNewDatabase) {
            // The whole build is one unit: a failure leaves no version row,
            // so the next start builds the vault from the beginning again.
            TSqliteTransaction tx(FDb);
            FDb.Exec(QStringLiteral("DELETE FROM VERSION"));
            FDb.Exec(QStringLiteral("INSERT INTO VERSION (VER) VALUES (1)"));
            for (const TLadderStep& s : UserLadderSteps()) {
                step = s.Number;
                s.Run(context);
                SetVersion(FDb, s.Number);
            }
            tx.Commit();
        } else {
            for (const TLadderStep& s : UserLadderSteps()) {
                if (s.Number <= found)
                    continue;
                step = s.Number;
                TSqliteTransaction tx(FDb);
                s.Run(context);
                SetVersion(FDb, s.Number);
                tx.Commit();
            }
        }
    } catch (const TLadderError&) {
        throw;
    } catch (const TSqlError& e) {
        throw TLadderError(step, e.Message(), e.LocalFault());
    } catch (const std::exception& e) {
        throw TLadderError(step, QString::fromUtf8(e.what()));
    }
    result.Version = FDb.QueryValue(QStringLiteral("SELECT VER FROM VERSION")).toInt();

    // Files written by older programs may still hold clear script copies
    // in layouts the steps above no longer touch.
    try {
        const int changed = FEncryptClearCopies ? EncryptClearScriptCopies(FDb) : 0;
        if (changed > 0)
            LogFileAdd(QStringLiteral("TUserLadder: %1 clear script copies encrypted").arg(changed));
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TUserLadder: clear script copies left unchanged: ") + QString::fromUtf8(e.what()));
    }

    // The indexes of the sync look, at every opening: a copy made by an
    // older program, or restored from a backup, may lack them. Without them
    // the vault works as before, only each save reads more.
    try {
        UserSchema::CreateChangeIndexes(FDb);
    } catch (const std::exception& e) {
        LogFileAdd(QStringLiteral("TUserLadder: change indexes not created: ") + QString::fromUtf8(e.what()));
    }
    return result;
}

} // namespace qm
