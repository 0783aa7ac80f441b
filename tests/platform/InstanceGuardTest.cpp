#include "TempHome.h"
#include "platform/InstanceGuard.h"

#include <QFileInfo>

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
