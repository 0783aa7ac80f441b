#include "platform/RestartLauncher.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qm;

// The helper runs the program from its folder however the folder is named:
// folder and program reach the shell as arguments, never as script text.
TEST(RestartLauncherTest, StartsTheProgramFromItsFolderWithoutReadingTheNamesAsScript)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.path() + QStringLiteral("/it's \"odd\" $(touch pwned) ; `touch pwned2`");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/run me.sh");
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // written aside and renamed, so the watcher never sees a half-written file
        script.write("#!/bin/sh\npwd > started.tmp && mv started.tmp started.txt\n");
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QFileSystemWatcher watcher({folder});
    QEventLoop loop;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
        if (QFile::exists(folder + QStringLiteral("/started.txt")))
            loop.quit();
    });
    QTimer guard; // the helper waits three seconds first; this only ends a hang
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(60000);

    TShellRestartLauncher launcher;
    ASSERT_TRUE(launcher.LaunchAfterExit(folder, program));
    loop.exec();

    QFile started(folder + QStringLiteral("/started.txt"));
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()).trimmed(), folder);
    for (const QString& where : {root.path(), folder, QDir::currentPath()})
        for (const char* name : {"pwned", "pwned2"})
            EXPECT_FALSE(QFile::exists(where + QLatin1Char('/') + QLatin1String(name))) << where.toStdString();
    EXPECT_FALSE(TShellRestartLauncher::Script().contains(folder));
    EXPECT_FALSE(launcher.LaunchAfterExit(QString(), program));
}
