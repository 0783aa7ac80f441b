// The folders the program's runs leave in the temporary folder, swept once
// the run that made them has ended.
#include "TempHome.h"
#include "core/files/TempFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
