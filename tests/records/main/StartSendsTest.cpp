// The main window's start sends what was stored but never sent: a save
// killed after the vault's commit and before its sync part carried its
// name leaves with the next start.
#include "RecordsFixture.h"
#include "SqlRows.h"
#include "core/AppPaths.h"
#include "core/DayNumber.h"
#include "core/VaultCheck.h"
#include "core/files/DataFolders.h"
#include "core/sync/ChangeStamp.h"
#include "core/sync/SyncPartWriter.h"
#include "records/editor/DestinationStore.h"
#include "records/main/RecordsForm.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;

namespace {

class StartSendsTest : public test::TRecordsTest {
protected:
    QString Folder() const { return AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncParts)); }
    QStringList Parts() const { return QDir(Folder()).entryList({QStringLiteral("*.s3db")}, QDir::Files); }
    QStringList PartNames(const QString& file) const
    {
        TSqliteConnection part;
        part.Open(Folder() + QLatin1Char('/') + file, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        return test::Rows(part, QStringLiteral("SELECT NAME FROM RECORDS"));
    }
};

} // namespace

TEST_F(StartSendsTest, ASaveKilledBeforeItsPartWasPlacedIsSentAtTheNextStart)
{
    // The kill comes after the vault's commit: while the part is built aside
    // ("built"), once it is on the disk ("synced"), before its rename.
    for (const char* point : {"built", "synced"}) {
        SCOPED_TRACE(point);
        QDir(Folder()).removeRecursively();
        Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
        const int id = Add(test::TDest(QStringLiteral("Bank"), 1, 1));
        // everything stored so far was sent
        Db().Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = :V"), {{QStringLiteral("V"), NowAsStamp()}});
        VaultCheck::Wait(); // no thread of this process holds the vault while it forks

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The program saving the destination as its editor does, killed
            // at the point: nothing of it runs on.
            const std::string at = point;
            TSyncPartWriter::SetPointHook([at](const char* reached) {
                if (at == reached)
                    ::raise(SIGKILL);
            });
            TSqliteConnection own;
            own.Open(AppPaths::UserDatabasePath(), TSqliteConnection::TOpenMode::ReadWrite);
            TDestinationRow row;
            row.Name = QStringLiteral("Bank, renamed");
            row.Script = test::ScriptOf(test::TDest(row.Name, 1, 1));
            row.UnickID = QStringLiteral("ID-Bank");
            row.GroupId = 1;
            row.Pos = 1;
            UpdateDestination(own, id, row, ChangeStamp::Now(own));
            TSyncPartWriter(own, Folder()).Write();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // stored, and no part carries it
        EXPECT_EQ(test::Rows(Db(), QStringLiteral("SELECT NAME FROM RECORDS")), QStringList{"Bank, renamed"});
        EXPECT_TRUE(Parts().isEmpty());
        EXPECT_TRUE(QFile::exists(TSyncPartWriter::UnfinishedPath(Folder())));

        // The next start: the part is there, and nothing is left aside.
        auto* form = OpenForm<TRecordsForm>();
        const QStringList parts = Parts();
        ASSERT_EQ(parts.size(), 1);
        EXPECT_EQ(PartNames(parts.first()), QStringList{"Bank, renamed"});
        EXPECT_FALSE(QFile::exists(TSyncPartWriter::UnfinishedPath(Folder())));
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
        delete form;
        Flush();

        // A start with nothing unsent writes nothing.
        form = OpenForm<TRecordsForm>();
        EXPECT_EQ(Parts(), parts);
        delete form;
        Flush();
    }
}
