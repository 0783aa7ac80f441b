/*
 * Checks DatabaseFileCheck against files in a temporary home: each case writes a sound multi-page
 * database with a version row, damages it one way, and matches the fault text from HeaderFault or
 * Probe by substring. Probe is also checked for reading the version, finding damage past a sound
 * header, and adding no files beside the database.
 */
#include "DatabaseFixtures.h"
#include "TempHome.h"
#include "core/db/DatabaseFileCheck.h"
#include "core/db/SqliteConnection.h"

#include <QDir>
#include <QFile>
#include <functional>

using namespace qm;

namespace {
class DatabaseFileCheckTest : public test::TTempHomeTest {
protected:
    // A sound database of many pages with a version row.
    QString Sound(const QString& name, int version = 110) const
    {
        return test::WriteSoundDatabase(Home.Root() + QLatin1Char('/') + name, version, 300);
    }
    // Overwrites in place without changing the size; a failed ASSERT here ends only Patch, not the
    // test.
    static void Patch(const QString& path, qint64 at, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(at);
        f.write(bytes);
    }
};
} // namespace

TEST_F(DatabaseFileCheckTest, TheHeaderTellsEmptyForeignAndTruncatedFilesApart)
{
    struct TCase {
        const char* Name;
        std::function<void(const QString& path)> Make;
        const char* Fault; // empty: sound
    } cases[] = {
        {"sound", [](const QString&) {}, ""},
        {"missing", [](const QString& p) { QFile::remove(p); }, "the file is missing"},
        {"a folder", [](const QString& p) { QFile::remove(p); QDir().mkpath(p); }, "it is not a file"},
        {"empty", [](const QString& p) { QFile(p).resize(0); }, "the file is empty"},
        {"text", [](const QString& p) { QFile f(p); f.open(QIODevice::WriteOnly | QIODevice::Truncate); f.write("hello"); }, "not a database"},
        {"header only", [](const QString& p) { QFile(p).resize(60); }, "the file is truncated: 60 bytes"},
        {"cut inside a page", [](const QString& p) { QFile(p).resize(4096 * 5 + 700); }, "not a whole number of 4096-byte pages"},
        {"cut at a page boundary", [](const QString& p) { QFile(p).resize(4096 * 5); }, "the file is truncated: 20480 of"},
        {"page size damaged", [](const QString& p) { Patch(p, 16, QByteArray("\x03\x00", 2)); }, "header is damaged"},
    };
    // The counter gives every case its own file; the page-size case writes 0x0300, 768, to the
    // big-endian field at offset 16, which is not a power of two.
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Sound(QStringLiteral("db%1.s3db").arg(++n));
        c.Make(path);
        const QString fault = DatabaseFileCheck::HeaderFault(path);
        // An empty Fault string marks the one case that must give no fault.
        if (*c.Fault == 0)
            EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
        else
            EXPECT_TRUE(fault.contains(QLatin1String(c.Fault))) << fault.toStdString();
    }
}

TEST_F(DatabaseFileCheckTest, TheProbeReadsTheVersionAndFindsDamageInsideAndLeavesTheFileAlone)
{
    const QString newer = Sound(QStringLiteral("newer.s3db"), 999);
    const DatabaseFileCheck::TProbe probe = DatabaseFileCheck::Probe(newer);
    EXPECT_TRUE(probe.Fault.isEmpty()) << probe.Fault.toStdString();
    EXPECT_EQ(probe.Version, 999);
    // Only the database itself may remain: the probe leaves no journal or log file beside it.
    EXPECT_EQ(QDir(Home.Root()).entryList({QStringLiteral("newer*")}, QDir::Files), QStringList{QStringLiteral("newer.s3db")});

    // A page in the middle overwritten: the header is fine, the content is not.
    const QString damaged = Sound(QStringLiteral("damaged.s3db"));
    // The fourth page is filled with 0x5a while the header page stays intact.
    Patch(damaged, 4096 * 3, QByteArray(4096, '\x5a'));
    ASSERT_TRUE(DatabaseFileCheck::HeaderFault(damaged).isEmpty());
    EXPECT_FALSE(DatabaseFileCheck::Probe(damaged).Fault.isEmpty());

    // Without a version table: a database that has not been built yet.
    const QString bare = Home.Root() + QStringLiteral("/bare.s3db");
    {
        // The block closes the connection before the file is probed.
        TSqliteConnection db;
        db.Open(bare);
        db.Exec(QStringLiteral("CREATE TABLE OTHER (X)"));
    }
    EXPECT_EQ(DatabaseFileCheck::Probe(bare).Version, 0);
    EXPECT_TRUE(DatabaseFileCheck::Probe(bare).Fault.isEmpty());

    // An empty file, which SQLite would read as a new database, is none.
    const QString empty = Home.Root() + QStringLiteral("/empty.s3db");
    // The temporary QFile creates a zero-length file and closes it at once.
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_EQ(DatabaseFileCheck::Probe(empty).Fault, QStringLiteral("the file is empty"));
}
