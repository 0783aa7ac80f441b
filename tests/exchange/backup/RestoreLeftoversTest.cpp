// What the start does with the files a restore stopped halfway left beside
// the vault, and a restore that finds the vault's file gone beside its log.
#include "BackupRestoreFixture.h"
#include "tests/core/db/LogOnlyDatabases.h"
#include "core/db/VaultRecovery.h"
#include "core/files/KeptFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test;

namespace {

class RestoreLeftoversTest : public TVaultTest {
protected:
    static QByteArray Bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QStringList KeptFolders() const
    {
        return QDir(AppPaths::DatabaseDir()).entryList({KeptFiles::Prefix() + QLatin1Char('*')}, QDir::Dirs);
    }
};

} // namespace

// A restore stopped after the previous vault got its second name: the
// start keeps the previous vault until the one in the vault's place has
// proved sound. Each case: what lies in the vault's place, the vault the
// start opens, whether the user is told, and whether a folder keeps the
// restored file.
TEST_F(RestoreLeftoversTest, ThePreviousVaultStaysUntilTheRestoredOneHasProvedSound)
{
    const QString vault = AppPaths::UserDatabasePath();
    const QString aside = VaultRecovery::AsidePath(vault);
    const QString restored = MakeVault(QStringLiteral("restored.s3db"), QStringLiteral("new vault"));
    // The same, with its last page overwritten: a file SQLite finds unsound.
    QByteArray unsound = Bytes(restored);
    unsound.replace(unsound.size() - 4096, 4096, QByteArray(4096, '\x5a'));
    Dm->UserDB().Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ('old vault')"));
    Dm.reset(); // the program as the swap leaves it: the vault closed, its log folded in
    const QByteArray previous = Bytes(vault);
    const int previousRows = Names(vault).size();

    enum class TInPlace { SecondName, Sound, Unsound, Missing };
    const struct {
        const char* What;
        TInPlace InPlace;
        const char* Opened; // the last destination of the vault opened
        const char* Told;   // part of what the user is told
        bool Kept;          // the restored file kept in a folder of its own
    } cases[] = {
        {"the previous vault under both names", TInPlace::SecondName, "old vault",
         "before the backup took the place of your vault. Your vault is the one you had before", false},
        {"a sound restored vault in place", TInPlace::Sound, "new vault", "Your vault is now the restored one", false},
        {"an unsound restored vault in place", TInPlace::Unsound, "old vault", "The restored vault is not sound", true},
        {"no vault in place", TInPlace::Missing, "old vault", "it has been put back in its place", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Dm.reset();
        for (const QString& kept : KeptFolders())
            QDir(AppPaths::DatabaseDir() + QLatin1Char('/') + kept).removeRecursively();
        for (const QString& side : VaultRecovery::Sidecars()) {
            QFile::remove(vault + side);
            QFile::remove(aside + side);
        }
        Write(vault, previous);
        ASSERT_EQ(::link(QFile::encodeName(vault).constData(), QFile::encodeName(aside).constData()), 0);
        if (c.InPlace == TInPlace::Sound || c.InPlace == TInPlace::Unsound) {
            // a new file takes the name, as the swap's rename leaves it
            const QString staged = VaultRecovery::StagedPath(vault);
            Write(staged, c.InPlace == TInPlace::Sound ? Bytes(restored) : unsound);
            ASSERT_EQ(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(vault).constData()), 0);
        } else if (c.InPlace == TInPlace::Missing) {
            ASSERT_TRUE(QFile::remove(vault));
        }
        const QByteArray inPlace = Bytes(vault);
        Messages.clear();
        Errors.clear();

        Dm = std::make_unique<TMainDM>();
        ASSERT_TRUE(Dm->DataModuleCreate()) << Errors.join(QLatin1Char('\n')).toStdString();
        const QStringList names = OpenVaultNames();
        ASSERT_FALSE(names.isEmpty());
        EXPECT_EQ(names.last(), QLatin1String(c.Opened));
        if (QLatin1String(c.Opened) == QLatin1String("old vault")) {
            EXPECT_EQ(names.size(), previousRows); // every row of the previous vault
        }
        EXPECT_EQ(Errors, QStringList());
        // Which vault the user has, always told.
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_TRUE(Messages[0].contains(QLatin1String(c.Told))) << Messages[0].toStdString();
        EXPECT_EQ(DataFolderFiles().filter(QStringLiteral("restore")), QStringList());
        const QStringList kept = KeptFolders();
        ASSERT_EQ(kept.size(), c.Kept ? 1 : 0);
        if (c.Kept) {
            const QString folder = AppPaths::DatabaseDir() + QLatin1Char('/') + kept[0];
            EXPECT_TRUE(Bytes(folder + QStringLiteral("/user.s3db")) == inPlace) << "the restored file as it was";
            EXPECT_TRUE(Messages[0].contains(QDir::toNativeSeparators(folder))) << Messages[0].toStdString();
        }
    }
}

// A restore while the vault's file is empty or missing beside its log
// (removed or emptied by another program while Quillmere ran): the log is
// all there is of the vault, so nothing is replaced and nothing beside the
// vault changes; the user is told what to do.
TEST_F(RestoreLeftoversTest, ARestoreReplacesNothingWhileTheVaultsFileIsGoneBesideItsLog)
{
    const QString vault = AppPaths::UserDatabasePath();
    const QString log = vault + QStringLiteral("-wal");
    const QString valid = MakeVault(QStringLiteral("valid.s3db"), QStringLiteral("new vault"));
    Dm.reset();
    const QByteArray whole = Bytes(vault);
    const struct {
        const char* What;
        bool Missing;
    } cases[] = {{"the file missing", true}, {"the file empty", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // A log that holds committed rows, beside no file or an empty one.
        QFile::remove(log);
        Write(vault, whole);
        test::LeaveRowsInLog(vault, QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ('only in the log')"), false);
        if (c.Missing)
            ASSERT_TRUE(QFile::remove(vault));
        else
            Write(vault, QByteArray());
        const QMap<QString, QByteArray> before = test::FilesBelow(AppPaths::DatabaseDir());
        QString error;
        EXPECT_FALSE(SwapVault(valid, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("holds data that has not been read"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("start it again"))) << error.toStdString();
        EXPECT_EQ(test::FilesBelow(AppPaths::DatabaseDir()), before);
    }
}
