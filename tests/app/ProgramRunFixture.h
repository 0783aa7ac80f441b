#pragma once
#include "TempHome.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <gtest/gtest.h>
#include <memory>

namespace qm::test {

// Runs the real program under the offscreen platform with a home of its
// own: the test's temporary folder, or a sub-folder of it (SetRoot) when a
// table of cases needs a fresh home per case.
class ProgramRunFixture : public ::testing::Test {
protected:
    QTemporaryDir Home;
    QString Root = Home.path();

    void SetRoot(const QString& sub)
    {
        Root = Home.path() + QLatin1Char('/') + sub;
        QDir().mkpath(Root);
    }
    QString Docs() const { return Root + QStringLiteral("/Documents"); }
    QString DataFolder() const { return Docs() + QStringLiteral("/Quillmere"); }
    QString DbDir() const { return DataFolder() + QStringLiteral("/Data"); }
    QString UserDb() const { return DbDir() + QStringLiteral("/user.s3db"); }
    QString LibraryDb() const { return DbDir() + QStringLiteral("/default_lib.s3db"); }
    QString BackupDir() const { return DataFolder() + QStringLiteral("/QMBackups"); }
    QString LogDir() const { return DataFolder() + QStringLiteral("/QMLogs"); }
    QString SettingsFile() const { return Root + QStringLiteral("/.config/Quillmere/quillmere.conf"); }

    void WriteLibrary() const
    {
        QDir().mkpath(DbDir());
        TSqliteConnection lib;
        lib.Open(LibraryDb());
        LibrarySchema::CreateCurrent(lib);
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), Root);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Root + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Root);
        env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QM_NONINTERACTIVE"), QStringLiteral("1"));
        return env;
    }

    int RunLibraryTool(const QStringList& args) const
    {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start(BinaryDir() + QStringLiteral("/bin/qm-make-library"), args);
        EXPECT_TRUE(tool.waitForFinished(120000));
        return tool.exitCode();
    }

    // The program (with the arguments of its command line, if any).
    std::unique_ptr<QProcess> Start(const QProcessEnvironment& env, const QStringList& args = {}) const
    {
        // A started program never reaches out: without a connectivity host a
        // due partner-content refresh ends at once.
        const QString conf = env.value(QStringLiteral("XDG_CONFIG_HOME"), Root + QStringLiteral("/.config")) +
                             QStringLiteral("/Quillmere/quillmere.conf");
        QDir().mkpath(QFileInfo(conf).absolutePath());
        {
            QSettings settings(conf, QSettings::IniFormat);
            if (!settings.contains(QStringLiteral("Content/ConnectivityHost")))
                settings.setValue(QStringLiteral("Content/ConnectivityHost"), QString());
            settings.sync();
        }
        QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProgram(BinaryDir() + QStringLiteral("/bin/quillmere"));
        p->setArguments(args);
        p->start();
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    std::unique_ptr<QProcess> Start() const { return Start(Environment()); }

    // Runs the program until it ends by itself (bounded); gives its exit
    // code, or -1 when it had to be killed. Standard error goes to stdErr.
    int RunToEnd(const QProcessEnvironment& env, QByteArray* stdErr = nullptr) const
    {
        auto p = Start(env);
        const bool ended = p->waitForFinished(60000);
        if (!ended) {
            p->kill();
            p->waitForFinished(10000);
        }
        if (stdErr)
            *stdErr = p->readAllStandardError();
        return ended && p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    }

    // Waits (bounded) until the program has built its vault. It looks in
    // read-only: a connection that may write switches a new file into WAL
    // mode as the program does, and two such switches at once make one of
    // them fail at once as locked, which could be the program's start.
    bool WaitForVault(QProcess& p) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000 && p.state() == QProcess::Running) {
            if (QFile::exists(UserDb())) {
                try {
                    TSqliteConnection db;
                    db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadOnly);
                    if (db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM GROUPS")).toInt() == 10)
                        return true;
                } catch (const std::exception&) {
                }
            }
            p.waitForFinished(50);
        }
        return false;
    }

    // How often the daily logs hold the text.
    int LogEntries(const QByteArray& text = "TMainDM.DataModuleCreate") const
    {
        int n = 0;
        for (const QFileInfo& f : QDir(LogDir()).entryInfoList(QDir::Files)) {
            QFile file(f.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly))
                n += file.readAll().count(text);
        }
        return n;
    }

    // Waits (bounded) until the daily logs hold the text `count` times.
    bool WaitForLog(QProcess& p, const QByteArray& text, int count) const
    {
        QElapsedTimer t;
        t.start();
        while (LogEntries(text) < count && p.state() == QProcess::Running && t.elapsed() < 30000)
            p.waitForFinished(50);
        return LogEntries(text) >= count;
    }

    static void Stop(QProcess& p)
    {
        p.kill();
        p.waitForFinished(10000);
    }
};

} // namespace qm::test
