#include "DatabaseFixtures.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/db/ProbeAhead.h"
#include "core/db/SqliteConnection.h"

#include <QDir>
#include <QFile>
#include <functional>

using namespace qm;
using namespace qm::DatabaseFileCheck;

namespace {
class ProbeAheadTest : public test::TTempHomeTest {
protected:
    void TearDown() override { SetErrorMessageSink({}); }

    // A sound database with a version row, closed.
    QString Sound(const QString& name, int version = 110) const
    {
        return test::WriteSoundDatabase(Home.Root() + QLatin1Char('/') + name, version, 0);
    }

    static void Garble(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x'));
    }
};
} // namespace

// The verdict probed ahead is the one a probe at the time of asking gives,
// for a sound file and a damaged one; it is taken once, and only for the
// file probed.
TEST_F(ProbeAheadTest, TheVerdictIsTheProbesAndIsTakenOnceForItsOwnFile)
{
    TProbeAhead ahead;
    const QString sound = Sound(QStringLiteral("sound.s3db"), 107);
    ahead.Begin(sound);
    EXPECT_FALSE(ahead.Take(sound + QStringLiteral("x")).has_value()) << "another file";
    std::optional<TProbe> taken = ahead.Take(sound);
    ASSERT_TRUE(taken.has_value());
    EXPECT_TRUE(taken->Fault.isEmpty()) << taken->Fault.toStdString();
    EXPECT_EQ(taken->Version, 107);
    EXPECT_FALSE(ahead.Take(sound).has_value()) << "a verdict is taken once";

    const QString damaged = Sound(QStringLiteral("damaged.s3db"));
    Garble(damaged);
    ahead.Begin(damaged);
    taken = ahead.Take(damaged);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->Fault, Probe(damaged).Fault);
    EXPECT_FALSE(taken->Fault.isEmpty());

    // A file that is not there is left to the start.
    const QString missing = Home.Root() + QStringLiteral("/missing.s3db");
    ahead.Begin(missing);
    EXPECT_FALSE(ahead.Take(missing).has_value());
}

// A file or log that changed after the probe looked (a vault put back by
// the start's recovery, a write by another program) leaves no verdict: the
// start must judge the file as it is now.
TEST_F(ProbeAheadTest, AFileOrLogChangedSinceGivesNoVerdict)
{
    const struct {
        const char* Name;
        std::function<void(const QString& path)> Change;
    } cases[] = {
        {"replaced by another file",
         [](const QString& p) {
             const QString other = p + QStringLiteral(".new");
             QFile::copy(p, other);
             QFile::remove(p);
             QFile::rename(other, p);
         }},
        {"written in place",
         [](const QString& p) {
             TSqliteConnection db;
             db.Open(p, TSqliteConnection::TOpenMode::ReadWrite);
             db.Exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
             db.Exec(QStringLiteral("INSERT INTO T VALUES ('a row')"));
         }},
        {"a log appears beside it",
         [](const QString& p) {
             QFile log(p + QStringLiteral("-wal"));
             log.open(QIODevice::WriteOnly);
             log.write(QByteArray(32, '\0'));
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Sound(QStringLiteral("vault%1.s3db").arg(++n));
        TProbeAhead ahead;
        ahead.Begin(path);
        ahead.Wait(); // the change comes after the probe, as the start's recovery does
        c.Change(path);
        EXPECT_FALSE(ahead.Take(path).has_value());
    }
    // Unchanged, the verdict is given.
    const QString path = Sound(QStringLiteral("unchanged.s3db"));
    TProbeAhead ahead;
    ahead.Begin(path);
    ahead.Wait();
    EXPECT_TRUE(ahead.Take(path).has_value());
}

// The start takes the verdict probed ahead only while the vault is the file
// the probe read: a sound vault replaced by a damaged one after the probe
// is refused as damaged, and left as it is.
TEST_F(ProbeAheadTest, TheStartJudgesAVaultReplacedAfterTheProbe)
{
    QStringList errors;
    SetErrorMessageSink([&errors](const QString& m) { errors << m; });
    ASSERT_TRUE(test::MakeVaultByAFirstStart(Home));
    const QString vault = AppPaths::UserDatabasePath();
    // Probed (sound) before the file is replaced, as at exec.
    DatabaseFileCheck::VaultProbeAhead().Begin(vault);
    DatabaseFileCheck::VaultProbeAhead().Wait();
    const QString stash = vault + QStringLiteral(".damaged");
    ASSERT_TRUE(QFile::copy(vault, stash));
    {
        QFile f(stash);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(0);
        f.write("not a database at all");
    }
    ASSERT_TRUE(QFile::remove(vault));
    ASSERT_TRUE(QFile::rename(stash, vault));
    QFile damaged(vault);
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    const QByteArray bytes = damaged.readAll();
    damaged.close();

    TMainDM dm;
    EXPECT_FALSE(dm.DataModuleCreate());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("it is damaged"))) << errors[0].toStdString();
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), bytes);
}

// A vault that has not changed since its probe opens with the verdict, and
// the start reads it as it would have after its own probe.
TEST_F(ProbeAheadTest, AnUnchangedVaultOpensWithTheVerdictProbedAhead)
{
    ASSERT_TRUE(test::MakeVaultByAFirstStart(Home, QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = 'Ada'")));
    DatabaseFileCheck::VaultProbeAhead().Begin(AppPaths::UserDatabasePath());
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    EXPECT_FALSE(DatabaseFileCheck::VaultProbeAhead().Take(AppPaths::UserDatabasePath()).has_value())
        << "the start took it";
    EXPECT_EQ(dm.UserDB().QueryValue(QStringLiteral("SELECT FIRSTNAME FROM OPTIONS")).toString(), QStringLiteral("Ada"));
}
