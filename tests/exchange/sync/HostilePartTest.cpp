#include "SyncFixture.h"
#include "core/cipher/TextCipher.h"
#include "core/text/ImportList.h"
#include "exchange/sync/SyncImport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <functional>

using namespace qm;
using namespace qm::test;

namespace {

class HostilePartTest : public SyncFixture {
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        PutDestination(User(), QStringLiteral("LOCAL"), QStringLiteral("Mine"), 44000.5);
    }
    // A part with one good destination, spoiled by the case.
    QString GoodPart(const QString& name = QStringLiteral("230316120000.s3db"))
    {
        const QString path = NewPart(name);
        PutDestinationIn(path, QStringLiteral("FROMPART"), QStringLiteral("From the part"), 45000.75);
        return path;
    }
};

} // namespace

TEST_F(HostilePartTest, ARefusedPartLeavesTheVaultAndTheFileAsTheyWere)
{
    const struct {
        const char* name;
        std::function<QString()> make;
        const char* reason;
    } cases[] = {
        {"random bytes",
         [this] {
             const QString path = ImportFolder() + QStringLiteral("/random.s3db");
             QFile f(path);
             f.open(QIODevice::WriteOnly);
             QByteArray bytes(8192, '\0');
             QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
             f.write(bytes);
             return path;
         },
         "cannot be opened as a database"},
        {"destinations without UNICKID",
         [this] {
             const QString path = ImportFolder() + QStringLiteral("/nokey.s3db");
             ExecIn(path, QStringLiteral("CREATE TABLE RECORDS (NAME TEXT, COMMENT TEXT, COMMANDTEXT TEXT, DATECREATED "
                                         "NUMERIC, EXPIREDATA NUMERIC, ISDEFAULT INTEGER, POS INTEGER, GROUPID INTEGER, "
                                         "LASTUPDATED NUMERIC)"));
             ExecIn(path, QStringLiteral("INSERT INTO RECORDS (NAME, LASTUPDATED) VALUES ('x', 45000.75)"));
             return path;
         },
         "the table RECORDS has no column UNICKID"},
        {"a trigger and a view",
         [this] {
             const QString path = GoodPart();
             ExecIn(path, QStringLiteral("CREATE VIEW V AS SELECT * FROM RECORDS"));
             ExecIn(path, QStringLiteral("CREATE TRIGGER T AFTER INSERT ON CARDS BEGIN DELETE FROM RECORDS; END"));
             return path;
         },
         "it holds a trigger (T)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = Dump();
        Errors.clear();
        const QString path = c.make();
        const QByteArray bytes = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        EXPECT_EQ(ImportSyncSingleFile(path), TSyncPartOutcome::spRefused);
        EXPECT_EQ(Dump(), before);
        ASSERT_FALSE(Errors.isEmpty());
        EXPECT_TRUE(Errors.last().startsWith(QStringLiteral("File incorrect or corrupt\n"))) << Errors.last().toStdString();
        EXPECT_TRUE(Errors.last().contains(QLatin1String(c.reason))) << Errors.last().toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes); // kept, unchanged
        f.close();
        QFile::remove(path);
    }
}

TEST_F(HostilePartTest, AFailingWriteInTheLastTableUndoesTheWholePart)
{
    User().Exec(QStringLiteral("CREATE TRIGGER LOCKED BEFORE UPDATE OF FIRSTNAME ON OPTIONS BEGIN SELECT RAISE(ABORT, "
                               "'personal information is locked'); END"));
    // A local change: an outgoing part is written before the merge fails.
    PutDestination(User(), QStringLiteral("LOCAL"), QStringLiteral("Changed here"), 45000.8);
    const QString path = GoodPart();
    ExecIn(path, QStringLiteral("INSERT INTO CARDS (NAME, UNICKID, LASTUPDATED) VALUES ('card', 'C', 45000.5)"));
    ExecIn(path, QStringLiteral("INSERT INTO OPTIONS (FIRSTNAME, LASTUPDATED) VALUES ('Part', 45000.9)"));
    const QString before = Dump();

    EXPECT_EQ(ImportSyncSingleFile(path), TSyncPartOutcome::spRefused);
    EXPECT_EQ(Dump(), before);
    EXPECT_DOUBLE_EQ(Value(QStringLiteral("SELECT LASTEXPORT FROM OPTIONS")).toDouble(), 45000.0);
    EXPECT_TRUE(QFile::exists(path));
    // The outgoing part went with the undone merge; the export point did not
    // move, so the change leaves with the next part.
    const QStringList outgoing = QDir(OutgoingFolder()).entryList(QDir::Files);
    EXPECT_TRUE(outgoing.isEmpty()) << outgoing.join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains(QLatin1String("personal information is locked"))) << Errors[0].toStdString();
}

TEST_F(HostilePartTest, ADamagedPartBetweenTwoGoodOnesStopsOnlyItself)
{
    const QString first = NewPart(QStringLiteral("1.s3db"));
    PutDestinationIn(first, QStringLiteral("FIRST"), QStringLiteral("First"), 45000.75);
    const QString middle = NewPart(QStringLiteral("2.s3db"));
    PutDestinationIn(middle, QStringLiteral("MIDDLE"), QStringLiteral("Middle"), 45000.75);
    {
        // cut short after its first pages
        QFile f(middle);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    const QString last = NewPart(QStringLiteral("3.s3db"));
    PutDestinationIn(last, QStringLiteral("LAST"), QStringLiteral("Last"), 45000.75);

    ImportSyncFiles([](const QString&) { return true; });
    EXPECT_EQ(ImportList().size(), 3);
    EXPECT_EQ(Rows(QStringLiteral("SELECT UNICKID FROM RECORDS ORDER BY UNICKID")),
              (QStringList{QStringLiteral("FIRST"), QStringLiteral("LAST"), QStringLiteral("LOCAL")}));
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(middle));
    EXPECT_FALSE(QFile::exists(last));
    // (the data module shows SQLite's words first)
    EXPECT_EQ(Errors, (QStringList{QStringLiteral("database disk image is malformed"),
                                   QStringLiteral("File incorrect or corrupt\n2.s3db: it cannot be opened as a database")}));
}
