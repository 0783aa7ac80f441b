#include "TempHome.h"
#include "platform/InstanceGuard.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;

TEST(InstanceGuardTest, OneOwnerAtATimeAndFreedWithTheOwner)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    {
        TInstanceGuard first(QStringLiteral("QuillmereNew"));
        ASSERT_TRUE(first.Acquire());
        EXPECT_EQ(QFileInfo(first.LockFilePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions());
        TInstanceGuard second(QStringLiteral("QuillmereNew"));
        EXPECT_FALSE(second.Acquire());
        TInstanceGuard other(QStringLiteral("SomethingElse"));
        EXPECT_TRUE(other.Acquire());
    }
    TInstanceGuard again(QStringLiteral("QuillmereNew"));
    EXPECT_TRUE(again.Acquire());
}

namespace {
// The environment of a start without a session runtime folder: the
// fallback lives in the temporary folder given.
class FallbackFolder {
public:
    explicit FallbackFolder(const QString& tmp)
        : FRuntime(qgetenv("XDG_RUNTIME_DIR")), FTmp(qgetenv("TMPDIR"))
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", tmp.toUtf8());
    }
    ~FallbackFolder()
    {
        qputenv("XDG_RUNTIME_DIR", FRuntime);
        if (FTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FTmp);
    }

private:
    QByteArray FRuntime;
    QByteArray FTmp;
};

QString Expected(const QString& tmp) { return tmp + QStringLiteral("/quillmere-%1").arg(::geteuid()); }
} // namespace

TEST(InstanceGuardTest, WithoutARuntimeFolderOurOwnPrivateFolderIsMadeAndUsed)
{
    QTemporaryDir tmp;
    FallbackFolder env(tmp.path());
    const mode_t old = ::umask(0);
    TInstanceGuard guard(QStringLiteral("QuillmereNew"));
    const bool owned = guard.Acquire();
    ::umask(old);
    ASSERT_TRUE(owned);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(Expected(tmp.path())).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(guard.LockFilePath(), Expected(tmp.path()) + QStringLiteral("/QuillmereNew"));
    TInstanceGuard second(QStringLiteral("QuillmereNew"));
    EXPECT_FALSE(second.Acquire()) << "a second start sees the first";
}

// A fallback folder that someone else could have laid out or can reach is
// never taken for ours: the guard refuses with the reason, and a second
// start is never made to believe another instance runs.
TEST(InstanceGuardTest, AnUntrustedFallbackFolderIsRefusedWithTheReason)
{
    const bool root = ::geteuid() == 0;
    struct TCase {
        const char* Name;
        std::function<bool(const QString& dir, const QString& tmp)> Plant;
        const char* Reason;
    } cases[] = {
        {"link to a folder",
         [](const QString& dir, const QString& tmp) {
             return QDir().mkpath(tmp + QStringLiteral("/real")) && QFile::link(tmp + QStringLiteral("/real"), dir);
         },
         "symbolic link"},
        {"dangling link",
         [](const QString& dir, const QString& tmp) { return QFile::link(tmp + QStringLiteral("/nowhere"), dir); },
         "symbolic link"},
        {"another account's folder",
         [root](const QString& dir, const QString&) {
             return root && QDir().mkpath(dir) && ::chmod(QFile::encodeName(dir).constData(), 0700) == 0
                 && ::chown(QFile::encodeName(dir).constData(), 65534, 65534) == 0;
         },
         "another account"},
        {"mode 0777", [](const QString& dir, const QString&) { return QDir().mkpath(dir) && ::chmod(QFile::encodeName(dir).constData(), 0777) == 0; },
         "(mode 0777)"},
        {"mode 0750", [](const QString& dir, const QString&) { return QDir().mkpath(dir) && ::chmod(QFile::encodeName(dir).constData(), 0750) == 0; },
         "(mode 0750)"},
        {"a file",
         [](const QString& dir, const QString&) {
             QFile f(dir);
             return f.open(QIODevice::WriteOnly);
         },
         "not a folder"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir tmp;
        FallbackFolder env(tmp.path());
        const QString dir = Expected(tmp.path());
        if (!c.Plant(dir, tmp.path())) {
            std::cout << "[ SKIPPED  ] " << c.Name << ": cannot be laid out by this account\n";
            continue;
        }
        TInstanceGuard guard(QStringLiteral("QuillmereNew"));
        try {
            guard.Acquire();
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            const QString text = QString::fromLocal8Bit(e.what());
            EXPECT_TRUE(text.contains(dir)) << e.what();
            EXPECT_TRUE(text.contains(QLatin1String(c.Reason))) << e.what();
        }
        EXPECT_FALSE(guard.IsOwned());
        EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/real/QuillmereNew"))) << "nothing made through a link";
    }
}

TEST(InstanceGuardTest, ALockFileThatIsALinkIsRefused)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    ASSERT_TRUE(QFile::link(runtime.path() + QStringLiteral("/target"), runtime.path() + QStringLiteral("/QuillmereNew")));
    TInstanceGuard guard(QStringLiteral("QuillmereNew"));
    EXPECT_THROW(guard.Acquire(), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(runtime.path() + QStringLiteral("/target")));
}
