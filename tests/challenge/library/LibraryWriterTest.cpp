// The picture library written anew over what lies in its place: nothing of
// a library that is there is lost, and a stop at any point leaves the old
// library or the new one.
#include "OrdinaryUser.h"
#include "TempHome.h"
#include "challenge/LibraryWriter.h"
#include "core/AppPaths.h"
#include "core/db/SqliteConnection.h"
#include "core/files/KeptFiles.h"
#include "platform/InstanceGuard.h"
#include "tests/core/db/LogOnlyDatabases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qm;

namespace {

class LibraryWriterTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        Folder = Home.Root() + QStringLiteral("/libraries");
        Path = Folder + QStringLiteral("/default_lib.s3db");
        QDir().mkpath(Folder);
    }
    // The pictures of a library file, its log with it; -1 when it does not
    // open as one.
    static int Pictures(const QString& file)
    {
        try {
            TSqliteConnection db;
            db.Open(file, TSqliteConnection::TOpenMode::ReadOnlyForeign);
            return db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM IDENTIMAGE")).toInt();
        } catch (const std::exception&) {
            return -1;
        }
    }
    QStringList KeptFolders() const
    {
        return QDir(Folder).entryList({KeptFiles::Prefix() + QLatin1Char('*')}, QDir::Dirs);
    }
    void Clear()
    {
        QDir(Folder).removeRecursively();
        QDir().mkpath(Folder);
    }
    // A library of 3 pictures with 10 more rows left in its log.
    void WriteOldLibrary(bool wholeInLog)
    {
        QString error;
        ASSERT_TRUE(WriteDefaultLibrary(Path, TLibraryWriterOptions{3, 1}, &error)) << error.toStdString();
        for (const QString& kept : KeptFolders())
            QDir(Folder + QLatin1Char('/') + kept).removeRecursively();
        test::LeaveRowsInLog(Path, test::AddRowsSql(false, 10), wholeInLog);
    }
    QString Folder, Path;
};

} // namespace

// Each case: what lies in the library's place, whether a new library is
// written, and where the old one's pictures are afterwards.
TEST_F(LibraryWriterTest, NothingOfALibraryThatIsThereIsLost)
{
    enum class TThere { Nothing, RowsInLog, EmptyBesideLog, MissingBesideLog, NoDatabase, JournalsOfNoFile };
    const struct {
        const char* What;
        TThere There;
        bool Written;
        const char* Refusal; // part of the reason when not written
    } cases[] = {
        {"nothing", TThere::Nothing, true, ""},
        {"a library with rows in its log", TThere::RowsInLog, true, ""},
        {"an empty file beside a log that holds the library", TThere::EmptyBesideLog, false, "rebuilds the library from its log"},
        {"no file beside a log that holds the library", TThere::MissingBesideLog, false, "rebuilds the library from its log"},
        {"a file that is no database", TThere::NoDatabase, false, "is not replaced"},
        {"an empty log and a shared-memory file of no file", TThere::JournalsOfNoFile, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Clear();
        switch (c.There) {
        case TThere::Nothing: break;
        case TThere::RowsInLog: WriteOldLibrary(false); break;
        case TThere::EmptyBesideLog:
            WriteOldLibrary(true);
            ASSERT_TRUE(QFile(Path).resize(0));
            break;
        case TThere::MissingBesideLog:
            WriteOldLibrary(true);
            ASSERT_TRUE(QFile::remove(Path));
            break;
        case TThere::NoDatabase: {
            QFile f(Path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'q'));
            break;
        }
        case TThere::JournalsOfNoFile:
            for (const char* side : {"-wal", "-shm"}) {
                QFile f(Path + QLatin1String(side));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                if (qstrcmp(side, "-shm") == 0)
                    f.write(QByteArray(32768, '\0'));
            }
            break;
        }
        if (HasFatalFailure())
            return;
        const int oldPictures = c.There == TThere::RowsInLog ? Pictures(Path) : 0;
        const QMap<QString, QByteArray> before = test::FilesBelow(Folder);

        QString error, kept;
        EXPECT_EQ(WriteDefaultLibrary(Path, TLibraryWriterOptions{5, 2}, &error, &kept), c.Written) << error.toStdString();
        EXPECT_FALSE(QFile::exists(Path + QStringLiteral(".tmp")));
        if (!c.Written) {
            EXPECT_TRUE(error.contains(QLatin1String(c.Refusal))) << error.toStdString();
            EXPECT_EQ(test::FilesBelow(Folder), before) << "nothing changed";
            EXPECT_EQ(KeptFolders(), QStringList());
            continue;
        }
        EXPECT_EQ(Pictures(Path), 5);
        EXPECT_LE(QFileInfo(Path + QStringLiteral("-wal")).size(), 0) << "no log of another library beside it";
        if (c.There != TThere::RowsInLog) {
            EXPECT_EQ(KeptFolders(), QStringList());
            EXPECT_TRUE(kept.isEmpty());
            continue;
        }
        ASSERT_EQ(KeptFolders().size(), 1);
        EXPECT_EQ(kept, Folder + QLatin1Char('/') + KeptFolders()[0]);
        // The old library whole in one file, its log's rows folded in.
        EXPECT_EQ(oldPictures, 13);
        EXPECT_EQ(Pictures(kept + QStringLiteral("/default_lib.s3db")), oldPictures);
        EXPECT_FALSE(QFile::exists(kept + QStringLiteral("/default_lib.s3db-wal")));
    }
}

// The tool run as ./run.sh runs it ("--if-missing") on a library whose
// file is gone beside its log: nothing written, for the program's start
// rebuilds it; run on the program's own library while the program runs:
// nothing written; and the tool stopped by a signal at each step of writing a
// library anew over one with rows in its log: the old library (all of it)
// or the new one is in place, and the old one kept whole when the new one
// is.
TEST_F(LibraryWriterTest, TheToolLeavesALogForTheStartAndAStopLosesNothing)
{
    const QString tool = test::BinaryDir() + QStringLiteral("/bin/qm-make-library");
    const auto run = [&](const QStringList& prefix, const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), Home.Root());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Home.Root()); // no program of another test runs here
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList command = prefix + QStringList{tool} + args;
        p.start(command.first(), command.mid(1));
        if (!p.waitForFinished(60000))
            p.kill();
        p.waitForFinished();
        return std::pair{p.exitStatus() == QProcess::CrashExit ? -1 : p.exitCode(), QString::fromUtf8(p.readAll())};
    };

    WriteOldLibrary(true);
    ASSERT_TRUE(QFile::remove(Path));
    const QMap<QString, QByteArray> before = test::FilesBelow(Folder);
    const auto [exit, said] = run({}, {Path, QStringLiteral("--if-missing")});
    EXPECT_EQ(exit, 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("rebuilds it from the log"))) << said.toStdString();
    EXPECT_EQ(test::FilesBelow(Folder), before);

    // The program's own library is not written anew while the program runs.
    {
        Home.WriteLibrary();
        const QString own = AppPaths::LibraryDatabasePath();
        const QByteArray ownBefore = test::FilesBelow(QFileInfo(own).absolutePath()).value(QStringLiteral("default_lib.s3db"));
        qputenv("XDG_RUNTIME_DIR", Home.Root().toUtf8());
        TInstanceGuard running(QStringLiteral("QuillmereNew"));
        ASSERT_TRUE(running.Acquire());
        const auto [refused, told] = run({}, {});
        EXPECT_EQ(refused, 1) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("Quillmere is running"))) << told.toStdString();
        EXPECT_EQ(test::FilesBelow(QFileInfo(own).absolutePath()).value(QStringLiteral("default_lib.s3db")), ownBefore);
    }

    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
    const struct {
        const char* Call;
        int When;
    } points[] = {{"fsync", 1}, {"ftruncate", 1}, {"unlink", 1}, {"unlink", 2}, {"link", 1}, {"fsync", 2}, {"rename", 1}, {"fsync", 3}};
    int kills = 0;
    for (const auto& c : points) {
        SCOPED_TRACE(QStringLiteral("killed at %1 number %2").arg(QLatin1String(c.Call)).arg(c.When).toStdString());
        Clear();
        WriteOldLibrary(false);
        if (HasFatalFailure())
            return;
        const QStringList tracer{strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                                 QStringLiteral("/dev/null"), QStringLiteral("-P"), Folder, QStringLiteral("-P"), Path,
                                 QStringLiteral("-P"), Path + QStringLiteral("-wal"), QStringLiteral("-P"),
                                 Path + QStringLiteral("-shm"), QStringLiteral("-e"),
                                 QStringLiteral("inject=%1:signal=KILL:when=%2").arg(QLatin1String(c.Call)).arg(c.When)};
        const auto [status, out] = run(tracer, {Path, QStringLiteral("--count"), QStringLiteral("5")});
        if (status != -1) {
            EXPECT_EQ(status, 0) << out.toStdString(); // fewer such calls: it ran through
            continue;
        }
        ++kills;
        const int inPlace = Pictures(Path);
        EXPECT_TRUE(inPlace == 13 || inPlace == 5) << inPlace;
        if (inPlace == 5) {
            ASSERT_EQ(KeptFolders().size(), 1);
            EXPECT_EQ(Pictures(Folder + QLatin1Char('/') + KeptFolders()[0] + QStringLiteral("/default_lib.s3db")), 13);
        }
    }
    EXPECT_GE(kills, int(std::size(points)) - 2);
}

// The tool as an ordinary user whose Documents folder keeps it out, or
// whose data folder or database folder another account owns: it names that
// folder, its owner and mode, the account it runs as and the command that
// mends it, with or without --if-missing (a folder it cannot open hides
// whether the library is there), writes nothing, and never hands SQLite's
// own error on; once mended, it writes the library. (Its own folders it
// makes private again, mode 0700, as it makes them.)
TEST_F(LibraryWriterTest, TheToolNamesAFolderItCannotReachAndWritesNothing)
{
    const test::TOrdinaryUser user = test::OrdinaryUser();
    if (!user.Missing.isEmpty())
        GTEST_SKIP() << user.Missing.toStdString();
    const test::TPassableAbove passable(Home.Root());
    const QString tool = test::BinaryDir() + QStringLiteral("/bin/qm-make-library");
    const auto run = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), Home.Root());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Home.Root());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        // (a library of two pictures: what is written does not matter here)
        const QStringList command = user.Prefix + QStringList{tool, QStringLiteral("--count"), QStringLiteral("2")} + args;
        p.start(command.first(), command.mid(1));
        if (!p.waitForFinished(60000))
            p.kill();
        p.waitForFinished();
        return std::pair{p.exitStatus() == QProcess::CrashExit ? -1 : p.exitCode(), QString::fromUtf8(p.readAll())};
    };
    const QString data = AppPaths::DataFolder();
    const QString folder = AppPaths::DatabaseDir();
    const bool asRoot = ::geteuid() == 0; // (only root gives a folder to another account)
    const test::TUnreachable cases[] = {
        {Home.Documents(), "your Documents folder", 0000, false, QStringLiteral("chmod u+rwx '%1'").arg(Home.Documents())},
        {data, "the folder", 0700, true, QStringLiteral("sudo chown -R %1 '%2'").arg(user.Name, data)},
        {folder, "the folder", 0700, true, QStringLiteral("sudo chown -R %1 '%2'").arg(user.Name, folder)},
    };
    for (const auto& c : cases) {
        if (c.OtherOwner && !asRoot)
            continue;
        for (const bool ifMissing : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 %2, mode %3%4%5")
                             .arg(QLatin1String(c.What), c.Path)
                             .arg(c.Mode, 4, 8, QLatin1Char('0'))
                             .arg(c.OtherOwner ? QStringLiteral(", another account's") : QString(),
                                  ifMissing ? QStringLiteral(", --if-missing") : QString())
                             .toStdString());
            QDir(data).removeRecursively();
            QDir().mkpath(folder);
            test::GiveTree(Home.Root(), user.Uid, user.Gid);
            const QByteArray name = QFile::encodeName(c.Path);
            if (c.OtherOwner) {
                ASSERT_EQ(::chown(name.constData(), 0, 0), 0);
            }
            ASSERT_EQ(::chmod(name.constData(), mode_t(c.Mode)), 0);
            const auto [status, said] = run(ifMissing ? QStringList{QStringLiteral("--if-missing")} : QStringList{});
            EXPECT_EQ(status, 1) << said.toStdString();
            for (const QString& text : {QStringLiteral("qm-make-library cannot open %1 %2 (Permission denied), which "
                                                       "holds the picture library: it belongs to %3 and its mode is %4")
                                            .arg(QLatin1String(c.What), c.Path, c.OtherOwner ? QStringLiteral("root") : user.Name)
                                            .arg(c.Mode, 4, 8, QLatin1Char('0')),
                                        c.Fix, QStringLiteral("runs as ") + user.Name,
                                        QStringLiteral("Nothing was written.")})
                EXPECT_TRUE(said.contains(text)) << text.toStdString() << "\nin:\n" << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("unable to open"))) << said.toStdString();
            ::chmod(name.constData(), 0700);
            if (c.OtherOwner) {
                ASSERT_EQ(::chown(name.constData(), user.Uid, user.Gid), 0);
            }
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

            const auto [mended, out] = run(ifMissing ? QStringList{QStringLiteral("--if-missing")} : QStringList{});
            EXPECT_EQ(mended, 0) << out.toStdString();
            EXPECT_GT(Pictures(AppPaths::LibraryDatabasePath()), 0);
        }
    }
}
