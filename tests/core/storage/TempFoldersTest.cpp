// The folders the program's runs leave in the temporary folder, swept once
// no running program holds them.
#include "TempHome.h"
#include "core/files/TempFolders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <QDateTime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace qm;

namespace {

// The id of a process that has ended.
qint64 EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

} // namespace

TEST(TempFoldersTest, OnlyTheFoldersOfEndedRunsGo)
{
    enum class TKind { Folder, HeldFolder, File, Link };
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString ended = QString::number(EndedProcess());
    const QString running = QString::number(::getpid());
    const QString elsewhere = temp.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    const struct {
        QString Name;
        TKind Kind;
        bool Goes;
    } cases[] = {
        {QStringLiteral("quillmere-read-%1-Ab3xYz").arg(ended), TKind::Folder, true},
        {QStringLiteral("quillmere-export-%1-Ab3xYz").arg(ended), TKind::Folder, true},
        {QStringLiteral("quillmere-file-%1-Ab3xYz").arg(ended), TKind::Folder, true},
        {QStringLiteral("quillmere-identity-%1-Ab3xYz").arg(ended), TKind::Folder, true},
        {QStringLiteral("quillmere-export-%1-Qw3rty").arg(running), TKind::Folder, false},
        // older programs', named without their process
        {QStringLiteral("quillmere-restore-AbC123"), TKind::Folder, true},
        {QStringLiteral("quillmere-sync-AbC123"), TKind::Folder, true},
        {QStringLiteral("quillmere-read-AbC123"), TKind::Folder, true},
        {QStringLiteral("quillmere-export-HeLd12"), TKind::HeldFolder, false},
        // not the program's runs', or not a folder of its own
        {QStringLiteral("quillmere-%1").arg(::getuid()), TKind::Folder, false},
        {QStringLiteral("quillmere-other-%1-Ab3xYz").arg(ended), TKind::Folder, false},
        {QStringLiteral("quillmere-read-%1-aFile").arg(ended), TKind::File, false},
        {QStringLiteral("quillmere-export-%1-aLink").arg(ended), TKind::Link, false},
    };
    QFile held;
    for (const auto& c : cases) {
        const QString path = temp.path() + QLatin1Char('/') + c.Name;
        if (c.Kind == TKind::Link) {
            ASSERT_TRUE(QFile::link(elsewhere, path));
            continue;
        }
        if (c.Kind == TKind::File) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            continue;
        }
        ASSERT_TRUE(QDir().mkpath(path));
        QFile copy(path + QStringLiteral("/foreign.s3db"));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(QByteArray(4096, 'v'));
        copy.close();
        if (c.Kind == TKind::HeldFolder) {
            held.setFileName(copy.fileName());
            ASSERT_TRUE(held.open(QIODevice::ReadOnly)); // a file in it is open in a running process
        }
    }
    QFile precious(elsewhere + QStringLiteral("/precious.txt"));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();

    int goes = 0;
    for (const auto& c : cases)
        goes += c.Goes ? 1 : 0;
    EXPECT_EQ(TempFolders::SweepEnded(temp.path()), goes);
    for (const auto& c : cases) {
        const QFileInfo left(temp.path() + QLatin1Char('/') + c.Name);
        EXPECT_EQ(left.exists() || left.isSymLink(), !c.Goes) << c.Name.toStdString();
    }
    EXPECT_TRUE(QFile::exists(elsewhere + QStringLiteral("/precious.txt")));
}

namespace {

// A program of the tests run in a PID namespace of its own (as containers
// and sandboxes run programs), with the temporary folder given; its process
// ids are not this program's, nor are this program's its.
class TOtherNamespace {
public:
    // The words before the program, or none when this machine lets no PID
    // namespace be made.
    static QStringList Prefix()
    {
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            return {};
        for (const QStringList& words : {QStringList{unshare, QStringLiteral("-p"), QStringLiteral("-f"), QStringLiteral("--mount-proc")},
                                         QStringList{unshare, QStringLiteral("-U"), QStringLiteral("-r"), QStringLiteral("-p"),
                                                     QStringLiteral("-f"), QStringLiteral("--mount-proc")}}) {
            QProcess probe;
            probe.start(words.first(), words.mid(1) + QStringList{QStringLiteral("true")});
            if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
                return words;
        }
        return {};
    }

    TOtherNamespace(const QStringList& prefix, const QString& temp, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temp);
        FProcess.setProcessEnvironment(env);
        const QStringList command = prefix + QStringList{test::BinaryDir() + QStringLiteral("/test-helpers/qm-temp-folder")} + args;
        FProcess.start(command.first(), command.mid(1));
    }
    ~TOtherNamespace()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.closeWriteChannel();
            if (!FProcess.waitForFinished(30000))
                FProcess.kill();
            FProcess.waitForFinished();
        }
    }
    // The next line it prints.
    QString Line()
    {
        while (!FProcess.canReadLine() && FProcess.waitForReadyRead(30000)) {
        }
        return QString::fromUtf8(FProcess.readLine()).trimmed();
    }
    // Tells it a line and waits for its end.
    int Tell(const char* line)
    {
        FProcess.write(QByteArray(line) + '\n');
        FProcess.closeWriteChannel();
        FProcess.waitForFinished(30000);
        return FProcess.exitCode();
    }

private:
    QProcess FProcess;
};

QString Swept(const QStringList& prefix, const QString& temp)
{
    TOtherNamespace sweep(prefix, temp, {QStringLiteral("sweep")});
    return sweep.Line();
}

// The program's temporary folder put in the folder given, for the life of
// the object.
class TTempDirAt {
public:
    explicit TTempDirAt(const QString& folder) : FBefore(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TTempDirAt()
    {
        if (FBefore.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FBefore);
    }
    TTempDirAt(const TTempDirAt&) = delete;
    TTempDirAt& operator=(const TTempDirAt&) = delete;

private:
    const QByteArray FBefore;
};

} // namespace

// Two programs with the same temporary folder in different PID namespaces,
// where neither sees the other's process: neither sweeps the other's live
// folder, whichever holds one and whichever sweeps. A folder is a leftover
// once no program holds it: a run that died where it stood leaves its folder
// to the next sweep, in any namespace; one that ends takes its folder with
// it.
TEST(TempFoldersTest, AFolderIsSweptOnlyOnceNoProgramHoldsItWhateverItsProcessNamespace)
{
    const QStringList other = TOtherNamespace::Prefix();
    if (other.isEmpty())
        GTEST_SKIP() << "this machine lets no PID namespace be made (unshare -p)";
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const TTempDirAt tempDir(temp.path());
    ASSERT_EQ(QDir::tempPath(), temp.path());

    // This program's folder, with what it holds, and a sweep in another namespace.
    {
        TTempFolder own(QStringLiteral("export"));
        ASSERT_TRUE(own.IsValid()) << own.ErrorString().toStdString();
        EXPECT_TRUE(QFileInfo(own.Path()).fileName().startsWith(TempFolders::Prefix(QStringLiteral("export"))));
        QFile sent(own.FilePath(QStringLiteral("being sent.qid")));
        ASSERT_TRUE(sent.open(QIODevice::WriteOnly));
        sent.write("a destination on its way");
        sent.close();
        EXPECT_EQ(Swept(other, temp.path()), QStringLiteral("SWEPT 0"));
        EXPECT_TRUE(QFile::exists(sent.fileName()));
        EXPECT_EQ(TempFolders::SweepEnded(temp.path()), 0);
        EXPECT_TRUE(QFile::exists(sent.fileName()));
    }
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
        << "a folder goes with its holder";

    // Another namespace's program's folder, swept here and in a third namespace.
    {
        TOtherNamespace holder(other, temp.path(), {QStringLiteral("hold"), QStringLiteral("export")});
        const QString held = holder.Line();
        ASSERT_TRUE(held.startsWith(QStringLiteral("HELD "))) << held.toStdString();
        const QString path = held.mid(5);
        EXPECT_EQ(TempFolders::SweepEnded(temp.path()), 0);
        EXPECT_EQ(Swept(other, temp.path()), QStringLiteral("SWEPT 0"));
        EXPECT_TRUE(QFileInfo(path).isDir());
        EXPECT_EQ(holder.Tell("end"), 0);
        EXPECT_FALSE(QFileInfo::exists(path));
    }

    // A run that died where it stood: its folder goes at the next sweep,
    // here or in another namespace.
    for (const bool here : {true, false}) {
        SCOPED_TRACE(here ? "swept here" : "swept in another namespace");
        TOtherNamespace holder(other, temp.path(), {QStringLiteral("hold"), QStringLiteral("file")});
        const QString held = holder.Line();
        ASSERT_TRUE(held.startsWith(QStringLiteral("HELD "))) << held.toStdString();
        const QString path = held.mid(5);
        EXPECT_EQ(holder.Tell("die"), 3);
        EXPECT_TRUE(QFileInfo(path).isDir());
        if (here)
            EXPECT_EQ(TempFolders::SweepEnded(temp.path()), 1);
        else
            EXPECT_EQ(Swept(other, temp.path()), QStringLiteral("SWEPT 1"));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

// The hidden name a folder is made under until its lock is held: one that is
// being made (no lock yet, or its lock held) stays; one whose maker died
// after taking the lock goes, and so does one whose maker died before it,
// an empty folder without its lock that has stood a minute (either way of
// the clock); one without its lock that holds something is not the
// program's leftover and stays.
TEST(TempFoldersTest, AFolderBeingMadeStaysAndOneWhoseMakerDiedGoes)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    enum class TLock { None, Held, Free };
    const struct {
        const char* What;
        TLock Lock;
        qint64 ChangedSecondsAgo;
        bool Holds;
        bool Goes;
    } cases[] = {
        {"being made, no lock yet", TLock::None, 0, false, false},
        {"being made, no lock yet, a few seconds", TLock::None, 5, false, false},
        {"being made, its lock held", TLock::Held, 3600, false, false},
        {"its maker died holding the lock", TLock::Free, 0, false, true},
        {"its maker died before the lock, a minute ago", TLock::None, 60, false, true},
        {"its maker died before the lock, a day ago", TLock::None, 86400, false, true},
        {"no lock, changed an hour ahead (a clock set back)", TLock::None, -3600, false, true},
        {"no lock, an hour, something in it", TLock::None, 3600, true, false},
    };
    std::vector<QFile*> locks;
    const auto closeLocks = qScopeGuard([&] {
        for (QFile* f : locks)
            delete f;
    });
    int goes = 0;
    int n = 0;
    std::vector<QString> paths;
    for (const auto& c : cases) {
        const QString path = temp.path() + QStringLiteral("/.quillmere-export-%1-Mk1ng%2").arg(EndedProcess()).arg(n++);
        paths.push_back(path);
        ASSERT_TRUE(QDir().mkpath(path));
        if (c.Lock != TLock::None) {
            auto* lock = new QFile(path + QLatin1Char('/') + TempFolders::LockName());
            locks.push_back(lock);
            ASSERT_TRUE(lock->open(QIODevice::WriteOnly));
            if (c.Lock == TLock::Held) {
                ASSERT_EQ(::flock(lock->handle(), LOCK_EX | LOCK_NB), 0);
            } else {
                lock->close();
            }
        }
        if (c.Holds) {
            QFile f(path + QStringLiteral("/something"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        if (c.ChangedSecondsAgo != 0) {
            const QDateTime when = QDateTime::currentDateTime().addSecs(-c.ChangedSecondsAgo);
            const struct timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
        goes += c.Goes ? 1 : 0;
    }

    EXPECT_EQ(TempFolders::SweepEnded(temp.path()), goes);
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(QFileInfo(paths[i]).isDir(), !cases[i].Goes) << cases[i].What;
}

// A maker whose folder, still under its hidden name, is swept away before
// its lock is in (taken for a stopped maker's) makes another and holds it.
TEST(TempFoldersTest, AMakerWhoseFolderWasSweptMakesAnother)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const TTempDirAt tempDir(temp.path());
    // The folder made is swept as soon as it is there: every hidden one
    // goes the moment it appears, the first time.
    int swept = 0;
    TempFolders::SetStagedHook([&](const QString& staged) {
        if (swept == 0 && ::rmdir(QFile::encodeName(staged).constData()) == 0)
            ++swept;
    });
    const auto noHook = qScopeGuard([] { TempFolders::SetStagedHook({}); });
    TTempFolder folder(QStringLiteral("export"));
    EXPECT_EQ(swept, 1);
    ASSERT_TRUE(folder.IsValid()) << folder.ErrorString().toStdString();
    EXPECT_TRUE(QFileInfo(folder.FilePath(TempFolders::LockName())).isFile());
    EXPECT_EQ(TempFolders::SweepEnded(temp.path()), 0) << "held";
}
