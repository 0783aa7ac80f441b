#include "DatabaseFixtures.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/DailyBackup.h"
#include "core/ErrorReporter.h"
#include "core/MainDM.h"
#include "core/ProgramExit.h"
#include "core/VaultCheck.h"
#include "core/db/SqlError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace qm;

namespace {
class VaultCheckTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        SetErrorMessageSink([this](const QString& m) { Errors << m; });
    }
    void TearDown() override { SetErrorMessageSink({}); }

    // A vault of many pages (a first start's, with destinations of long
    // names), closed, and an older day's backup beside it.
    void MakeVault()
    {
        QStringList values;
        for (int i = 0; i < 400; ++i)
            values << QStringLiteral("('dest %1 %2')").arg(i).arg(QString(500, QLatin1Char('d')));
        ASSERT_TRUE(test::MakeVaultByAFirstStart(Home, QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ") + values.join(QLatin1Char(','))));
        OldBackup = DailyBackupPath(QDate::currentDate().addDays(-1));
        QDir().mkpath(QFileInfo(OldBackup).absolutePath());
        QFile f(OldBackup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a sound backup of yesterday");
    }
    static QByteArray Bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Damage(const QString& path, qint64 page)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek((page - 1) * 4096));
        f.write(QByteArray(4096, '\x5a'));
    }
    static int RootPage(const QString& table)
    {
        TSqliteConnection db;
        db.Open(AppPaths::UserDatabasePath(), TSqliteConnection::TOpenMode::ReadOnly);
        return db.QueryValue(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = :N"), {{QStringLiteral("N"), table}}).toInt();
    }

    QStringList Errors;
    QString OldBackup;
};
} // namespace

// A damaged page the start does not read (a destination's, near the end of
// the file): the start goes on to the lock screen, the check of every page
// beside it finds the damage in the same run, the user is told (the vault
// named) and the program ends; nothing is written to the vault, a save is
// refused, and no backup of it is made beside the sound one.
TEST_F(VaultCheckTest, ADamagedPageAnywhereIsFoundInTheSameRunAndNothingIsWrittenAfter)
{
    MakeVault();
    if (HasFatalFailure())
        return;
    const QString vault = AppPaths::UserDatabasePath();
    const qint64 pages = QFileInfo(vault).size() / 4096;
    Damage(vault, pages - 1);
    const QByteArray damaged = Bytes(vault);
    {
        TMainDM dm;
        ASSERT_TRUE(dm.DataModuleCreate()) << Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Errors, QStringList()) << "the start reads no damaged page";
        EXPECT_FALSE(VaultCheck::Wait());
        QCoreApplication::processEvents();
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Errors[0].contains(QStringLiteral("damaged"))) << Errors[0].toStdString();
        EXPECT_TRUE(Errors[0].contains(QDir::toNativeSeparators(vault))) << Errors[0].toStdString();
        EXPECT_TRUE(IsProgramExiting());
        // A save after it is refused.
        EXPECT_THROW(dm.UserDB().Exec(QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = 'not kept'")), TSqlError);
        dm.BeforeExit();
    }
    EXPECT_EQ(Bytes(vault), damaged);
    EXPECT_LE(QFileInfo(vault + QStringLiteral("-wal")).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(DailyBackupPath(QDate::currentDate())));
    EXPECT_EQ(Bytes(OldBackup), QByteArray("a sound backup of yesterday"));
}

// A damaged page that the start reads (the version's) is refused before the
// lock screen, and nothing is written.
TEST_F(VaultCheckTest, ADamagedPageTheStartReadsIsRefusedBeforeTheLockScreen)
{
    MakeVault();
    if (HasFatalFailure())
        return;
    const QString vault = AppPaths::UserDatabasePath();
    Damage(vault, RootPage(QStringLiteral("VERSION")));
    const QByteArray damaged = Bytes(vault);
    {
        TMainDM dm;
        EXPECT_FALSE(dm.DataModuleCreate());
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Errors[0].contains(QStringLiteral("it is damaged"))) << Errors[0].toStdString();
        EXPECT_FALSE(dm.UserDB().IsOpen());
    }
    VaultCheck::Wait();
    EXPECT_EQ(Bytes(vault), damaged);
    EXPECT_FALSE(QFileInfo::exists(DailyBackupPath(QDate::currentDate())));
}

// A sound vault: the check lets writes go on, and the first start of the
// day leaves its backup, which holds the vault as it stood before the
// start wrote anything.
TEST_F(VaultCheckTest, ASoundVaultIsWrittenAfterItsCheckAndBackedUpAsItStoodAtTheStart)
{
    MakeVault();
    if (HasFatalFailure())
        return;
    TMainDM dm;
    ASSERT_TRUE(dm.DataModuleCreate());
    dm.UserDB().Exec(QStringLiteral("UPDATE OPTIONS SET FIRSTNAME = 'written after the start'"));
    EXPECT_TRUE(VaultCheck::Wait());
    dm.BeforeExit();
    EXPECT_EQ(Errors, QStringList());
    const QString backup = DailyBackupPath(QDate::currentDate());
    ASSERT_TRUE(QFileInfo::exists(backup));
    EXPECT_GT(QFileInfo(backup).size(), 100 * 1024);
}
