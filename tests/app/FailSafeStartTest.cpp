/*
 * Runs the built program over prepared data folders and checks that it refuses to start, or
 * repairs file modes, as each case expects. The cases cover damaged or newer vault and picture
 * library files, planted lock folders, and loosened modes. Each case gets a fresh root from
 * SetRoot and lays down the library, vault and backups through the fixture helpers. It then
 * damages one file or folder, runs the program to its end, and checks the exit code, stderr, and a
 * SHA-256 snapshot of the data folder taken before the run.
 */
#include "ProgramRunFixture.h"
#include "core/AppPaths.h"
#include "core/db/ladder/UserLadder.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QMap>
#include <QRandomGenerator>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;

// The real program started over damaged, foreign or planted files: it ends
// with a clear message and a non-zero exit, and leaves every file as it was.
namespace {
class FailSafeStartTest : public test::ProgramRunFixture {
protected:
    // A sound vault of the current version with some rows in it (the
    // ladder reads the default pictures beside the built program).
    void WriteVault() const
    {
        QDir().mkpath(DbDir());
        // The override points the ladder at the built program's folder, so the default pictures
        // are found; it is cleared at once so later code in this process sees the normal path.
        AppPaths::SetExePathOverride(test::BinaryDir() + QStringLiteral("/bin"));
        TSqliteConnection db;
        db.Open(UserDb());
        TUserLadder(db).Run();
        AppPaths::SetExePathOverride(QString());
        // 200 rows of 300 characters (about 60 KB) keep the vault well above the 3 × 4096 bytes
        // that the page-boundary case cuts it to.
        for (int i = 0; i < 200; ++i)
            db.Exec(QStringLiteral("INSERT INTO RECORDS (NAME, COMMANDTEXT) VALUES (:N, :C)"),
                    {{QStringLiteral("N"), QStringLiteral("Site %1").arg(i)}, {QStringLiteral("C"), QString(300, QLatin1Char('x'))}});
    }

    // Eleven dated daily backups, the newest of 11 March 2024.
    void SeedBackups() const
    {
        QDir().mkpath(BackupDir());
        for (int day = 1; day <= 11; ++day) {
            // The day is padded to two digits: day 1 gives 20240301.s3db and day 11 gives
            // 20240311.s3db, the newest.
            QFile f(BackupDir() + QStringLiteral("/202403%1.s3db").arg(day, 2, 10, QLatin1Char('0')));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Each backup differs in size and filler byte (day 3 gives 1003 bytes of 'd' after the
            // four header bytes), so no two hashes match.
            f.write(QByteArray("PK\3\4") + QByteArray(1000 + day, char('a' + day)));
            f.close();
            // Owner-only mode, so the backups are private before the program ever runs.
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
    }

    // Every file of the data folder but the logs, with the hash of its bytes.
    QMap<QString, QByteArray> Snapshot() const
    {
        QMap<QString, QByteArray> files;
        // Hidden and System are included so that dot files and special entries in subfolders are
        // counted too.
        QDirIterator it(DataFolder(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The program writes its log during the run, so the log folder is left out; otherwise
            // every snapshot comparison would differ.
            if (path.startsWith(LogDir()))
                continue;
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
            // Keyed by the path relative to the data folder, so each case's root does not enter
            // the comparison.
            files.insert(path.mid(DataFolder().size()), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
        }
        return files;
    }

    static void Resize(const QString& path, qint64 size)
    {
        QFile f(path);
        ASSERT_TRUE(f.resize(size));
    }
    static void Overwrite(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray Garbage(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        // The fixed seed gives the same garbage on every run, so a failing case repeats exactly.
        QRandomGenerator rng(14);
        for (char& c : bytes)
            c = char(rng.bounded(256));
        return bytes;
    }
};
} // namespace

TEST_F(FailSafeStartTest, DamagedOrNewerFilesEndTheStartAndStayByteForByteUntouched)
{
    struct TCase {
        const char* Name;
        bool Vault; // else the picture library
        std::function<void(const QString& path)> Damage;
        const char* Message;
    } cases[] = {
        {"empty vault", true, [](const QString& p) { Resize(p, 0); }, "the file is empty"},
        {"truncated vault", true, [](const QString& p) { Resize(p, QFileInfo(p).size() * 2 / 5 + 123); }, "truncated"},
        {"vault cut at a page boundary", true, [](const QString& p) { Resize(p, 4096 * 3); }, "truncated"},
        {"garbage vault", true, [](const QString& p) { Overwrite(p, Garbage(64 * 1024)); }, "not a database"},
        {"vault of a newer program", true,
         [](const QString& p) {
             TSqliteConnection db;
             db.Open(p, TSqliteConnection::TOpenMode::ReadWrite);
             db.Exec(QStringLiteral("UPDATE VERSION SET VER = 999"));
             // Back in rollback-journal mode, the change lands in the vault file itself and no
             // -wal or -shm file stays beside it; the count of 13 files checked below depends on
             // that.
             db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
         },
         "newer version of Quillmere (version 999"},
        {"empty picture library", false, [](const QString& p) { Resize(p, 0); }, "the file is empty"},
        {"garbage picture library", false, [](const QString& p) { Overwrite(p, Garbage(8192)); }, "not a database"},
        {"truncated picture library", false, [](const QString& p) { Resize(p, 1500); }, "truncated"},
    };
    // Each case gets its own root, case1 to case8, so no damage carries over from one case to the
    // next.
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetRoot(QStringLiteral("case%1").arg(++n));
        WriteLibrary();
        WriteVault();
        SeedBackups();
        const QString target = c.Vault ? UserDb() : LibraryDb();
        c.Damage(target);
        // A damage must never remove the file; an absent file would be a different start-up case.
        ASSERT_TRUE(QFileInfo::exists(target));
        const QMap<QString, QByteArray> before = Snapshot();
        // 13 = vault + picture library + 11 backups.
        ASSERT_EQ(before.size(), 13);

        QByteArray err;
        const int code = RunToEnd(Environment(), &err);
        EXPECT_NE(code, 0);
        // -1 is what marks a run that did not end by itself.
        EXPECT_NE(code, -1) << "the program did not end by itself";
        EXPECT_TRUE(err.contains(QFileInfo(target).fileName().toUtf8())) << err.constData();
        EXPECT_TRUE(err.contains(c.Message)) << err.constData();
        // A newer vault is not damaged, so no backup is offered; a damaged vault's message names
        // the newest backup, 20240311.s3db.
        if (c.Vault && !QByteArray(c.Message).startsWith("newer")) {
            EXPECT_TRUE(err.contains("20240311.s3db")) << "the newest backup is named: " << err.constData();
        }
        EXPECT_EQ(Snapshot(), before) << "files, journals and backups stay exactly as they were";
        // The failed start neither adds nor removes backups.
        EXPECT_EQ(QDir(BackupDir()).entryList(QDir::Files).size(), 11);
    }
}

TEST_F(FailSafeStartTest, AnUntrustedLockFolderIsRefusedOutLoud)
{
    // Only root can hand a folder to another account, so the chown case needs it.
    const bool root = ::geteuid() == 0;
    struct TCase {
        const char* Name;
        std::function<bool(const QString& dir)> Plant; // false: cannot be laid out here
        const char* Reason;
    } cases[] = {
        {"a link to another folder",
         [this](const QString& dir) {
             QDir().mkpath(Root + QStringLiteral("/elsewhere"));
             return QFile::link(Root + QStringLiteral("/elsewhere"), dir);
         },
         "symbolic link"},
        {"a folder of another account",
         [root](const QString& dir) { return root && QDir().mkpath(dir) && ::chown(QFile::encodeName(dir).constData(), 65534, 65534) == 0; },
         "another account"},
        {"a folder open to everyone",
         [](const QString& dir) { return QDir().mkpath(dir) && ::chmod(QFile::encodeName(dir).constData(), 0777) == 0; },
         "other accounts have access"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetRoot(QStringLiteral("case%1").arg(++n));
        WriteLibrary();
        const QString tmp = Root + QStringLiteral("/tmp");
        QDir().mkpath(tmp);
        // The lock folder is named by the effective user id under the test's own tmp, where the
        // program is expected to look.
        const QString lockDir = tmp + QStringLiteral("/quillmere-%1").arg(::geteuid());
        // A case this account cannot lay out, such as the chown case without root, is reported and
        // skipped, not failed.
        if (!c.Plant(lockDir)) {
            std::cout << "[ SKIPPED  ] " << c.Name << ": cannot be laid out by this account\n";
            continue;
        }
        QProcessEnvironment env = Environment();
        // Without XDG_RUNTIME_DIR, the program falls back to TMPDIR, which is the planted tmp.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), tmp);
        QByteArray err;
        const int code = RunToEnd(env, &err);
        EXPECT_EQ(code, 1) << err.constData();
        EXPECT_TRUE(err.contains("single-instance lock")) << err.constData();
        EXPECT_TRUE(err.contains(c.Reason)) << err.constData();
        EXPECT_TRUE(err.contains(QFile::encodeName(lockDir))) << err.constData();
        // The refusal comes before the vault is opened, so no log entry is written and no vault
        // file is created.
        EXPECT_EQ(LogEntries(), 0) << "nothing of the vault was touched";
        EXPECT_FALSE(QFile::exists(UserDb()));
    }

    // Our own fallback folder is made private and works.
    SetRoot(QStringLiteral("own"));
    WriteLibrary();
    QProcessEnvironment env = Environment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // TMPDIR is the root itself, so the fallback lock folder is made at Root/quillmere-<uid>.
    env.insert(QStringLiteral("TMPDIR"), Root);
    auto p = Start(env);
    EXPECT_TRUE(WaitForVault(*p)) << p->readAllStandardError().constData();
    const QString own = Root + QStringLiteral("/quillmere-%1").arg(::geteuid());
    struct stat st {};
    // lstat rather than stat, so a link in that place is seen as a link and fails the S_ISDIR
    // check.
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/QuillmereNew")));
    Stop(*p);
}

TEST_F(FailSafeStartTest, LoosenedModesArePrivateAgainAfterTheNextStart)
{
    WriteLibrary();
    SeedBackups();
    QDir().mkpath(QFileInfo(SettingsFile()).absolutePath());
    Overwrite(SettingsFile(), "[Limits]\nZipExtractionBytes=1000000\n");
    auto first = Start();
    ASSERT_TRUE(WaitForVault(*first)) << first->readAllStandardError().constData();
    // The first run must get fully through start-up, so every folder and file it keeps exists
    // before the modes are loosened.
    ASSERT_TRUE(WaitForLog(*first, "TIOSSplashForm.FormCreate finish", 1));
    Stop(*first); // leaves the vault's -wal and -shm behind

    // Everything the program keeps, opened up to group and others.
    QStringList folders{DataFolder(), QFileInfo(SettingsFile()).absolutePath()};
    // Every subfolder of the data folder is loosened too, not only the top one.
    QDirIterator dirs(DataFolder(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (dirs.hasNext())
        folders << dirs.next();
    QStringList files{SettingsFile()};
    for (const QString& dir : {DbDir(), LogDir(), BackupDir()})
        for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files))
            files << f.absoluteFilePath();
    ASSERT_TRUE(files.contains(UserDb() + QStringLiteral("-wal")));
    ASSERT_TRUE(files.contains(UserDb() + QStringLiteral("-shm")));
    // The data folder, the settings folder and at least three subfolders must be present, or the
    // check would cover too little.
    ASSERT_GE(folders.size(), 5);
    for (const QString& d : folders)
        ASSERT_EQ(::chmod(QFile::encodeName(d).constData(), 0755), 0);
    for (const QString& f : files)
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0644), 0);

    auto second = Start();
    ASSERT_TRUE(WaitForLog(*second, "TIOSSplashForm.FormCreate finish", 2)) << second->readAllStandardError().constData();
    // A path that lstat cannot read yields 0777, so a missing folder fails the 0700 check instead
    // of passing unseen.
    auto mode = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0777u;
    };
    for (const QString& d : folders)
        EXPECT_EQ(mode(d), 0700u) << d.toStdString();
    for (const QString& f : files) {
        // Files such as the -wal and -shm may be gone after the second start, so only those still
        // present are checked.
        if (QFileInfo::exists(f)) {
            EXPECT_EQ(mode(f), 0600u) << f.toStdString();
        }
    }
    // The program must also say in its log that it tightened the modes again.
    EXPECT_GE(LogEntries("files and folders made private again"), 1);
    Stop(*second);
}
