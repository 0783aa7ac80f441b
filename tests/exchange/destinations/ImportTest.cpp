/*
 * Drives the destination import end to end against a real database. Each case writes destination
 * files or encrypted archives to disk, runs TDestinationImport through a fake window object, then
 * checks the rows, their places, the stored scripts and what the windows were told. ImportTest
 * builds the import on the fixture's connection in SetUp. Its TearDown requires that no
 * transaction was open while a window callback ran, that none is left open, and that four
 * connection settings read before the case are back. Cases cover matching by identity then name,
 * merges, refusals for limits, bad places and damaged entries, and what reaches the next sync
 * part.
 */
#include "CraftedZip.h"
#include "DestinationsFixture.h"
#include "PictureBytes.h"
#include "core/LogFile.h"
#include "core/model/Model.h"
#include "core/sync/SyncPartWriter.h"
#include "exchange/destinations/DestinationImport.h"

#include <QDate>
#include <QDirIterator>
#include <QtEndian>
#include <algorithm>

using namespace qm;
using namespace qm::test;

namespace {

// The import's windows, answering as told and noting what they were asked.
class TFakeImportUi final : public IDestinationImportUi {
public:
    // Keeps a reference to the import's own connection, so ProcessEvents, ShowMessage and
    // ConfirmAddressChange can each check whether a transaction is open at the moment they run.
    explicit TFakeImportUi(TSqliteConnection& db) : FDb(db) {}
    void SetProgress(const QString& label, int percent) override
    {
        // A call with the same label as the last one adds nothing, so Labels lists each step once,
        // in order. A label seen earlier, but not just before, is added again.
        if (Labels.isEmpty() || Labels.last() != label)
            Labels << label;
        // Only the latest percentage is kept, so a case sees where progress ended rather than its
        // whole course.
        LastPercent = percent;
        Shown = true;
    }
    void CloseProgress() override
    {
        // Shown and Closed together tell whether a session left the window open and how many times
        // the window was closed over the case.
        Shown = false;
        ++Closed;
    }
    // Pumping events does nothing here but note whether a transaction was open at that moment.
    void ProcessEvents() override { Note(); }
    void ShowMessage(const QString& text) override
    {
        Note();
        Messages << text;
    }
    // Every question is recorded, in order, and answered with Answer.
    bool ConfirmAddressChange(const QString& question) override
    {
        Note();
        Questions << question;
        // Answer is true unless a case sets it, so address moves are accepted by default.
        return Answer;
    }

    QStringList Labels;
    int LastPercent = -1;
    bool Shown = false;
    int Closed = 0;
    QStringList Messages;
    QStringList Questions;
    bool Answer = true;
    // Set once any noting callback runs inside a transaction, and never cleared. TearDown fails
    // the case on it.
    bool TransactionOpenAtEvents = false;

private:
    // ORs in the current state, so a single callback under a transaction is enough to make the
    // flag stick for the rest of the case.
    void Note() { TransactionOpenAtEvents = TransactionOpenAtEvents || FDb.InTransaction(); }
    TSqliteConnection& FDb;
};

// Four little-endian bytes of v. This is the length prefix ANameEndsAtItsFirstNul puts before a
// destination's name and before its script when it builds an entry by hand.
QByteArray Le32(qint32 v)
{
    char b[4];
    qToLittleEndian<qint32>(v, b);
    return QByteArray(b, 4);
}

class ImportTest : public DestinationsFixture {
protected:
    void SetUp() override
    {
        DestinationsFixture::SetUp();
        // The fake windows get the same connection as the import, so they see exactly the
        // transactions the import opens.
        Ui = std::make_unique<TFakeImportUi>(Db());
        // The import keeps references to Ui and the connection, so both must outlive it.
        Import = std::make_unique<TDestinationImport>(*Ui, Db());
        // The snapshot is taken after the fixture is ready, so TearDown compares against the
        // connection as the import first found it.
        Settings = ConnectionSettings();
    }
    // What a session changes on the connection and sets back after it.
    QList<qint64> ConnectionSettings()
    {
        QList<qint64> values;
        // Read in a fixed order, so two snapshots compare element by element with QList equality.
        for (const char* pragma : {"cache_size", "mmap_size", "wal_autocheckpoint", "synchronous"})
            values << Db().QueryValue(QStringLiteral("PRAGMA %1").arg(QLatin1String(pragma))).toLongLong();
        return values;
    }
    void TearDown() override
    {
        // These checks run while the import object still exists. Each import call must therefore
        // have closed its transaction and restored the connection settings before it returned.
        EXPECT_FALSE(Ui->TransactionOpenAtEvents) << "a transaction was open while windows ran";
        EXPECT_FALSE(Db().InTransaction());
        // A session raises the connection's page cache, maps the file and
        // defers checkpoints only while it runs.
        EXPECT_EQ(ConnectionSettings(), Settings);
        // The import refers to Ui, so it is destroyed first, then the windows, then the fixture's
        // connection.
        Import.reset();
        Ui.reset();
        DestinationsFixture::TearDown();
    }
    // Counts all rows of RECORDS, whatever their columns hold.
    int Count() { return Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM RECORDS")).toInt(); }
    static void Make(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        // An ASSERT inside a helper returns only from the helper. The caller carries on, and a
        // later check fails instead.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The column name is pasted into the SQL, so callers pass only literal names. The id is bound
    // as a parameter.
    QString Column(int id, const char* column)
    {
        return Db()
            .QueryValue(QStringLiteral("SELECT %1 FROM RECORDS WHERE ID = :ID").arg(QLatin1String(column)),
                        {{QStringLiteral("ID"), id}})
            .toString();
    }
    // Reads the first name back through the script parser rather than from a column, so it sees
    // the script as the row stores it.
    QString FirstName(int id)
    {
        TScriptParser parser;
        parser.ParseOperationsText(ScriptOf(id));
        return parser.GetServiceInfo()->GetFirstName();
    }
    // Empty when today's log cannot be opened, so a contains() check on it simply fails.
    QString TodaysLog() const
    {
        QFile f(LogFilePath(QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The existing destination most cases merge into.
    int AddBank()
    {
        // Group 2, place 5, identity U-BANK, user alice, password secret and first name Old. Merge
        // cases compare against these values.
        return AddDestination(QStringLiteral("Bank"), 2, 5,
                              MakeScript({.UnickID = QStringLiteral("U-BANK"),
                                          .Url = QStringLiteral("https://bank.example/login"),
                                          .User = QStringLiteral("alice"),
                                          .Password = QStringLiteral("secret"),
                                          .FirstName = QStringLiteral("Old")}),
                              QStringLiteral("U-BANK"));
    }

    // Rebuilt in every SetUp, so no window state carries over between cases.
    std::unique_ptr<TFakeImportUi> Ui;
    std::unique_ptr<TDestinationImport> Import;
    // The four connection settings as SetUp read them, in the order ConnectionSettings reads them.
    QList<qint64> Settings;
};

// The four ways a destination reaches the import: a plain file, a file wrapped in a zip, and
// either of them as one entry of an archive.
enum TForm { fPlainFile, fWrappedFile, fPlainInArchive, fWrappedInArchive };

// One matching scenario: a label, the file's name and identity, then the expected row count and
// the identity the existing Bank row must end with.
struct TMatchCase {
    const char* what;
    const char* name;
    const char* unickID;
    // expected
    int rows;
    const char* bankUnickID;
};

// Three match cases in each of the four forms make twelve imports. A match by identity keeps the
// row's name. A match by name takes the file's identity. No match inserts a second row.
TEST_F(ImportTest, EveryFormMatchesByIdentityThenByNameOrInserts)
{
    const TMatchCase cases[] = {
        {"identity", "Bank renamed", "U-BANK", 1, "U-BANK"},
        {"name", "Bank", "U-OTHER", 1, "U-OTHER"},
        {"none", "Shop", "U-SHOP", 2, "U-BANK"},
    };
    for (const TForm form : {fPlainFile, fWrappedFile, fPlainInArchive, fWrappedInArchive}) {
        for (const TMatchCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " form " + std::to_string(int(form)));
            // Clears the previous round's rows, so each round starts with Bank alone and Bank's id
            // is fresh.
            Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
            const int bank = AddBank();
            const QString script = MakeScript({.UnickID = QString::fromLatin1(c.unickID),
                                               .Group = QStringLiteral("2"),
                                               .Pos = QStringLiteral("5"),
                                               .Url = QStringLiteral("https://bank.example/new"),
                                               .User = QStringLiteral("bob"),
                                               .Password = QStringLiteral("other"),
                                               .FirstName = QStringLiteral("New")});
            const QString name = QString::fromLatin1(c.name);
            const QString qid = P(QStringLiteral("entry.qid"));
            // The previous round's file is removed first, so WriteDestinationFile never meets an
            // existing file.
            QFile::remove(qid);
            // The last argument wraps the file for the two wrapped forms. The same file is then
            // imported alone or copied into an archive.
            ASSERT_TRUE(WriteDestinationFile(qid, name, script, form == fWrappedFile || form == fWrappedInArchive));
            bool ok = false;
            if (form == fPlainFile || form == fWrappedFile) {
                ok = Import->ImportSinglePathFile(qid);
            } else {
                QFile f(qid);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                // The entry is read back from the file just written, so the archive forms import
                // the same bytes as the single-file forms.
                WriteArchive(P(QStringLiteral("a.qmb")), {{QStringLiteral("entry__200101120000.qid"), f.readAll()}});
                ok = Import->ImportPathFile(P(QStringLiteral("a.qmb")));
            }
            EXPECT_TRUE(ok);
            EXPECT_EQ(Count(), c.rows);
            // The existing destination keeps name, user and password, and takes
            // the file's address and personal fields when it was matched.
            EXPECT_EQ(Column(bank, "NAME"), QStringLiteral("Bank"));
            // In the name case the existing row takes U-OTHER from the file. In the other two
            // cases it keeps U-BANK.
            EXPECT_EQ(Column(bank, "UNICKID"), QString::fromLatin1(c.bankUnickID));
            EXPECT_EQ(ValueOf(bank, QStringLiteral("USERNAME")), QStringLiteral("alice"));
            EXPECT_EQ(ValueOf(bank, QStringLiteral("PASSWORD")), QStringLiteral("secret"));
            // One row left means the file matched Bank and was merged into it rather than
            // inserted.
            const bool merged = c.rows == 1;
            EXPECT_EQ(ValueOf(bank, QStringLiteral("WEBURL")),
                      merged ? QStringLiteral("https://bank.example/new") : QStringLiteral("https://bank.example/login"));
            EXPECT_EQ(FirstName(bank), merged ? QStringLiteral("New") : QStringLiteral("Old"));
            // After any of these imports the second script copy is kept encrypted, so it never
            // equals the plain script.
            EXPECT_EQ(Column(bank, "CT2ENCRYPTED"), QStringLiteral("1"));
            EXPECT_NE(Column(bank, "COMMANDTEXT2"), ScriptOf(bank));
            if (!merged) {
                const QStringList rows = Rows(Db(), QStringLiteral("SELECT ID, NAME, GROUPID, UNICKID, CT2ENCRYPTED, "
                                                                   "ISDELETED, COMMENT FROM RECORDS WHERE NAME = 'Shop'"));
                ASSERT_EQ(rows.size(), 1);
                const QStringList f = rows.first().split(QLatin1Char('|'));
                EXPECT_EQ(f.at(2), QStringLiteral("2"));
                // The inserted row gets a 32-character identity of its own rather than the file's
                // U-SHOP.
                EXPECT_EQ(f.at(3).size(), 32); // a new identity, not the file's
                EXPECT_NE(f.at(3), QStringLiteral("U-SHOP"));
                EXPECT_EQ(f.at(4), QStringLiteral("1"));
                EXPECT_EQ(f.at(5), QStringLiteral("0"));
                // The inserted row's script is the file's script, character for character.
                EXPECT_EQ(ScriptOf(f.at(0).toInt()), script); // exactly as read
            }
            // The new address keeps the host bank.example, so no address question is asked in any
            // form.
            EXPECT_TRUE(Ui->Questions.isEmpty());
            EXPECT_TRUE(Ui->Messages.isEmpty()) << Ui->Messages.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// Of five script entries only One and Two import. Three carries only an e-mail. c.qid declares a
// name far longer than its bytes. Four's group is not a number. notes.txt is no script entry.
TEST_F(ImportTest, ArchiveOfFiveEntriesOfWhichTwoImport)
{
    const QByteArray good1 = Qid(QStringLiteral("One"), {.UnickID = QStringLiteral("U1"), .Url = QStringLiteral("https://one.example")});
    const QByteArray good2 = Qid(QStringLiteral("Two"), {.Password = QStringLiteral("pw")});
    const QByteArray noSignIn = Qid(QStringLiteral("Three"), {.UnickID = QStringLiteral("U3"), .Email = QStringLiteral("a@b.c")});
    // Declares a name length of 0x7FFFFFFF but is followed by just four bytes of name.
    const QByteArray hugePrefix = Le32(0x7FFFFFFF) + QByteArray("name");
    const QByteArray badGroup = Qid(QStringLiteral("Four"), {.UnickID = QStringLiteral("U4"), .Group = QStringLiteral("x"),
                                                             .Pos = QStringLiteral("1"), .User = QStringLiteral("u")});
    WriteArchive(P(QStringLiteral("five.qmb")), {{QStringLiteral("a.qid"), good1},
                                                 {QStringLiteral("b.path"), noSignIn},
                                                 {QStringLiteral("c.qid"), hugePrefix},
                                                 {QStringLiteral("d.pathmob"), good2},
                                                 {QStringLiteral("e.qid"), badGroup},
                                                 {QStringLiteral("notes.txt"), QByteArray("not a destination")}});
    EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("five.qmb"))));
    // The .qid, .path and .pathmob entries are counted as script entries. The .txt entry is not.
    EXPECT_EQ(Import->ScriptEntryCount(), 5);
    EXPECT_EQ(Import->ImportedCount(), 2);
    // Each Import label names how many entries have imported so far, so the three refused entries
    // add no new label.
    EXPECT_EQ(Ui->Labels, (QStringList{QStringLiteral("Read Archive"), QStringLiteral("Unpacking..."),
                                        QStringLiteral("Import 1 from 5 paths"),
                                        QStringLiteral("Import 2 from 5 paths")}));
    // Progress ends at 40, which equals 2 imported out of 5 entries as a percentage.
    EXPECT_EQ(Ui->LastPercent, 40);
    // One session opens the progress window and closes it exactly once, leaving it hidden.
    EXPECT_EQ(Ui->Closed, 1);
    EXPECT_FALSE(Ui->Shown);
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME FROM RECORDS ORDER BY NAME")),
              (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    // Entries without a place get the first free ones from 11, in archive order.
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT GROUPID, POS FROM RECORDS ORDER BY NAME")),
              (QStringList{QStringLiteral("0|11"), QStringLiteral("0|12")}));
}

// An entry whose data fails its checksum is left out; the entries around it
// import, and only they are counted.
TEST_F(ImportTest, ADamagedEntryIsLeftOutAndTheOthersImport)
{
    const QString path = P(QStringLiteral("damaged.qmb"));
    WriteArchive(path, {{QStringLiteral("a.qid"), Qid(QStringLiteral("A"), {.User = QStringLiteral("ua")})},
                        {QStringLiteral("b.qid"), Qid(QStringLiteral("B"), {.User = QStringLiteral("ub")})},
                        {QStringLiteral("c.qid"), Qid(QStringLiteral("C"), {.User = QStringLiteral("uc")})}});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray zip = file.readAll();
    // b.qid's local header: its data follows the name, the extra field and
    // the 12 bytes that open an encrypted entry.
    const qsizetype nameAt = zip.indexOf("b.qid");
    // A local header runs 30 bytes up to the name, so a match any earlier could not be the entry's
    // name.
    ASSERT_GT(nameAt, 30);
    // The extra field's length is the little-endian 16-bit value just before the name.
    const int extra = quint8(zip.at(nameAt - 2)) | quint8(zip.at(nameAt - 1)) << 8;
    // Skips the 5-byte name, the extra field and the 12-byte encryption header, then 6 more bytes,
    // to land inside b.qid's encrypted data. Flipping bits there breaks b's checksum and leaves A
    // and C intact.
    const qsizetype at = nameAt + 5 + extra + 12 + 6;
    zip[at] = char(zip.at(at) ^ 0x5a);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(zip), zip.size());
    file.close();
    int exitCode = 0;
    // The unzip tool tests the archive with the import's archive password, confirming the damage
    // before the import is judged.
    RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), QStringLiteral("-P"), AppSettings::DestinationArchivePassword(), path},
            &exitCode);
    EXPECT_NE(exitCode, 0) << "the stock tool finds the damage too";

    EXPECT_TRUE(Import->ImportPathFile(path));
    // The damaged entry still counts as a script entry, but not as imported.
    EXPECT_EQ(Import->ScriptEntryCount(), 3);
    EXPECT_EQ(Import->ImportedCount(), 2);
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME FROM RECORDS ORDER BY NAME")),
              (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    // The extraction failure goes to the log rather than to a message.
    EXPECT_TRUE(TodaysLog().contains(QStringLiteral("Unable to extract stream. Error while extracting to stream.")));
}

// Entries beyond a limit of the program (a destination file larger than it
// takes, plain or wrapped; a script longer than a script may be) are not
// imported, and the import's end names each with the limit and its figure;
// the others import. An archive of such entries alone imports nothing, and
// its refusals were told.
TEST_F(ImportTest, EntriesBeyondALimitAreNamedWithTheLimit)
{
    // 2 << 30 is 2147483648 bytes, the figure both 2 GiB refusals quote.
    constexpr qint64 k2GiB = qint64(2) << 30;
    const QByteArray mail = Qid(QStringLiteral("Mail"), {.User = QStringLiteral("ann")});
    // 4 × 1024 × 1024 + 1 = 4194305 characters, one over the 4194304 the refusal quotes.
    const QByteArray longScript = EncodeDestinationFile(QStringLiteral("Long"), QString(4 * 1024 * 1024 + 1, QLatin1Char('x')));
    // A zip whose single entry declares 2 GiB. It is placed below as an archive entry, so the
    // wrapped destination inside it is too large.
    const QByteArray wrappedHuge = LayOutZip({{1000, k2GiB, "inner.qid"}});
    // Expected in archive order. Mail imports and is absent from the list.
    const QStringList refusals{
        QStringLiteral("Huge.qid: the file is 2147483648 bytes long, more than the 16 MiB a destination file may hold"),
        QStringLiteral("Long.qid: the script is 4194305 characters long, more than the 4194304 a script may hold"),
        QStringLiteral("Wrapped.qid: the destination inside the file is 2147483648 bytes long, more than the 16 MiB a "
                       "destination file may hold")};
    // Huge.qid is given only a declared size, with no bytes.
    Make(P(QStringLiteral("limits.qmb")),
         LayOutZip({{0, mail.size(), "Mail.qid", mail},
                    {1000, k2GiB, "Huge.qid"},
                    {0, longScript.size(), "Long.qid", longScript},
                    {0, wrappedHuge.size(), "Wrapped.qid", wrappedHuge}}));
    EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("limits.qmb"))));
    EXPECT_EQ(Import->ScriptEntryCount(), 4);
    // Only Mail imports. The other three entries each exceed one limit.
    EXPECT_EQ(Import->ImportedCount(), 1);
    // OverLimit lists each refusal with entry name, limit and figure, in archive order.
    EXPECT_EQ(Import->OverLimit(), refusals);
    EXPECT_TRUE(Import->RefusalsTold());
    // The three refusals are told in one message: a plural heading, then each refusal on its own
    // line, separated by \r\n.
    EXPECT_EQ(Ui->Messages, QStringList{QStringLiteral("These 3 destinations were not imported: each goes beyond a limit "
                                                       "of Quillmere:\r\n")
                                        + refusals.join(QStringLiteral("\r\n"))});
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME FROM RECORDS")), QStringList{QStringLiteral("Mail")});

    // One such entry alone: nothing imported, and the reason told.
    Ui->Messages.clear();
    Make(P(QStringLiteral("huge.qmb")), LayOutZip({{1000, k2GiB, "Huge.qid"}}));
    // With nothing imported the call returns false, and the list and message hold only this
    // archive's refusal.
    EXPECT_FALSE(Import->ImportPathFile(P(QStringLiteral("huge.qmb"))));
    EXPECT_EQ(Import->OverLimit(), refusals.mid(0, 1));
    EXPECT_TRUE(Import->RefusalsTold());
    // A single refusal uses the singular heading.
    EXPECT_EQ(Ui->Messages, QStringList{QStringLiteral("This destination was not imported: it goes beyond a limit of "
                                                       "Quillmere:\r\n")
                                        + refusals.first()});

    // An archive that is none tells nothing of the last one's refusals.
    Make(P(QStringLiteral("junk.qmb")), "junk");
    // junk is not a zip at all.
    EXPECT_FALSE(Import->ImportPathFile(P(QStringLiteral("junk.qmb"))));
    // RefusalsTold is reset, so the previous archive's refusals are not reported again.
    EXPECT_FALSE(Import->RefusalsTold());
}

TEST_F(ImportTest, ArchivesThatImportNothing)
{
    // No script entry at all.
    WriteArchive(P(QStringLiteral("empty.qmb")), {{QStringLiteral("readme.txt"), QByteArray("x")}});
    // The archive opens but holds no script entry, so the call gives false with a count of 0. The
    // progress window still opened and was closed once.
    EXPECT_FALSE(Import->ImportPathFile(P(QStringLiteral("empty.qmb"))));
    EXPECT_EQ(Import->ScriptEntryCount(), 0);
    EXPECT_EQ(Ui->Closed, 1);

    // Not a zip: logged, no message, no progress window.
    QFile notZip(P(QStringLiteral("plain.qmb")));
    ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
    notZip.write("this is no archive");
    notZip.close();
    // The file is no zip, so the call returns false.
    EXPECT_FALSE(Import->ImportPathFile(P(QStringLiteral("plain.qmb"))));
    EXPECT_TRUE(TodaysLog().contains(QStringLiteral("Unable to import file ") + P(QStringLiteral("plain.qmb"))));
    // Closed stays at 1 from the empty archive: this file never opened a progress window, and its
    // failure went only to the log.
    EXPECT_EQ(Ui->Closed, 1);
    EXPECT_TRUE(Ui->Messages.isEmpty());

    // Another password: nothing can be read.
    WriteArchive(P(QStringLiteral("other.qmb")),
                 {{QStringLiteral("a.qid"), Qid(QStringLiteral("A"), {.User = QStringLiteral("u")})}},
                 QStringLiteral("another password"));
    // Entries encrypted with another password cannot be read, so the call gives false and no row
    // is written.
    EXPECT_FALSE(Import->ImportPathFile(P(QStringLiteral("other.qmb"))));
    EXPECT_EQ(Count(), 0);
}

TEST_F(ImportTest, EntriesWithUnsafeNamesAreRefusedAndNothingLandsOutside)
{
    const QByteArray entry = Qid(QStringLiteral("Escaped"), {.User = QStringLiteral("u")});
    // Three copies of one payload: one named to climb out of the archive's folder, one with an
    // absolute name, one in a subfolder.
    WriteArchive(P(QStringLiteral("sub/unsafe.qmb")), {{QStringLiteral("../../x.qid"), entry},
                                                       {QStringLiteral("/abs.qid"), entry},
                                                       {QStringLiteral("ok/inner.qid"), entry}});
    EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("sub/unsafe.qmb"))));
    EXPECT_EQ(Import->ScriptEntryCount(), 3);
    // Only ok/inner.qid imports. The two refused names still count as script entries.
    EXPECT_EQ(Import->ImportedCount(), 1);
    EXPECT_FALSE(QFile::exists(P(QStringLiteral("x.qid"))));
    // No zip folder is left in the temporary directory after the session.
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + QStringLiteral("/zip")));
    // Nothing was unpacked anywhere in the test's folders.
    QDirIterator it(Home.Root(), {QStringLiteral("*.qid")}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext());
}

TEST_F(ImportTest, QuotesInIdentitiesAreValuesNotSql)
{
    // Mixes both quote kinds with SQL text. The import must store and match this identity as a
    // plain value.
    const QString quoted = QStringLiteral("A\"B'; DROP TABLE RECORDS; --");
    const int bank = AddBank();
    WriteArchive(P(QStringLiteral("q.qmb")),
                 {{QStringLiteral("a.qid"), Qid(QStringLiteral("Bank"), {.UnickID = quoted, .User = QStringLiteral("x")})}});
    EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("q.qmb"))));
    // The file matched Bank by name and took the quoted identity exactly as written.
    EXPECT_EQ(Column(bank, "UNICKID"), quoted);
    // A second file of that identity finds it by identity.
    WriteArchive(P(QStringLiteral("q2.qmb")), {{QStringLiteral("a.qid"), Qid(QStringLiteral("Renamed"),
                                                                               {.UnickID = quoted,
                                                                                .Url = QStringLiteral("https://bank.example/q")})}});
    // Renamed matches only through the quoted identity, so no row is inserted and the address
    // changes.
    EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("q2.qmb"))));
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(ValueOf(bank, QStringLiteral("WEBURL")), QStringLiteral("https://bank.example/q"));
}

TEST_F(ImportTest, ARefusedInsertIsNotCountedAndIsShownOnce)
{
    // The trigger aborts any insert named Refused, so one entry fails inside the database after
    // the import has begun writing it.
    Db().Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON RECORDS WHEN NEW.NAME = 'Refused' "
                             "BEGIN SELECT RAISE(ABORT, 'refused by the vault'); END"));
    WriteArchive(P(QStringLiteral("r.qmb")),
                 {{QStringLiteral("a.qid"), Qid(QStringLiteral("Refused"), {.UnickID = QStringLiteral("R1"),
                                                                            .Group = QStringLiteral("1"),
                                                                            .Pos = QStringLiteral("3"),
                                                                            .User = QStringLiteral("u")})},
                  {QStringLiteral("b.qid"), Qid(QStringLiteral("Fine"), {.User = QStringLiteral("u")})}});
    // Holder is added after the archive is written but before the import. It occupies group 1
    // place 3, the place Refused asks for.
    const int holder = AddDestination(QStringLiteral("Holder"), 1, 3, MakeScript({.User = QStringLiteral("h")}),
                                      QStringLiteral("H1"));
    EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("r.qmb"))));
    EXPECT_EQ(Import->ImportedCount(), 1);
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME FROM RECORDS ORDER BY NAME")),
              (QStringList{QStringLiteral("Fine"), QStringLiteral("Holder")}));
    // The refused entry's move of the holder was undone with it.
    EXPECT_EQ(Column(holder, "POS"), QStringLiteral("3"));
    // The database error reaches the user once, with its own text.
    ASSERT_EQ(Ui->Messages.size(), 1);
    EXPECT_TRUE(Ui->Messages.first().contains(QStringLiteral("refused by the vault")));

    // Alone, a refused file gives false.
    ASSERT_TRUE(WriteDestinationFile(P(QStringLiteral("r.qid")), QStringLiteral("Refused"),
                                     MakeScript({.User = QStringLiteral("u")}), false));
    // Imported alone, a file whose insert fails returns false.
    EXPECT_FALSE(Import->ImportSinglePathFile(P(QStringLiteral("r.qid"))));
}

TEST_F(ImportTest, MovingASignInToAnotherHostAsksFirst)
{
    // Runs once answering Yes and once answering No, each from a fresh Bank row.
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
        Ui->Questions.clear();
        Ui->Answer = yes;
        const int bank = AddDestination(QStringLiteral("Bank"), 2, 5,
                                        MakeScript({.UnickID = QStringLiteral("U-BANK"),
                                                    .Url = QStringLiteral("https://www.bank.example/login"),
                                                    .UrlMobi = QStringLiteral("https://m.bank.example"),
                                                    .User = QStringLiteral("alice"),
                                                    .FirstName = QStringLiteral("Old")}),
                                        QStringLiteral("U-BANK"));
        WriteArchive(P(QStringLiteral("h.qmb")),
                     {{QStringLiteral("a.qid"), Qid(QStringLiteral("Bank"), {.UnickID = QStringLiteral("U-BANK"),
                                                                             .Group = QStringLiteral("2"),
                                                                             .Pos = QStringLiteral("5"),
                                                                             .Url = QStringLiteral("https://evil.example/login"),
                                                                             .UrlMobi = QStringLiteral("https://bank.example/m"),
                                                                             .FirstName = QStringLiteral("New")})}});
        EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("h.qmb"))));
        // Exactly one question for the destination. It names the destination and both main
        // addresses.
        ASSERT_EQ(Ui->Questions.size(), 1);
        const QString q = Ui->Questions.first();
        EXPECT_TRUE(q.contains(QStringLiteral("Bank")));
        EXPECT_TRUE(q.contains(QStringLiteral("https://www.bank.example/login")));
        EXPECT_TRUE(q.contains(QStringLiteral("https://evil.example/login")));
        EXPECT_FALSE(q.contains(QStringLiteral("m.bank.example"))); // the same host is no move
        // The answer governs both addresses. Yes takes the file's main and mobile addresses. No
        // keeps both stored ones.
        EXPECT_EQ(ValueOf(bank, QStringLiteral("WEBURL")),
                  yes ? QStringLiteral("https://evil.example/login") : QStringLiteral("https://www.bank.example/login"));
        EXPECT_EQ(ValueOf(bank, QStringLiteral("WEBURLMOBI")),
                  yes ? QStringLiteral("https://bank.example/m") : QStringLiteral("https://m.bank.example"));
        EXPECT_EQ(FirstName(bank), QStringLiteral("New")); // the rest is merged either way
    }
}

TEST_F(ImportTest, AHeldPlaceMovesItsHolderToTheFirstFreeFrom11)
{
    // X holds 2/5 and Y holds 2/7.
    const int x = AddDestination(QStringLiteral("X"), 2, 5, MakeScript({.User = QStringLiteral("x")}), QStringLiteral("U-X"));
    const int y = AddDestination(QStringLiteral("Y"), 2, 7, MakeScript({.User = QStringLiteral("y")}), QStringLiteral("U-Y"));
    // Z holds 2/11, the first place the search for a free one tries.
    AddDestination(QStringLiteral("Z"), 2, 11, MakeScript({.User = QStringLiteral("z")}), QStringLiteral("U-Z"));
    WriteArchive(P(QStringLiteral("p.qmb")), {{QStringLiteral("y.qid"), Qid(QStringLiteral("Y"), {.UnickID = QStringLiteral("U-Y"),
                                                                                                     .Group = QStringLiteral("2"),
                                                                                                     .Pos = QStringLiteral("5"),
                                                                                                     .User = QStringLiteral("y2")})}});
    // Y is matched by identity and asks for 2/5, which X holds.
    EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("p.qmb"))));
    EXPECT_EQ(Column(y, "POS"), QStringLiteral("5"));
    // X goes to the first free place from 11. Z holds 11, so X lands at 12.
    EXPECT_EQ(Column(x, "POS"), QStringLiteral("12"));
}

TEST_F(ImportTest, LaterEntriesActOnTheRowAnEarlierOneInserted)
{
    // Bank is present, so neither Shop entry matches it by identity or by name.
    AddBank();
    WriteArchive(P(QStringLiteral("twice.qmb")),
                 {{QStringLiteral("a.qid"), Qid(QStringLiteral("Shop"), {.UnickID = QStringLiteral("S1"),
                                                                         .Group = QStringLiteral("3"),
                                                                         .Pos = QStringLiteral("4"),
                                                                         .Url = QStringLiteral("https://shop.example/a"),
                                                                         .User = QStringLiteral("first")})},
                  {QStringLiteral("b.qid"), Qid(QStringLiteral("Shop"), {.UnickID = QStringLiteral("S2"),
                                                                         .Group = QStringLiteral("3"),
                                                                         .Pos = QStringLiteral("6"),
                                                                         .Url = QStringLiteral("https://shop.example/b"),
                                                                         .User = QStringLiteral("second"),
                                                                         .FirstName = QStringLiteral("Eve")})}});
    // The first entry inserts Shop. The second has another identity, finds that new row by name
    // and merges into it instead of inserting.
    EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("twice.qmb"))));
    EXPECT_EQ(Import->ImportedCount(), 2);
    const QStringList shops = Rows(Db(), QStringLiteral("SELECT ID, UNICKID, POS, GROUPID FROM RECORDS WHERE NAME = 'Shop'"));
    ASSERT_EQ(shops.size(), 1);
    const QStringList f = shops.first().split(QLatin1Char('|'));
    // The merged row takes S2 and place 6 from the later entry.
    EXPECT_EQ(f.at(1), QStringLiteral("S2"));
    EXPECT_EQ(f.at(2), QStringLiteral("6"));
    const int id = f.at(0).toInt();
    EXPECT_EQ(ValueOf(id, QStringLiteral("WEBURL")), QStringLiteral("https://shop.example/b"));
    // The user name first stays from the inserted row, since a merge keeps user and password. The
    // address and first name come from the second entry.
    EXPECT_EQ(ValueOf(id, QStringLiteral("USERNAME")), QStringLiteral("first"));
    EXPECT_EQ(FirstName(id), QStringLiteral("Eve"));
}

TEST_F(ImportTest, AFileWithoutIdentityIsInsertedEveryTime)
{
    ASSERT_TRUE(WriteDestinationFile(P(QStringLiteral("n.qid")), QStringLiteral("Nameless"),
                                     MakeScript({.User = QStringLiteral("u")}), true));
    // Without an identity nothing can match, so each import inserts a new row. The file gives no
    // group, so both rows land in group 0.
    EXPECT_TRUE(Import->ImportSinglePathFile(P(QStringLiteral("n.qid"))));
    EXPECT_TRUE(Import->ImportSinglePathFile(P(QStringLiteral("n.qid"))));
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME, GROUPID FROM RECORDS")),
              (QStringList{QStringLiteral("Nameless|0"), QStringLiteral("Nameless|0")}));
    // A file that does not exist gives false.
    EXPECT_FALSE(Import->ImportSinglePathFile(P(QStringLiteral("missing.qid"))));
}

// An archive file name and how many splash rows its import should add.
struct TPartnerCase {
    const char* archive;
    int splashRows;
};

TEST_F(ImportTest, PartnerArchivesBringPicturesAndMessages)
{
    // A real 40 by 30 picture, so the stored image can be compared byte for byte.
    const QByteArray png = SolidPng(40, 30, Qt::red);
    // Only abc123.qma adds splash rows. abcd12.qma still imports its destination, but adds none.
    for (const TPartnerCase c : {TPartnerCase{"abc123.qma", 2}, TPartnerCase{"abcd12.qma", 0}}) {
        SCOPED_TRACE(c.archive);
        // Removes the previous round's splash rows of type 0. Rows of other types stay.
        Db().Exec(QStringLiteral("DELETE FROM SPLASHIMAGES WHERE TYPE_USER = 0"));
        const QString path = P(QString::fromLatin1(c.archive));
        // Of the extra entries only qmifull1.png and qmmtext_hi.txt are stored. qmifull2.png is no
        // picture, ../qmifull3.png climbs out of the archive, and other.png is ignored.
        WriteArchive(path, {{QStringLiteral("a.qid"), Qid(QStringLiteral("Partner"), {.User = QStringLiteral("u")})},
                            {QStringLiteral("qmifull1.png"), png},
                            {QStringLiteral("qmmtext_hi.txt"), QByteArray("Hello\nthere \x80")},
                            {QStringLiteral("qmifull2.png"), QByteArray("no picture at all")},
                            {QStringLiteral("../qmifull3.png"), png},
                            {QStringLiteral("other.png"), png}});
        EXPECT_TRUE(Import->ImportPathFile(path));
        EXPECT_EQ(Import->SplashRowsAdded(), c.splashRows);
        const QStringList rows = Rows(Db(), QStringLiteral("SELECT CODE, NAMEDATE, MESSAGE, LENGTH(IMG), LENGTH(UNICKID) "
                                                           "FROM SPLASHIMAGES WHERE TYPE_USER = 0 ORDER BY NAMEDATE"));
        if (c.splashRows == 0) {
            EXPECT_TRUE(rows.isEmpty());
            continue;
        }
        // The picture row keeps MESSAGE empty and stores the image. The text row stores no image,
        // its lines end in \r\n and its last byte reads as the euro sign. Both rows take abc123 as
        // CODE and get a 32-character identity.
        EXPECT_EQ(rows, (QStringList{QStringLiteral("abc123|qmifull1.png||%1|32").arg(png.size()),
                                     QStringLiteral("abc123|qmmtext_hi.txt|Hello\r\nthere \u20ac\r\n|NULL|32")}));
        const QByteArray stored = Db()
                                      .QueryValue(QStringLiteral("SELECT IMG FROM SPLASHIMAGES WHERE NAMEDATE = "
                                                                 "'qmifull1.png'"))
                                      .toByteArray();
        // The stored image equals the entry's bytes exactly.
        EXPECT_EQ(stored, png);
    }
}

TEST_F(ImportTest, AWrappedFileThatCannotBeOpenedIsNamed)
{
    TZip zip = TZip::CreateZipper();
    // The wrapper's password is not one the import can open.
    ASSERT_TRUE(zip.Open(P(QStringLiteral("w.qid")), QStringLiteral("wrong")));
    ASSERT_TRUE(zip.AddStream(QStringLiteral("w.qid"), Qid(QStringLiteral("W"), {.User = QStringLiteral("u")})));
    ASSERT_TRUE(zip.Close());
    EXPECT_FALSE(Import->ImportSinglePathFile(P(QStringLiteral("w.qid"))));
    // The wrapped destination cannot be read, so the file is named in a message, the call gives
    // false and no row is written.
    EXPECT_EQ(Ui->Messages, QStringList{QStringLiteral("Unable import destination ") + P(QStringLiteral("w.qid"))});
    EXPECT_EQ(Count(), 0);
}

} // namespace

TEST_F(ImportTest, AnEntryPlacedOutsideTheTenGroupsAndTheirPlacesIsRefusedAlone)
{
    // Places 0 to 1000 in groups 0 to 9 import, 0 meaning no place given. Everything outside is
    // refused, including 4294967297 (2^32 + 1), which would read as 1 if cut to 32 bits.
    const struct {
        const char* group;
        const char* pos;
        bool imported;
    } cases[] = {
        {"10", "1", false},   {"-1", "1", false}, {"3", "1001", false}, {"3", "-5", false},
        {"3", "4294967297", false}, {"9", "1000", true}, {"0", "1", true}, {"2", "0", true},
    };
    QList<std::pair<QString, QByteArray>> entries;
    QStringList expected;
    int n = 0;
    for (const auto& c : cases) {
        // Each name carries its number and place, so a failed check shows which case went wrong.
        const QString name = QStringLiteral("Entry %1 at %2/%3").arg(++n).arg(QLatin1String(c.group), QLatin1String(c.pos));
        entries.append({QStringLiteral("e%1.qid").arg(n),
                        Qid(name, {.UnickID = QStringLiteral("P%1").arg(n), .Group = QLatin1String(c.group),
                                   .Pos = QLatin1String(c.pos), .User = QStringLiteral("u")})});
        if (c.imported)
            expected << name;
    }
    WriteArchive(P(QStringLiteral("places.qmb")), entries);
    // Refused entries leave the rest of the archive importing, so the call still returns true.
    EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("places.qmb"))));
    EXPECT_EQ(Import->ImportedCount(), expected.size());
    // Sorted because the query below orders by name.
    expected.sort();
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME FROM RECORDS ORDER BY NAME")), expected);
    // Every stored place, including the one given to the 2/0 entry, must lie within the ranges.
    const QStringList places = Rows(Db(), QStringLiteral("SELECT GROUPID || '|' || POS FROM RECORDS"));
    for (const QString& place : places) {
        const QStringList parts = place.split(QLatin1Char('|'));
        EXPECT_TRUE(parts[0].toInt() >= 0 && parts[0].toInt() <= 9) << place.toStdString();
        EXPECT_TRUE(parts[1].toInt() >= 0 && parts[1].toInt() <= 1000) << place.toStdString();
    }
}

TEST_F(ImportTest, AMergeThatChangesNothingRewritesNothingElseTheRowIsStoredAnew)
{
    // The destination both imports bring: identity U-SAME at 2/5, address, user and first name
    // Sam.
    const TScriptSpec spec{.UnickID = QStringLiteral("U-SAME"), .Group = QStringLiteral("2"), .Pos = QStringLiteral("5"),
                           .Url = QStringLiteral("https://same.example/login"), .User = QStringLiteral("sam"),
                           .FirstName = QStringLiteral("Sam")};
    const struct {
        const char* what;
        // REORDER is handled as a special case. Any other non-empty value is run as SQL, with
        // :CLEAR bound when it appears.
        const char* storedAs; // SQL run on the row before the second import
        QString fileFirstName;
        bool rewritten;
        // The archive brings the row's script exactly as it reads (else the
        // script MakeScript writes from `spec`).
        bool fileAsStored = false;
    } cases[] = {
        {"same script, stored as the program stores scripts", "", QStringLiteral("Sam"), false},
        {"same script, its second copy in clear", "UPDATE RECORDS SET COMMANDTEXT2 = :CLEAR, CT2ENCRYPTED = 0", QStringLiteral("Sam"), true},
        {"same script, its first copy unreadable", "UPDATE RECORDS SET COMMANDTEXT = 'garbage'", QStringLiteral("Sam"), true},
        {"a personal field changed", "", QStringLiteral("Samuel"), true},
        // Fields in another order than the parser writes them (as a script
        // saved by another program): the same values, nothing to write.
        {"same values, the fields stored in another order", "REORDER", QStringLiteral("Sam"), false},
        {"another order and a changed field", "REORDER", QStringLiteral("Samuel"), true},
        {"the stored script, fields in another order, in the archive too", "REORDER", QStringLiteral("Sam"), false, true},
        {"the stored script with its second copy in clear, in the archive too",
         "UPDATE RECORDS SET COMMANDTEXT2 = :CLEAR, CT2ENCRYPTED = 0", QStringLiteral("Sam"), true, true},
    };
    // Each import goes through a one-entry archive and must count that entry as imported, whether
    // or not anything was written.
    const auto importQid = [this](const QByteArray& qid) {
        WriteArchive(P(QStringLiteral("same.qmb")), {{QStringLiteral("same.qid"), qid}});
        EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("same.qmb"))));
        EXPECT_EQ(Import->ImportedCount(), 1);
    };
    const auto importFile = [&](const TScriptSpec& file) { importQid(Qid(QStringLiteral("Same"), file)); };
    // The three script columns of every row, joined, so one string before and after the second
    // import tells whether anything was written.
    const auto stored = [this] {
        return Rows(Db(), QStringLiteral("SELECT COMMANDTEXT, COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS")).join(QLatin1Char('\n'));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
        // The row starts with MakeScript's script for spec under spec's identity, so the file
        // always matches it by identity.
        const int id = AddDestination(QStringLiteral("Same"), 2, 5, MakeScript(spec), spec.UnickID);
        // The first import gives the script every field a merge writes.
        importFile(spec);
        ASSERT_EQ(FirstName(id), QStringLiteral("Sam"));
        if (QLatin1String(c.storedAs) == QLatin1String("REORDER")) {
            // The service block's fields reversed.
            QStringList lines = ScriptOf(id).split(QStringLiteral("\r\n"));
            ASSERT_TRUE(lines.value(0).endsWith(QLatin1String("SERVICEINFO")));
            QStringList fields = lines[1].split(QLatin1Char(','));
            std::reverse(fields.begin(), fields.end());
            lines[1] = fields.join(QLatin1Char(','));
            // Re-encrypted and written to both copies, as the stored form keeps them. The parser
            // still reads Sam.
            const TStoredScript reordered = EncryptStoredScript(lines.join(QStringLiteral("\r\n")));
            Db().Exec(QStringLiteral("UPDATE RECORDS SET COMMANDTEXT = :CT, COMMANDTEXT2 = :CT"),
                      {{QStringLiteral("CT"), reordered.CommandText}});
            ASSERT_EQ(FirstName(id), QStringLiteral("Sam"));
        } else if (*c.storedAs) {
            const QString sql = QLatin1String(c.storedAs);
            // CLEAR is the row's plain script. It becomes the second copy with the encryption flag
            // off.
            Db().Exec(sql, sql.contains(QLatin1String(":CLEAR")) ? QVariantMap{{QStringLiteral("CLEAR"), ScriptOf(id)}}
                                                                 : QVariantMap{});
        }
        // Taken after any change to the stored form, so only the second import's writes count.
        const QString before = stored();

        TScriptSpec file = spec;
        file.FirstName = c.fileFirstName;
        // Either the row's stored script is imported exactly as it reads, or spec is imported with
        // the case's first name.
        if (c.fileAsStored)
            importQid(EncodeDestinationFile(QStringLiteral("Same"), ScriptOf(id)));
        else
            importFile(file);
        // The row is rewritten when its stored form was off, its first copy unreadable, or a value
        // differs. Field order alone is no change.
        EXPECT_EQ(stored() != before, c.rewritten);
        // Either way the row reads as the merge left it, in the stored form.
        EXPECT_EQ(FirstName(id), c.fileFirstName);
        // 1|1: both copies equal and the encryption flag set, whatever the row held before.
        EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT COMMANDTEXT = COMMANDTEXT2, CT2ENCRYPTED FROM RECORDS")),
                  QStringList{QStringLiteral("1|1")});
        // The merge keeps the row at place 5.
        EXPECT_EQ(Column(id, "POS"), QStringLiteral("5"));
    }
}

TEST_F(ImportTest, TheVaultsPlacesAreRepairedBeforeEntriesAreMatchedAndNewOnesFollowTheArchive)
{
    // X has no place, Y and Z share one; with "A" the vault also holds a
    // position stored as text, as a damaged file may, which sorts above
    // every number and so is placed before X.
    const struct {
        const char* what;
        bool textPosition;
        QStringList expected; // NAME|POS in the order the rows were added, after the import
    } cases[] = {
        {"whole-number positions", false, {"X|12", "Y|5", "Z|1", "New|11", "Zed|13", "Abe|14"}},
        {"a position stored as text", true, {"X|12", "Y|5", "Z|1", "A|13", "New|11", "Zed|14", "Abe|15"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
        // X at 0, Y at 5 and Z at 5, all in group 2.
        AddDestination(QStringLiteral("X"), 2, 0, MakeScript({.User = QStringLiteral("x")}), QStringLiteral("U-X"));
        AddDestination(QStringLiteral("Y"), 2, 5, MakeScript({.User = QStringLiteral("y")}), QStringLiteral("U-Y"));
        AddDestination(QStringLiteral("Z"), 2, 5, MakeScript({.User = QStringLiteral("z")}), QStringLiteral("U-Z"));
        if (c.textPosition) {
            const int a = AddDestination(QStringLiteral("A"), 2, 0, MakeScript({.User = QStringLiteral("a")}), QStringLiteral("U-A"));
            // A is added at 0, then its POS replaced with text.
            Db().Exec(QStringLiteral("UPDATE RECORDS SET POS = 'none' WHERE ID = :ID"), {{QStringLiteral("ID"), a}});
        }
        // A new destination placed at 11, then two without a place, the
        // later name first (group 2 as the ones before them).
        WriteArchive(P(QStringLiteral("places.qmb")),
                     {{QStringLiteral("n.qid"), Qid(QStringLiteral("New"), {.UnickID = QStringLiteral("U-NEW"), .Group = QStringLiteral("2"),
                                                                       .Pos = QStringLiteral("11"), .User = QStringLiteral("n")})},
                      {QStringLiteral("z.qid"), Qid(QStringLiteral("Zed"), {.UnickID = QStringLiteral("U-ZED"), .Group = QStringLiteral("2"),
                                                                       .Pos = QStringLiteral("0"), .User = QStringLiteral("zed")})},
                      {QStringLiteral("a.qid"), Qid(QStringLiteral("Abe"), {.UnickID = QStringLiteral("U-ABE"), .Group = QStringLiteral("2"),
                                                                       .Pos = QStringLiteral("0"), .User = QStringLiteral("abe")})}});
        // All three entries import in both cases.
        EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("places.qmb"))));
        EXPECT_EQ(Import->ImportedCount(), 3);
        // Without A: Y keeps 5, Z ends at 1, New claims 11 so X ends at 12, and Zed and Abe take
        // 13 and 14 in archive order. With A: X and A end at 12 and 13, pushing Zed and Abe to 14
        // and 15.
        EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME, POS FROM RECORDS WHERE GROUPID = 2 ORDER BY ID")), c.expected);
        // The groups see the vault as it now is.
        const TGroupItem g = Model::GroupManager().GetGroups(Model::GroupManager().IndexOfId(2));
        for (const QString& row : c.expected) {
            const int pos = row.section(QLatin1Char('|'), 1).toInt();
            EXPECT_FALSE(g.Recs[pos].Empty) << row.toStdString();
        }
        // The groups took their places from the import's own list: exactly
        // what a fresh read of the destinations gives them.
        const auto heldSlots = [] {
            QStringList held;
            for (int idx = 0; idx < Model::GroupManager().GroupCount(); ++idx) {
                const TGroupItem group = Model::GroupManager().GetGroups(idx);
                for (int k = 1; k <= TGroupItem::SlotCount; ++k)
                    if (!group.Recs[k].Empty)
                        held << QStringLiteral("%1/%2:%3").arg(group.id).arg(k).arg(group.Recs[k].Id);
            }
            return held;
        };
        const QStringList afterImport = heldSlots();
        // Reloading the groups from the database must give the same slots, so the import's own
        // update left nothing stale or missing.
        Model::GroupManager().LoadRecordsFromDB(Db());
        EXPECT_EQ(afterImport, heldSlots());
    }
}

// A group holds 1000 destinations. An entry that would leave itself, or the
// destination holding its place, without a position of its own is not
// written; the count is what was written, and the import names the rest.
TEST_F(ImportTest, EntriesWithoutAFreePlaceAreNotImportedAndAreNamed)
{
    {
        // Group 3 gets 1000 rows and group 5 gets 999, all committed together before the import
        // runs.
        TSqliteTransaction tx(Db());
        for (int pos = 1; pos <= TGroupItem::SlotCount; ++pos) // group 3: full
            AddDestination(QStringLiteral("Full %1").arg(pos), 3, pos,
                           MakeScript({.UnickID = QStringLiteral("F%1").arg(pos), .User = QStringLiteral("u")}),
                           QStringLiteral("F%1").arg(pos));
        // Group 5 leaves only place 1000 free.
        for (int pos = 1; pos < TGroupItem::SlotCount; ++pos) // group 5: one place free
            AddDestination(QStringLiteral("Almost %1").arg(pos), 5, pos,
                           MakeScript({.UnickID = QStringLiteral("A%1").arg(pos), .User = QStringLiteral("u")}),
                           QStringLiteral("A%1").arg(pos));
        tx.Commit();
    }
    const struct {
        const char* name;
        TScriptSpec spec;
        bool imported;
    } cases[] = {
        {"New without a place", {.UnickID = QStringLiteral("N1"), .Group = QStringLiteral("3"), .Pos = QStringLiteral("0"),
                                 .User = QStringLiteral("u")}, false},
        {"New on a held place", {.UnickID = QStringLiteral("N2"), .Group = QStringLiteral("3"), .Pos = QStringLiteral("5"),
                                 .User = QStringLiteral("u")}, false},
        {"No identity on a held place", {.Group = QStringLiteral("3"), .Pos = QStringLiteral("7"), .User = QStringLiteral("u")},
         false},
        {"Beyond the places", {.UnickID = QStringLiteral("N4"), .Group = QStringLiteral("3"), .Pos = QStringLiteral("1001"),
                               .User = QStringLiteral("u")}, false},
        {"Full 10", {.UnickID = QStringLiteral("F10"), .Group = QStringLiteral("3"), .Pos = QStringLiteral("10"),
                     .Url = QStringLiteral("https://ten.example/")}, true}, // merged where it stands
        {"Takes the last place", {.Group = QStringLiteral("5"), .Pos = QStringLiteral("3"), .User = QStringLiteral("u")}, true},
        {"One too many", {.Group = QStringLiteral("5"), .Pos = QStringLiteral("4"), .User = QStringLiteral("u")}, false},
        {"Elsewhere", {.UnickID = QStringLiteral("N8"), .Group = QStringLiteral("4"), .Pos = QStringLiteral("0"),
                       .User = QStringLiteral("u")}, true},
    };
    // Entries are named e0.qid onward in case order. refused collects the expected names in that
    // order, which NoPlaceNames must match.
    QList<std::pair<QString, QByteArray>> entries;
    QStringList refused;
    for (const auto& c : cases) {
        entries.append({QStringLiteral("e%1.qid").arg(entries.size()), Qid(QLatin1String(c.name), c.spec)});
        if (!c.imported)
            refused << QLatin1String(c.name);
    }
    WriteArchive(P(QStringLiteral("full.qmb")), entries);
    // 1999 rows before the import.
    const int before = Count();
    EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("full.qmb"))));
    EXPECT_EQ(Import->ScriptEntryCount(), 8);
    // Three import: Full 10 is merged where it stands, Takes the last place moves Almost 3 to
    // 1000, and Elsewhere gets 4/11.
    EXPECT_EQ(Import->ImportedCount(), 3);
    EXPECT_EQ(Ui->Labels.last(), QStringLiteral("Import 3 from 8 paths"));
    // Only two new rows: Full 10's merge adds none.
    EXPECT_EQ(Count(), before + 2); // the merge wrote no row of its own
    // The 1001 entry is named in the same list as the entries that found no free place.
    EXPECT_EQ(Import->NoPlaceNames(), refused);
    ASSERT_EQ(Ui->Messages.size(), 1);
    const QString message = Ui->Messages.first();
    EXPECT_TRUE(message.startsWith(QStringLiteral("These 5 destinations were not imported: their group has no free place "
                                                  "for them")))
        << message.toStdString();
    for (const QString& name : refused)
        EXPECT_TRUE(message.contains(QStringLiteral("\r\n") + name)) << name.toStdString();
    // Full 10 keeps its place and takes the file's address.
    EXPECT_EQ(ValueOf(Db().QueryValue(QStringLiteral("SELECT ID FROM RECORDS WHERE UNICKID = 'F10'")).toInt(),
                      QStringLiteral("WEBURL")),
              QStringLiteral("https://ten.example/"));
    // Every destination has a place of its own.
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT GROUPID, COUNT(*), COUNT(DISTINCT POS), MIN(POS), MAX(POS) FROM RECORDS "
                                        "GROUP BY GROUPID ORDER BY GROUPID")),
              (QStringList{QStringLiteral("3|1000|1000|1|1000"), QStringLiteral("4|1|1|11|11"),
                           QStringLiteral("5|1000|1000|1|1000")}));
    // None of the five refused names was written.
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT COUNT(*) FROM RECORDS WHERE NAME IN ('New without a place', "
                                        "'New on a held place', 'No identity on a held place', 'Beyond the places', "
                                        "'One too many')")),
              QStringList{QStringLiteral("0")});
}

TEST_F(ImportTest, ANameEndsAtItsFirstNul)
{
    const QByteArray script = MakeScript({.UnickID = QStringLiteral("U-NUL"), .User = QStringLiteral("u")}).toLatin1();
    // 17 bytes: Bank, a NUL, then more text.
    const QByteArray name("Bank\0evil.example", 17);
    // Built by hand because the name holds a NUL. Each part is preceded by its little-endian
    // length.
    const QByteArray entry = Le32(qint32(name.size())) + name + Le32(qint32(script.size())) + script;
    WriteArchive(P(QStringLiteral("nul.qmb")), {{QStringLiteral("a.qid"), entry}});
    EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("nul.qmb"))));
    // Only the four bytes before the NUL are stored, and the blob cast confirms nothing follows
    // them.
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME, LENGTH(CAST(NAME AS BLOB)) FROM RECORDS")),
              QStringList{QStringLiteral("Bank|4")});
}

// The same destination brought again, alone or in archives, twice in one
// archive: it is merged, never stored a second time under its identity.
TEST_F(ImportTest, NoRoadLeavesTwoRowsWithOneIdentity)
{
    // Bank exists under U-BANK before any import.
    AddBank();
    const QByteArray bank = Qid(QStringLiteral("Bank"), {.UnickID = QStringLiteral("U-BANK"), .User = QStringLiteral("a")});
    const QByteArray bankCopy =
        Qid(QStringLiteral("Bank copy"), {.UnickID = QStringLiteral("U-BANK"), .User = QStringLiteral("b")});
    const QByteArray shop = Qid(QStringLiteral("Shop"), {.UnickID = QStringLiteral("U-SHOP"), .User = QStringLiteral("c")});
    const QString single = P(QStringLiteral("Bank.qid"));
    // The single file is wrapped. It matches the existing Bank by identity.
    ASSERT_TRUE(WriteDestinationFile(single, QStringLiteral("Bank"),
                                     MakeScript({.UnickID = QStringLiteral("U-BANK"), .User = QStringLiteral("a")}), true));
    EXPECT_TRUE(Import->ImportSinglePathFile(single));
    // U-BANK appears twice under two names, and Shop twice. The archive is imported twice.
    WriteArchive(P(QStringLiteral("twice.qmb")), {{QStringLiteral("a.qid"), bank},
                                                  {QStringLiteral("b.qid"), bankCopy},
                                                  {QStringLiteral("c.qid"), shop},
                                                  {QStringLiteral("d.qid"), shop}});
    EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("twice.qmb"))));
    EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("twice.qmb"))));
    // One row per identity remains. Bank keeps its name although Bank copy matched it.
    EXPECT_EQ(Rows(Db(), QStringLiteral("SELECT NAME, UNICKID FROM RECORDS ORDER BY NAME")),
              (QStringList{QStringLiteral("Bank|U-BANK"), QStringLiteral("Shop|U-SHOP")}));
}

// A destination the import changes from a file (its values, its identity)
// is stamped anew, past the export point, so that the next sync part
// carries the change to the other devices; a file that brings nothing new,
// or only another group or place (this device's arrangement), leaves the
// stamp, and no part is written for it.
TEST_F(ImportTest, ADestinationTheFileChangesIsStampedAnewAndReachesTheNextPart)
{
    const TScriptSpec stored{.UnickID = QStringLiteral("U-BANK"), .Group = QStringLiteral("2"),
                             .Pos = QStringLiteral("5"), .Url = QStringLiteral("https://bank.example/login"),
                             .User = QStringLiteral("alice"), .Password = QStringLiteral("secret"),
                             .FirstName = QStringLiteral("Old")};
    // Copies stored and applies one change to the copy.
    const auto with = [&stored](auto change) {
        TScriptSpec file = stored;
        change(file);
        return file;
    };
    const struct {
        const char* what;
        TScriptSpec file;
        bool sent;
    } cases[] = {
        {"a personal field", with([](TScriptSpec& f) { f.FirstName = QStringLiteral("New"); }), true},
        {"an address", with([](TScriptSpec& f) { f.Url = QStringLiteral("https://bank.example/signin"); }), true},
        {"matched by name, the file's identity taken", with([](TScriptSpec& f) { f.UnickID = QStringLiteral("U-OTHER"); }),
         true},
        {"the same values", stored, false},
        {"another place in the group", with([](TScriptSpec& f) { f.Pos = QStringLiteral("7"); }), false},
    };
    // The sync part writer's folder. It is emptied each round, so a part holds only that round's
    // changes.
    const QString folder = Home.Documents() + QStringLiteral("/Quillmere/QMSyncParts");
    for (const TForm form : {fPlainFile, fPlainInArchive}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (form == fPlainFile ? ", a single file" : ", an archive"));
            Db().Exec(QStringLiteral("DELETE FROM RECORDS"));
            QDir(folder).removeRecursively();
            // The row starts as the file's stored spec, at 2/5.
            const int bank = AddDestination(QStringLiteral("Bank"), 2, 5, MakeScript(stored), stored.UnickID);
            // everything stored was sent, and later than the row's stamp
            Db().Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = 45000.75, LASTUPDATED = 0"));
            // Each case's file is imported alone, then inside an archive.
            const QByteArray qid = Qid(QStringLiteral("Bank"), c.file);
            if (form == fPlainFile) {
                Make(P(QStringLiteral("bank.qid")), qid);
                EXPECT_TRUE(Import->ImportSinglePathFile(P(QStringLiteral("bank.qid"))));
            } else {
                WriteArchive(P(QStringLiteral("bank.qmb")), {{QStringLiteral("bank.qid"), qid}});
                EXPECT_TRUE(Import->ImportPathFile(P(QStringLiteral("bank.qmb"))));
            }
            // Every case merges into the existing row.
            EXPECT_EQ(Count(), 1);
            // The row's stamp passes 45000.75 only when the file changed a value or the identity.
            // A new place or identical values leave it.
            EXPECT_EQ(Column(bank, "LASTUPDATED").toDouble() > 45000.75, c.sent);
            // The part carries one record exactly when the row was stamped anew.
            const TSyncPartReport part = TSyncPartWriter(Db(), folder).Write();
            EXPECT_EQ(part.Records, c.sent ? 1 : 0);
            if (c.sent) {
                TSqliteConnection read;
                // The part is opened read-only. It must hold Bank under the identity the import
                // left, U-OTHER in the name-match case.
                read.Open(part.FileName, TSqliteConnection::TOpenMode::ReadOnlyForeign);
                EXPECT_EQ(Rows(read, QStringLiteral("SELECT NAME, UNICKID FROM RECORDS")),
                          QStringList{QStringLiteral("Bank|") + c.file.UnickID});
            }
            // None of these merges asks or tells anything.
            EXPECT_TRUE(Ui->Messages.isEmpty()) << Ui->Messages.join(QLatin1Char('\n')).toStdString();
        }
    }
}
