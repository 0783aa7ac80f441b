/*
 * Tests the manual backup. ManualBackupPath and ManualBackupQuestion turn one moment into a file
 * path and the question shown for it. MakeManualBackup writes a password-protected archive that
 * the stock zipinfo and unzip tools read; it holds rows that are still only in the write-ahead
 * log, and it refuses to replace a file that is already there. The BackupDB command asks, writes,
 * hands the file to the transfer service and leaves a hint on the calling form. TVaultTest
 * supplies the open data module and the day's base backup, so a new archive is found by comparing
 * the backup folder before and after.
 */
#include "BackupRestoreFixture.h"
#include "Screenshot.h"
#include "core/services/FileTransferService.h"
#include "core/ui/BaseForm.h"
#include "core/ui/DialogForm.h"
#include "core/ui/HintBubble.h"
#include "core/ui/ModalResults.h"
#include "exchange/backup/ManualBackup.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

// Stands in for the transfer service. It records each attachment it is asked to send and runs the
// optional callback right then, so a test can look at the windows while sending is under way.
// Receiving returns an empty result.
class TRecordingTransfer final : public IFileTransferService {
public:
    explicit TRecordingTransfer(QStringList& sent, std::function<void()> during = {})
        : FSent(sent), FDuring(std::move(during))
    {
    }
    void SendFile(QWidget*, const QString& attachment) override
    {
        FSent << attachment;
        if (FDuring)
            FDuring();
    }
    TReceivedFile ReceiveFile(const QString&, const QString&) override { return {}; }

private:
    // A reference to the test's list, which must outlive this object; the test resets the service
    // before the list goes away.
    QStringList& FSent;
    std::function<void()> FDuring;
};

// A bare form registered as "ImpExpForm" for BackupDB to be called from. The two constructor calls
// make it a complete form that can be shown and can carry the hint bubble the command leaves.
class TCallingForm : public TBaseForm {
public:
    TCallingForm() : TBaseForm(nullptr, QStringLiteral("ImpExpForm"))
    {
        BuildDesign(true);
        FinishCreate();
    }
};

// ExitCode stays -1 unless unzip ended normally. Entries are the names zipinfo lists, and Folder
// is where the archive was unpacked.
struct TUnzipped {
    int ExitCode = -1;
    QStringList Entries;
    QString Folder;
};

class BackupTest : public TVaultTest {
protected:
    // Lists the entries with zipinfo -1, which prints one name per line. Then it unpacks with
    // unzip under the given password, -o replacing files without asking, into a fresh numbered
    // folder, so two calls never share a folder. Each tool gets up to 60 seconds. A wrong password
    // gives a nonzero exit code.
    TUnzipped Unzip(const QString& archive, const QString& password)
    {
        TUnzipped u;
        u.Folder = Home.Root() + QStringLiteral("/unzipped-") + QString::number(++FUnzips);
        QDir().mkpath(u.Folder);
        QProcess list;
        list.start(QStringLiteral("zipinfo"), {QStringLiteral("-1"), archive});
        list.waitForFinished(60000);
        // SkipEmptyParts drops the empty piece that the trailing newline would leave.
        u.Entries = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-P"), password, QStringLiteral("-o"), archive,
                                              QStringLiteral("-d"), u.Folder});
        unzip.waitForFinished(60000);
        // After a crash the exit code means nothing, so it becomes -1, which no expectation
        // accepts as success.
        u.ExitCode = unzip.exitStatus() == QProcess::NormalExit ? unzip.exitCode() : -1;
        return u;
    }
    // The file names are sorted by name and include hidden files, so two listings are equal only
    // if nothing was added or removed.
    QStringList BackupFolderFiles() const
    {
        return QDir(AppPaths::DataSubFolder(QStringLiteral("QMBackups")))
            .entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    int FUnzips = 0;
};

} // namespace

TEST_F(BackupTest, ABackupIsAProtectedZipOfTheOpenVaultThatStockToolsRead)
{
    const QDateTime at(QDate(2024, 5, 6), QTime(7, 8, 9));
    // The name is the moment as yyMMddhhmmss: 2024-05-06 07:08:09 gives 240506070809.s3db in the
    // QMBackups subfolder.
    const QString target = ManualBackupPath(at);
    EXPECT_EQ(target, AppPaths::DataSubFolder(QStringLiteral("QMBackups")) + QStringLiteral("/240506070809.s3db"));
    // The question breaks the line after the Documents folder and then gives the rest of the path.
    EXPECT_EQ(ManualBackupQuestion(target),
              Home.Documents() + QStringLiteral("\r\n/Quillmere/QMBackups/240506070809.s3db"));

    // Rows that only the WAL holds so far are in the backup too.
    Dm->UserDB().Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ('in the journal')"));
    QStringList stages;
    QString error;
    ASSERT_TRUE(MakeManualBackup(target, [&](const QString& s, int) {
        // The callback may come many times during one stage; only a change of stage is kept, so
        // the list holds each stage once, in order.
        if (stages.isEmpty() || stages.back() != s)
            stages << s;
    }, &error)) << error.toStdString();
    EXPECT_EQ(stages, (QStringList{QStringLiteral("Packing..."), QStringLiteral("Saving...")}));
    // The backup leaves the vault open and writable, as the insert after it shows.
    EXPECT_TRUE(Dm->UserDB().IsOpen());
    Dm->UserDB().Exec(QStringLiteral("INSERT INTO RECORDS (NAME) VALUES ('after the backup')"));

    // Neither group nor others may read the archive, and the group may not write it.
    EXPECT_EQ(QFileInfo(target).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup),
              QFile::Permissions());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
    const TUnzipped u = Unzip(target, AppSettings::DatabaseBackupPassword());
    EXPECT_EQ(u.ExitCode, 0);
    EXPECT_EQ(u.Entries, QStringList{QStringLiteral("240506070809.s3db")});
    const QStringList names = Names(u.Folder + QStringLiteral("/240506070809.s3db"));
    // Only the last two rows are compared, because the vault may hold other rows before 'old
    // vault'.
    EXPECT_EQ(names.mid(names.size() - 2), (QStringList{QStringLiteral("old vault"), QStringLiteral("in the journal")}));
    // The archive does not open with another password.
    EXPECT_NE(Unzip(target, QStringLiteral("guess")).ExitCode, 0);

    // The same moment again: the file there is kept and nothing else appears.
    const QByteArray before = [&] {
        QFile f(target);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QStringList files = BackupFolderFiles();
    // The target already exists, so the backup fails with an error that mentions it; the bytes and
    // the folder listing below show that nothing was touched.
    EXPECT_FALSE(MakeManualBackup(target, {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("exists")));
    QFile again(target);
    again.open(QIODevice::ReadOnly);
    EXPECT_EQ(again.readAll(), before);
    EXPECT_EQ(BackupFolderFiles(), files);
}

TEST_F(BackupTest, TheCommandAsksWithThePathOfTheFileItMakesThenOffersItForSending)
{
    QStringList sent;
    TCallingForm caller;
    caller.show();
    bool hiddenWhileSending = false;
    // The callback records whether the calling form was hidden at the moment of sending.
    SetFileTransferService(
        std::make_unique<TRecordingTransfer>(sent, [&] { hiddenWhileSending = !caller.isVisible(); }));
    QString question;
    // This runs once the question's modal loop is under way: it reads the question text and
    // presses the Save button, the Yes answer.
    QTimer::singleShot(0, [&question] {
        auto* dialog = qobject_cast<TDialogForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        question = dialog->TextLabel()->text();
        dialog->SaveBtnClick(); // Yes
    });
    // The base backup from setup lies in the same folder, so the new archive is found as the
    // difference from this listing.
    const QStringList daily = BackupFolderFiles();
    BackupDB(nullptr, &caller);

    const QStringList made = [&] {
        QStringList now = BackupFolderFiles();
        for (const QString& d : daily)
            now.removeAll(d);
        return now;
    }();
    ASSERT_EQ(made.size(), 1);
    const QString target = AppPaths::DataSubFolder(QStringLiteral("QMBackups")) + QLatin1Char('/') + made.first();
    // The question and the file come from one moment, so the question names exactly the file that
    // was made.
    EXPECT_EQ(question, ManualBackupQuestion(target)); // one moment for both
    EXPECT_EQ(sent, QStringList{target});
    // The form was hidden while the file was sent and then shown again with the success hint.
    EXPECT_TRUE(hiddenWhileSending);
    EXPECT_TRUE(caller.isVisible());
    EXPECT_TRUE(caller.IsBaseHintVisible());
    EXPECT_EQ(caller.findChild<THintBubble*>()->Text(), QStringLiteral("Successfully exported to \r\n") + target);
    SaveScreenshot(&caller, QStringLiteral("backup_done_hint"));
    EXPECT_TRUE(Dm->UserDB().IsOpen());
    EXPECT_EQ(Unzip(target, AppSettings::DatabaseBackupPassword()).ExitCode, 0);

    // No: nothing is made, nothing is sent.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TDialogForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->UndoBtnClick();
    });
    const QStringList before = BackupFolderFiles();
    BackupDB(nullptr, &caller);
    EXPECT_EQ(BackupFolderFiles(), before);
    EXPECT_EQ(sent.size(), 1);
    // The service is reset because the recording object refers to sent and caller, which end with
    // the test.
    SetFileTransferService({});
}
