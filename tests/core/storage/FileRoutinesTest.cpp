/*
 * Checks the file routines against a temporary home: making the default data tree, making and
 * deleting folders and files, copying, moving, and the system-folder queries. The fixture pins the
 * log clock to one moment, so any failure sentence lands in that one day's log file, which Log()
 * reads back. A success is expected to write nothing there. P builds paths below the home's "f"
 * folder, and Make writes a file there after making the folders above it.
 */
#include "StorageTestUtil.h"
#include "TempHome.h"
#include "core/AppPaths.h"
#include "core/files/DataFolders.h"
#include "core/files/FileRoutines.h"
#include "core/files/SystemFolders.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

using namespace qm;
using namespace qm::test;

namespace {

// Every entry logged during these tests carries this moment, so Log() only ever needs to read the
// one file of that date.
const QDateTime kRoutinesNow(QDate(2020, 6, 1), QTime(9, 0));

class FileRoutinesTest : public TTempHomeTest {
protected:
    // For example, P("a/b") gives Home.Root() + "/f/a/b".
    QString P(const QString& rel) const { return Home.Root() + QStringLiteral("/f/") + rel; }
    // ReadAll returns an empty array when the file cannot be opened, so a day with nothing logged
    // reads as an empty string.
    QString Log() const { return QString::fromUtf8(ReadAll(LogFilePath(kRoutinesNow.date()))); }
    void Make(const QString& rel, const QByteArray& data) const
    {
        // WriteFile only opens the file and writes nothing if the open fails, so the parent
        // folders must exist first.
        QDir().mkpath(QFileInfo(P(rel)).absolutePath());
        WriteFile(P(rel), data);
    }
    // Set as the fixture is built and reset to an empty clock when the fixture is destroyed.
    TFixedLogClock Clock{kRoutinesNow};
};

TEST_F(FileRoutinesTest, CreateDefaultDirsMakesTheDataTreeInOrderAndPrivate)
{
    ASSERT_TRUE(CreateDefaultDirs());
    // The data folder's subfolders, in the order DefaultFolders lists them after its first entry.
    const QStringList expected = {QStringLiteral("QMSync"),  QStringLiteral("QMSyncPartsImport"),
                                  QStringLiteral("QMSplash"), QStringLiteral("QMText"),
                                  QStringLiteral("QMPics"),  QStringLiteral("QMPath"),
                                  QStringLiteral("QMKey"),   QStringLiteral("QMSystem"),
                                  QStringLiteral("QMLogs"),  QStringLiteral("QMBackups")};
    QStringList folders = DataFolders::DefaultFolders();
    // The first entry is the data folder itself; the loop then compares the rest index by index
    // with expected.
    ASSERT_EQ(folders.takeFirst(), AppPaths::DataFolder());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(folders.at(i), AppPaths::DocumentsDir() + QStringLiteral("/Quillmere/") + expected.at(i));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folders.at(i)).constData(), &st), 0) << expected.at(i).toStdString();
        // Masking with 0777 keeps only the permission bits, and 0700 leaves group and others with
        // no rights.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << expected.at(i).toStdString();
    }
    // QMSyncParts is not part of the default tree, so it must not be made.
    EXPECT_FALSE(QFileInfo::exists(AppPaths::DataSubFolder(QStringLiteral("QMSyncParts"))));
    EXPECT_EQ(QMDir(), Home.Documents());
    EXPECT_TRUE(CreateDefaultDirs()); // a second run finds everything in place
}

TEST_F(FileRoutinesTest, CreateDirAndDeleteDirAndDeleteFile)
{
    EXPECT_TRUE(CreateDir(P("a/b/c")));
    EXPECT_TRUE(QFileInfo(P("a/b/c")).isDir());
    Make("a/b/c/keep.txt", "k");
    EXPECT_TRUE(CreateDir(P("a/b/c"))); // exists: untouched
    EXPECT_TRUE(QFileInfo::exists(P("a/b/c/keep.txt")));

    // Deleting a file or folder that is not there counts as success.
    EXPECT_TRUE(DeleteFile(P("missing.txt")));
    EXPECT_TRUE(DeleteDir(P("missing-dir")));
    EXPECT_TRUE(DeleteFile(P("a/b/c/keep.txt")));
    EXPECT_FALSE(QFileInfo::exists(P("a/b/c/keep.txt")));
    Make("a/b/x.txt", "x");
    // DeleteDir removes the whole tree, both the file in a/b and the now empty c folder.
    EXPECT_TRUE(DeleteDir(P("a")));
    EXPECT_FALSE(QFileInfo::exists(P("a")));
    EXPECT_EQ(Log(), QString()); // success logs nothing
}

TEST_F(FileRoutinesTest, FailuresLogTheirSentenceAndGiveFalse)
{
    Make("plain.txt", "p");
    Make("ro/file.txt", "f");
    ::chmod(QFile::encodeName(P("ro")).constData(), 0500);
    const bool root = ::geteuid() == 0; // root ignores folder permissions

    // A folder cannot be made below a plain file, so the call fails and logs its sentence with the
    // full path.
    EXPECT_FALSE(CreateDir(P("plain.txt/sub")));
    EXPECT_TRUE(Log().contains(QStringLiteral("Cannot create dir ") + P("plain.txt/sub")));
    EXPECT_FALSE(DeleteFile(P("ro"))); // a folder is no file
    EXPECT_TRUE(Log().contains(QStringLiteral("Cannot delete source file ") + P("ro")));
    EXPECT_FALSE(CopyFile(P("plain.txt"), P("plain.txt/dest")));
    EXPECT_TRUE(Log().contains(QStringLiteral("Cannot copy file ") + P("plain.txt") + QStringLiteral(" to ")
                               + P("plain.txt/dest")));
    // A 0500 folder does not stop root from deleting, so this check only runs for other accounts.
    if (!root) {
        // The folder has no write permission, so the file inside cannot be removed and neither can
        // the folder.
        EXPECT_FALSE(DeleteDir(P("ro")));
        EXPECT_TRUE(Log().contains(QStringLiteral("Cannot delete dir ") + P("ro")));
    }
    ::chmod(QFile::encodeName(P("ro")).constData(), 0700);
}

TEST_F(FileRoutinesTest, CopyFileCases)
{
    struct TCase {
        const char* Name;
        QString Source;
        QString Dest;
        bool Expect;
        QByteArray DestAfter;
    };
    Make("src.txt", "source");
    Make("old/dest.txt", "old");
    ::chmod(QFile::encodeName(P("src.txt")).constData(), 0600);
    // The cases run in order and share files. The first leaves dest.txt as "old", and the second
    // then replaces it. The third makes new/deep on the way, and the fourth names src.txt through
    // "./", which is the same file.
    const std::vector<TCase> cases = {
        {"missing source leaves destination", P("none.txt"), P("old/dest.txt"), false, "old"},
        {"replaces an existing destination", P("src.txt"), P("old/dest.txt"), true, "source"},
        {"creates the destination folder", P("src.txt"), P("new/deep/dest.txt"), true, "source"},
        {"onto itself changes nothing", P("src.txt"), P("./src.txt"), true, "source"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CopyFile(c.Source, c.Dest), c.Expect);
        EXPECT_EQ(ReadAll(c.Dest), c.DestAfter);
    }
    // The copy made into a new folder gives group and others no read right.
    EXPECT_EQ(QFileInfo(P("new/deep/dest.txt")).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // No stray temporary files beside the copies.
    EXPECT_EQ(QDir(P("old")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("dest.txt")});
}

TEST_F(FileRoutinesTest, MoveFileKeepsOneWholeCopy)
{
    Make("m/a.txt", "A");
    Make("m/b.txt", "B");
    EXPECT_TRUE(MoveFile(P("m/a.txt"), P("m/b.txt")));
    EXPECT_FALSE(QFileInfo::exists(P("m/a.txt")));
    EXPECT_EQ(ReadAll(P("m/b.txt")), QByteArray("A"));

    // "m/../m/b.txt" is the same file, so the move keeps it rather than deleting it.
    EXPECT_TRUE(MoveFile(P("m/b.txt"), P("m/../m/b.txt"))); // onto itself: kept
    EXPECT_EQ(ReadAll(P("m/b.txt")), QByteArray("A"));

    EXPECT_FALSE(MoveFile(P("m/none.txt"), P("m/c.txt")));
    EXPECT_FALSE(QFileInfo::exists(P("m/c.txt")));

    // A move that cannot land keeps the source.
    Make("m/file", "F");
    // The destination lies below a plain file, so no folder can be made for it; the source must
    // survive the failure.
    EXPECT_FALSE(MoveFile(P("m/b.txt"), P("m/file/sub/b.txt")));
    EXPECT_EQ(ReadAll(P("m/b.txt")), QByteArray("A"));

    // A move into folders that do not exist yet makes them first.
    EXPECT_TRUE(MoveFile(P("m/b.txt"), P("other/dir/b.txt")));
    EXPECT_EQ(ReadAll(P("other/dir/b.txt")), QByteArray("A"));
}

TEST_F(FileRoutinesTest, SystemFolderRoutines)
{
    // On Linux the only drive is "/", an empty path is never ready, and there is no SD card path.
    EXPECT_TRUE(GetDriveList().contains(QStringLiteral("/")));
    EXPECT_TRUE(DriveReady(QStringLiteral("/")));
    EXPECT_FALSE(DriveReady(QString()));
    EXPECT_EQ(getSDCardPath(), QString());
    EXPECT_FALSE(GetSpecialFolderPath(QStandardPaths::HomeLocation, false).isEmpty());
}

} // namespace
