// `cmake --install` into a fresh prefix: the program, its modules and every
// data file land in one folder, where the program looks for them (beside
// its executable), and the script in bin/ starts it from there.
#include "ProgramRunFixture.h"
#include "TempHome.h"
#include "core/db/SqliteConnection.h"

#include <QDirIterator>

using namespace qm;
using namespace qm::test;

namespace {

class InstallTest : public ProgramRunFixture {};

// The files of a folder tree, relative to it.
QStringList FilesUnder(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

TEST_F(InstallTest, TheInstalledProgramFindsItsFilesBesideItselfAndStarts)
{
    const QString prefix = Root + QStringLiteral("/prefix");
    QProcess install;
    install.start(QStringLiteral(QM_CMAKE_COMMAND),
                  {QStringLiteral("--install"), BinaryDir(), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().constData();

    const QString program = prefix + QLatin1Char('/') + QStringLiteral(QM_INSTALL_PROGRAM_DIR);
    for (const char* name : {"quillmere", "qm-make-library", "qm-transfer-relay"})
        EXPECT_TRUE(QFileInfo(program + QLatin1Char('/') + QLatin1String(name)).isExecutable()) << name;
    for (const char* name : {"quillmere-web.so", "quillmere-vision.so", "quillmere-http.so"})
        EXPECT_TRUE(QFileInfo::exists(program + QLatin1Char('/') + QLatin1String(name))) << name;
    // every data file of the source tree, and Debian's jQuery beside the page scripts
    const QString data = SourceDir() + QStringLiteral("/data");
    for (const QString& file : FilesUnder(data))
        EXPECT_EQ(QFileInfo(program + QLatin1Char('/') + file).size(), QFileInfo(data + QLatin1Char('/') + file).size())
            << file.toStdString();
    EXPECT_GT(QFileInfo(program + QStringLiteral("/js/jquery.min.js")).size(), 0);
    const QString start = prefix + QStringLiteral("/bin/quillmere");
    ASSERT_TRUE(QFileInfo(start).isExecutable());

    // the script starts the installed program (the library written beforehand,
    // small, so the script's --if-missing leaves it)
    ASSERT_EQ(RunLibraryTool({QStringLiteral("--count"), QStringLiteral("8")}), 0);
    QProcess run;
    run.setProcessEnvironment(Environment());
    run.start(start, {});
    ASSERT_TRUE(run.waitForStarted(10000));
    ASSERT_TRUE(WaitForVault(run)) << run.readAllStandardError().constData();
    // the new vault holds the default lock-screen picture, read beside the installed program
    QFile picture(program + QStringLiteral("/images/defsplash/def1.png"));
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    TSqliteConnection db;
    db.Open(UserDb(), TSqliteConnection::TOpenMode::ReadWrite);
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT IMG FROM SPLASHIMAGES WHERE CODE = 'def'")).toByteArray(),
              picture.readAll());
    Stop(run);
}
