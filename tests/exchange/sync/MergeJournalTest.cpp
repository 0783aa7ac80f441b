#include "SyncFixture.h"
#include "core/sync/ChangeStamp.h"
#include "core/sync/SyncMergeJournal.h"
#include "core/text/ImportList.h"
#include "exchange/sync/SyncImport.h"
#include "exchange/sync/SyncPartMerge.h"

#include <QDir>
#include <QFile>

using namespace qm;
using namespace qm::test;

namespace {

class MergeJournalTest : public SyncFixture {
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        // A local change not yet exported: a merge writes an outgoing part.
        PutDestination(User(), QStringLiteral("LOCAL"), QStringLiteral("Mine"), 45000.8);
    }
    QStringList Outgoing() const { return QDir(OutgoingFolder()).entryList(QDir::Files); }
    QStringList ImportFiles() const { return QDir(ImportFolder()).entryList(QDir::Files | QDir::Hidden); }
    static void Touch(const QString& path, const QByteArray& bytes = "x")
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
};

} // namespace

TEST_F(MergeJournalTest, APartWhoseMergeCommittedBeforeAKillIsDeletedNotMergedAgain)
{
    const QString part = NewPart();
    PutDestinationIn(part, QStringLiteral("GOOD"), QStringLiteral("Good"), 45000.75);
    {
        // The merge commits; the program dies before the part is deleted.
        TSqliteConnection other;
        other.Open(part, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        TSyncPartMerge merge(User(), other, OutgoingFolder(), [] { return kNoon; });
        merge.SetPartFile(part);
        const TSyncPartResult result = merge.Run();
        EXPECT_EQ(result.Stats.records_adden, 1);
    }
    ASSERT_TRUE(QFile::exists(SyncMergeJournal::PathFor(part)));
    const QStringList outgoing = Outgoing();
    ASSERT_EQ(outgoing.size(), 1);
    // Somebody changes the destination it brought before the next run.
    User().Exec(QStringLiteral("UPDATE RECORDS SET NAME = 'Good, renamed here' WHERE UNICKID = 'GOOD'"));

    bool asked = false;
    ImportSyncFiles([&asked](const QString&) { return asked = true; });
    EXPECT_FALSE(asked); // nothing left to merge
    EXPECT_EQ(ImportFiles(), QStringList());
    EXPECT_EQ(Outgoing(), outgoing); // what left with the merge stays
    EXPECT_EQ(Rows(QStringLiteral("SELECT NAME FROM RECORDS WHERE UNICKID = 'GOOD'")),
              QStringList{QStringLiteral("Good, renamed here")});
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt(), 2);
}

TEST_F(MergeJournalTest, AnOutgoingPartOfAMergeThatNeverCommittedGoesAndThePartIsMergedOnce)
{
    const QString part = NewPart();
    PutDestinationIn(part, QStringLiteral("GOOD"), QStringLiteral("Good"), 45000.75);
    // The program died inside the merge: its note and the outgoing part it
    // had begun are there, the export point did not move.
    const QString orphan = OutgoingFolder() + QStringLiteral("/230316120000.s3db");
    QDir().mkpath(OutgoingFolder());
    Touch(orphan);
    ASSERT_TRUE(SyncMergeJournal::Write(part, {kNoon, orphan, true}));
    // A note from outside that names other files is no licence to delete them.
    const QString hostile = NewPart(QStringLiteral("hostile.s3db"));
    {
        QFile note(SyncMergeJournal::PathFor(hostile));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(QStringLiteral("1\n%1\n1\n").arg(AppPaths::UserDatabasePath()).toUtf8());
    }
    const QString unrelated = OutgoingFolder() + QStringLiteral("/230101000000.s3db");
    Touch(unrelated);

    const SyncMergeJournal::TSettled settled =
        SyncMergeJournal::Recover(User(), ImportFolder(), OutgoingFolder());
    EXPECT_EQ(settled.Undone.size(), 2);
    EXPECT_TRUE(settled.Deleted.isEmpty());
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_TRUE(QFile::exists(unrelated));
    EXPECT_TRUE(QFile::exists(AppPaths::UserDatabasePath()));
    EXPECT_TRUE(QFile::exists(part));
    EXPECT_FALSE(QFile::exists(SyncMergeJournal::PathFor(part)));
    QFile::remove(hostile);

    ImportSyncFiles([](const QString&) { return true; });
    EXPECT_EQ(ImportList(), QStringList{QDir(ImportFolder()).absoluteFilePath(QStringLiteral("230316120000.s3db"))});
    EXPECT_EQ(ImportFiles(), QStringList());
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNICKID FROM RECORDS ORDER BY UNICKID")),
              (QStringList{QStringLiteral("GOOD"), QStringLiteral("LOCAL")}));
    EXPECT_EQ(Outgoing().size(), 2); // the unrelated one and the real outgoing part
}

// A merge while the local time stands before the export point (the clock
// was put back): the export point still moves on, past the stamp of the
// local change the merge sends first, and the note matches it, so that a
// stop after the commit is settled as a merge that committed.
TEST_F(MergeJournalTest, AMergeWithTheClockBehindTheExportPointMovesItOnAndIsSettledAsCommitted)
{
    User().Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = 45000.7"));
    const double before = Value(QStringLiteral("SELECT LASTEXPORT FROM OPTIONS")).toDouble();
    const QString part = NewPart();
    PutDestinationIn(part, QStringLiteral("GOOD"), QStringLiteral("Good"), 45000.75);
    {
        TSqliteConnection other;
        other.Open(part, TSqliteConnection::TOpenMode::ReadOnlyForeign);
        // an hour before the export point
        TSyncPartMerge merge(User(), other, OutgoingFolder(), [] { return 45000.7 - 1.0 / 24; });
        merge.SetPartFile(part);
        const TSyncPartResult result = merge.Run();
        EXPECT_EQ(result.Stats.records_adden, 1);
        EXPECT_FALSE(result.OutgoingPart.isEmpty()); // the local change at 45000.8 left first
    }
    const double after = Value(QStringLiteral("SELECT LASTEXPORT FROM OPTIONS")).toDouble();
    EXPECT_GT(after, before);
    EXPECT_DOUBLE_EQ(after, ChangeStamp::Past(45000.8)); // just past the stamp of the change sent
    const SyncMergeJournal::TSettled settled = SyncMergeJournal::Recover(User(), ImportFolder(), OutgoingFolder());
    EXPECT_EQ(settled.Deleted.size(), 1);
    EXPECT_TRUE(settled.Undone.isEmpty());
    EXPECT_FALSE(QFile::exists(part));
}
