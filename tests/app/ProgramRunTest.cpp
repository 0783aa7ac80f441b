#include "TempHome.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>

using namespace qm;

// Runs the real program under the offscreen platform with its own home.
namespace {
class ProgramRunTest : public ::testing::Test {
protected:
    QTemporaryDir Home;
    QString Docs() const { return Home.path() + QStringLiteral("/Documents"); }
    QString DbDir() const { return Docs() + QStringLiteral("/Quillmere/Data"); }
    QString UserDb() const { return DbDir() + QStringLiteral("/user.s3db"); }

    void WriteLibrary() const
    {
        QDir().mkpath(DbDir());
        TSqliteConnection lib;
        lib.Open(DbDir() + QStringLiteral("/default_lib.s3db"));
        LibrarySchema::CreateCurrent(lib);
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), Home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.path() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Home.path());
        env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QM_NONINTERACTIVE"), QStringLiteral("1"));
        return env;
    }

    int RunLibraryTool(const QStringList& args) const
    {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start(test::BinaryDir() + QStringLiteral("/bin/qm-make-library"), args);
        EXPECT_TRUE(tool.waitForFinished(120000));
        return tool.exitCode();
    }

    std::unique_ptr<QProcess> Start() const
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(Environment());
        p->setProgram(test::BinaryDir() + QStringLiteral("/bin/quillmere"));
        p->start();
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    // Waits (bounded) until the program has built its vault.
    bool WaitForVault(QProcess& p) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000 && p.state() == QProcess::Running) {
            if (QFile::exists(UserDb())) {
                try {
                    TSqliteConnection db;
                    db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
                    if (db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM GROUPS")).toInt() == 10)
                        return true;
                } catch (const std::exception&) {
                }
            }
            p.waitForFinished(50);
        }
        return false;
    }

    int LogEntries() const
    {
        int n = 0;
        for (const QFileInfo& f : QDir(Docs() + QStringLiteral("/Quillmere/QMLogs")).entryInfoList(QDir::Files)) {
            QFile file(f.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly))
                n += file.readAll().count("TMainDM.DataModuleCreate");
        }
        return n;
    }
};
} // namespace

TEST_F(ProgramRunTest, SingleInstanceAcrossNormalRunsSecondStartsAndAKill)
{
    WriteLibrary();
    auto first = Start();
    ASSERT_TRUE(WaitForVault(*first)) << first->readAllStandardError().constData();
    EXPECT_EQ(LogEntries(), 1);
    const QDateTime stamp = QFileInfo(UserDb()).lastModified();

    // A second start ends at once, silently, touching nothing.
    auto second = Start();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardError().isEmpty());
    EXPECT_EQ(LogEntries(), 1);
    EXPECT_EQ(QFileInfo(UserDb()).lastModified(), stamp);
    EXPECT_EQ(first->state(), QProcess::Running);

    // The kernel frees the guard with a killed process.
    ::kill(pid_t(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(10000));
    auto third = Start();
    QElapsedTimer t;
    t.start();
    while (LogEntries() < 2 && third->state() == QProcess::Running && t.elapsed() < 30000)
        third->waitForFinished(50);
    EXPECT_EQ(LogEntries(), 2);
    EXPECT_EQ(third->state(), QProcess::Running);
    third->kill();
    third->waitForFinished(10000);
}

TEST_F(ProgramRunTest, MissingPictureLibraryShowsTheErrorAndEndsWithoutAVault)
{
    auto p = Start();
    ASSERT_TRUE(p->waitForFinished(30000));
    EXPECT_NE(p->exitCode(), 0);
    EXPECT_TRUE(p->readAllStandardError().contains("default_lib.s3db"));
    EXPECT_FALSE(QFile::exists(UserDb()));
}

// The library tool writes where the program looks, and only once.
TEST_F(ProgramRunTest, LibraryToolPreparesTheFolderTheProgramOpens)
{
    ASSERT_EQ(RunLibraryTool({QStringLiteral("--if-missing"), QStringLiteral("--count"), QStringLiteral("8")}), 0);
    const QString lib = DbDir() + QStringLiteral("/default_lib.s3db");
    ASSERT_TRUE(QFile::exists(lib));
    EXPECT_EQ(QFileInfo(DbDir()).permissions() & (QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
    const QDateTime written = QFileInfo(lib).lastModified();
    {
        TSqliteConnection db;
        db.Open(lib, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE")).toInt(), 8);
    }
    ASSERT_EQ(RunLibraryTool({QStringLiteral("--if-missing")}), 0);
    EXPECT_EQ(QFileInfo(lib).lastModified(), written);
    EXPECT_EQ(RunLibraryTool({QStringLiteral("--count"), QStringLiteral("many")}), 2);

    auto program = Start();
    EXPECT_TRUE(WaitForVault(*program)) << program->readAllStandardError().constData();
    program->kill();
    program->waitForFinished(10000);
}
