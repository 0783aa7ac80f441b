/*
 * Tests the identity record of a device, its zipped file and a registry of devices kept in the
 * DEVICES table. Each test gets a fresh user database in a temporary home, with the current
 * schema, and every reported error message is collected in a list. Helper methods write identity
 * files either as raw record bytes or through DeviceIdentityFile::Write. They also read the table
 * back as "MAC|NAME" strings in insertion order. The tests cover encoding, the file as stock zip
 * tools read it, Windows-1252 names, a table of import cases, the rows of both modes, and rename,
 * delete and undo.
 */
#include "QtText.h"
#include "SqlRows.h"
#include "TempHome.h"
#include "core/AppSettings.h"
#include "core/ErrorReporter.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"
#include "core/zip/FileToZip.h"
#include "exchange/devices/DeviceIdentityFile.h"
#include "exchange/devices/DeviceRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>
#include <functional>

using namespace qm;

namespace {

// The identity every registry here is built with, standing for this device; its MAC is the one an
// import of its own file must refuse.
const TDeviceIdentity kOwn{QStringLiteral("PC-1"), QStringLiteral("00:1A:2B:3C:4D:5E")};
const QString kLaptopMac = QStringLiteral("11:11:11:11:11:11");

// Runs an external tool for at most 30 seconds and returns its standard output as Latin-1; a tool
// that cannot start yields an empty string, so the expectations on it fail.
QString Output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromLatin1(p.readAllStandardOutput());
}

class DeviceRegistryTest : public test::TTempHomeTest {
protected:
    void SetUp() override
    {
        Db.Open(Home.Root() + QStringLiteral("/user.s3db"));
        UserSchema::CreateCurrent(Db);
        // Errors gathers each reported message so a case can compare them; TearDown resets the
        // sink so no later code writes into the list of a destroyed fixture.
        SetErrorMessageSink([this](const QString& text) { Errors << text; });
    }
    void TearDown() override { SetErrorMessageSink({}); }

    // Writes the bytes unchanged and unzipped, so the import must also accept or reject a plain
    // record; the open result is not checked.
    QString Bare(const QString& name, const QByteArray& record)
    {
        const QString path = Home.Root() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(record);
        return path;
    }
    QString Zipped(const QString& name, const TDeviceIdentity& identity)
    {
        const QString path = Home.Root() + QLatin1Char('/') + name;
        EXPECT_TRUE(DeviceIdentityFile::Write(path, identity));
        return path;
    }
    // Ordering by ID, then rowid, gives the rows in the order they were inserted, which the
    // expected lists rely on.
    QStringList Devices() { return test::Rows(Db, QStringLiteral("SELECT MAC, NAME FROM DEVICES ORDER BY ID, rowid")); }

    TSqliteConnection Db;
    QStringList Errors;
};

} // namespace

TEST_F(DeviceRegistryTest, TheIdentityRecordAndItsFile)
{
    const QByteArray record = DeviceIdentityFile::Encode(kOwn);
    // 29 bytes: a 4-byte little-endian length of 4, the 4 bytes "PC-1", a length of 17 (0x11) and
    // the 17-character MAC.
    EXPECT_EQ(record.size(), 29);
    EXPECT_EQ(record, QByteArray::fromHex("04000000") + "PC-1" + QByteArray::fromHex("11000000") + "00:1A:2B:3C:4D:5E");

    // Both ':' and '/' become '_' in the file name, and ".qdi" is appended.
    EXPECT_EQ(DeviceIdentityFile::FileName(QStringLiteral("a:b/c")), QStringLiteral("a_b_c.qdi"));
    auto own = TOwnIdentityFile::Create(TDeviceIdentity{QStringLiteral("a:b/c"), kOwn.Mac});
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(QFileInfo(own->Path()).fileName(), QStringLiteral("a_b_c.qdi"));
    // A folder of its own, private to the user.
    EXPECT_EQ(QFileInfo(QFileInfo(own->Path()).absolutePath()).permissions() & 0x0077, QFile::Permissions());

    // Read back by the stock tools: one stored entry, encrypted, the record.
    const QString path = own->Path();
    // " stor " in the listing marks an entry kept without compression.
    const QString listing = Output(QStringLiteral("zipinfo"), {path});
    EXPECT_TRUE(listing.contains(QLatin1String(" stor "))) << listing.toStdString();
    QProcess unzip;
    // -P gives the password and -p prints the entry to standard output, so the bytes compared
    // below are the decrypted record.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-P"), AppSettings::DeviceIdentityPassword(), QStringLiteral("-p"), path});
    unzip.waitForFinished(30000);
    // Only the file name is cleaned: the record still holds the name "a:b/c" (length 5) as given.
    EXPECT_EQ(unzip.readAllStandardOutput(),
              QByteArray::fromHex("05000000") + "a:b/c" + QByteArray::fromHex("11000000") + "00:1A:2B:3C:4D:5E");
    const QString folder = QFileInfo(path).absolutePath();
    // Destroying the object removes the folder it created.
    own.reset();
    EXPECT_FALSE(QFileInfo::exists(folder)); // goes with the object
}

TEST_F(DeviceRegistryTest, NamesTravelInWindows1252)
{
    const TDeviceIdentity identity{QString::fromUtf8("Café €‚™"), QStringLiteral("AA")};
    const QByteArray record = DeviceIdentityFile::Encode(identity);
    // The 8 characters take one byte each in Windows-1252 (é is E9, € is 80, ‚ is 82, ™ is 99), so
    // the length is 8 and the first 12 bytes are prefix plus name.
    EXPECT_EQ(record.left(12), QByteArray::fromHex("08000000") + QByteArray("Caf\xE9 \x80\x82\x99"));
    const auto back = DeviceIdentityFile::Decode(record);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Name, identity.Name);
    // Characters with no Windows-1252 byte come back as '?', one per character.
    EXPECT_EQ(DeviceIdentityFile::Decode(DeviceIdentityFile::Encode({QString::fromUtf8("日本"), QStringLiteral("B")}))->Name,
              QStringLiteral("??"));
}

TEST_F(DeviceRegistryTest, ImportingAnIdentityFile)
{
    // Builds a record whose length prefix claims the given size while only "PC-2" follows; with
    // 0xFFFFFFF0 the import must refuse it and add no row.
    const auto lengthOnly = [](quint32 length) {
        QByteArray r(4, '\0');
        qToLittleEndian<quint32>(length, r.data());
        return r + "PC-2";
    };
    // Cell text of the laptop row, used below to ask for its delete before each import.
    const QString laptop = TDeviceRegistry::CellText(kLaptopMac, QStringLiteral("Laptop"));
    // Each case gives a file factory, the MAC to replace (empty for a plain import), the expected
    // result, the DEVICES rows afterwards and the expected error messages, each of which ends with
    // the file path.
    const struct {
        const char* name;
        std::function<QString()> file;
        QString replace;
        bool accepted;
        QStringList devices;
        QStringList errors;
    } cases[] = {
        {"this device's own file", [this] { return Zipped(QStringLiteral("own.qdi"), kOwn); }, {},
         false, {kLaptopMac + QStringLiteral("|Laptop")}, {}},
        {"a device already listed",
         [this] { return Zipped(QStringLiteral("l.qdi"), {QStringLiteral("Other name"), kLaptopMac}); },
         {}, false, {kLaptopMac + QStringLiteral("|Laptop")}, {}},
        {"an empty name",
         [this] { return Zipped(QStringLiteral("e.qdi"), {QString(), QStringLiteral("22:22")}); }, {},
         false, {kLaptopMac + QStringLiteral("|Laptop")}, {}},
        {"a bare record",
         [this] {
             return Bare(QStringLiteral("bare.qdi"),
                           DeviceIdentityFile::Encode({QStringLiteral("PC-2"), QStringLiteral("22:22:22:22:22:22")}));
         },
         {}, true, {kLaptopMac + QStringLiteral("|Laptop"), QStringLiteral("22:22:22:22:22:22|PC-2")}, {}},
        {"a zipped record",
         [this] {
             return Zipped(QStringLiteral("z.qdi"), {QStringLiteral("PC-3"), QStringLiteral("33:33:33:33:33:33")});
         },
         {}, true, {kLaptopMac + QStringLiteral("|Laptop"), QStringLiteral("33:33:33:33:33:33|PC-3")}, {}},
        {"a length of 0xFFFFFFF0",
         [this, lengthOnly] { return Bare(QStringLiteral("long.qdi"), lengthOnly(0xFFFFFFF0u)); }, {},
         false, {kLaptopMac + QStringLiteral("|Laptop")}, {}},
        {"a refused replace keeps the old row",
         [this] { return Zipped(QStringLiteral("own2.qdi"), kOwn); }, kLaptopMac, false,
         {kLaptopMac + QStringLiteral("|Laptop")}, {}},
        {"the listed device through its own Import",
         [this] {
             return Zipped(QStringLiteral("again.qdi"), {QStringLiteral("Laptop again"), kLaptopMac});
         },
         kLaptopMac, true, {kLaptopMac + QStringLiteral("|Laptop again")}, {}},
        {"another device in the laptop's row",
         [this] {
             return Zipped(QStringLiteral("new.qdi"), {QStringLiteral("PC-4"), QStringLiteral("44:44:44:44:44:44")});
         },
         kLaptopMac, true, {QStringLiteral("44:44:44:44:44:44|PC-4")}, {}},
        {"a MAC made to look like SQL",
         [this] {
             return Zipped(QStringLiteral("sql.qdi"), {QStringLiteral("Sly"), QStringLiteral("x\" OR \"1\"=\"1")});
         },
         {}, true, {kLaptopMac + QStringLiteral("|Laptop"), QStringLiteral("x\" OR \"1\"=\"1|Sly")}, {}},
        {"another password",
         [this] {
             const QString path = Bare(QStringLiteral("pw.qdi"), DeviceIdentityFile::Encode({QStringLiteral("PC-5"), QStringLiteral("55")}));
             EXPECT_TRUE(FileToZip(path, path, QStringLiteral("not the password")));
             return path;
         },
         {}, false, {kLaptopMac + QStringLiteral("|Laptop")}, {QStringLiteral("Unable import destination ")}},
        {"a missing file", [this] { return Home.Root() + QStringLiteral("/missing.qdi"); }, {}, false,
         {kLaptopMac + QStringLiteral("|Laptop")}, {}},
        // The row separator in a field would cut a row at the wrong place:
        // a later delete of "Evil" would remove the laptop.
        {"a MAC holding the row separator",
         [this] {
             return Zipped(QStringLiteral("sep.qdi"), {QStringLiteral("Evil"), kLaptopMac + QStringLiteral("##**##x")});
         },
         {}, false, {kLaptopMac + QStringLiteral("|Laptop")}, {}},
        {"a name holding the row separator",
         [this] {
             return Zipped(QStringLiteral("sep2.qdi"), {QStringLiteral("a##**##b"), QStringLiteral("66:66:66:66:66:66")});
         },
         {}, false, {kLaptopMac + QStringLiteral("|Laptop")}, {}},
    };
    // Every case starts from a table holding only the laptop, with no earlier errors.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Db.Exec(QStringLiteral("DELETE FROM DEVICES"));
        TDeviceRegistry registry(Db, kOwn);
        registry.Insert(QStringLiteral("Laptop"), kLaptopMac);
        Errors.clear();
        // A delete is pending before every import; the check at the end expects an import of an
        // existing file to leave no undo data.
        registry.AskDelete(laptop);
        const QString path = c.file();
        // Whatever the result, the import must empty MacForReplace again.
        registry.MacForReplace = c.replace;
        EXPECT_EQ(registry.DoImportDevIDFile(path), c.accepted);
        EXPECT_EQ(Devices(), c.devices);
        EXPECT_TRUE(registry.MacForReplace.isEmpty());
        ASSERT_EQ(Errors.size(), c.errors.size());
        for (int i = 0; i < Errors.size(); ++i)
            EXPECT_EQ(Errors[i], c.errors[i] + path);
        // The missing-file case has nothing to import, so the undo state is not checked for it.
        if (QFile::exists(path)) {
            EXPECT_TRUE(registry.UndoData().isEmpty()); // an import ends the undo
        }
    }
}

TEST_F(DeviceRegistryTest, TheRowsOfBothModes)
{
    TDeviceRegistry registry(Db, kOwn);
    // Outside sync mode the list is this device, then empty filler rows up to ten, and the first
    // editable row is 1.
    QStringList expected{kOwn.Mac + QStringLiteral("##**##PC-1")};
    for (int i = 1; i < 10; ++i)
        expected << QString();
    EXPECT_EQ(registry.PrepareRows(), expected);
    EXPECT_EQ(registry.FirstRow(), 1);
    registry.SetIsSync(true);
    // In sync mode neither this device nor filler rows appear, so editing starts at row 0.
    EXPECT_EQ(registry.PrepareRows(), QStringList());
    EXPECT_EQ(registry.FirstRow(), 0);

    for (int i = 0; i < 12; ++i)
        registry.Insert(QStringLiteral("Device %1").arg(i), QStringLiteral("MAC%1").arg(i));
    EXPECT_EQ(registry.PrepareRows().size(), 12);
    EXPECT_EQ(registry.PrepareRows().first(), QStringLiteral("MAC0##**##Device 0"));
    registry.SetIsSync(false);
    // 12 devices plus this device make 13 rows, more than ten, so no filler is added.
    EXPECT_EQ(registry.PrepareRows().size(), 13); // more than ten: no filler rows

    // Row 0 is this device, filler rows hold no device.
    EXPECT_FALSE(registry.CanChange(0, registry.PrepareRows()[0]));
    // Row 1 holds a listed device, so it may change; row 0 and an empty filler row may not.
    EXPECT_TRUE(registry.CanChange(1, registry.PrepareRows()[1]));
    EXPECT_FALSE(registry.CanChange(5, QString()));
    // Text without the separator is taken whole as the MAC, with an empty name.
    EXPECT_EQ(TDeviceRegistry::CellMac(QStringLiteral("no separator")), QStringLiteral("no separator"));
    EXPECT_EQ(TDeviceRegistry::CellName(QStringLiteral("no separator")), QString());
}

TEST_F(DeviceRegistryTest, RenameDeleteAndUndo)
{
    TDeviceRegistry registry(Db, kOwn);
    registry.Insert(QStringLiteral("Laptop"), kLaptopMac);
    registry.Insert(QStringLiteral("Phone"), QStringLiteral("MAC\"2"));
    const QString laptop = TDeviceRegistry::CellText(kLaptopMac, QStringLiteral("Laptop"));

    // An empty new name changes nothing and returns the old cell text.
    EXPECT_EQ(registry.SaveName(laptop, QString()), laptop); // emptied: the old name stays
    // Quotes in names and MACs are stored and returned verbatim.
    const QString renamed = registry.SaveName(laptop, QStringLiteral("Work \"laptop\""));
    EXPECT_EQ(renamed, kLaptopMac + QStringLiteral("##**##Work \"laptop\""));
    EXPECT_EQ(registry.SaveName(QStringLiteral("MAC\"2##**##Phone"), QStringLiteral("Phone 2")),
              QStringLiteral("MAC\"2##**##Phone 2"));
    EXPECT_EQ(Devices(), (QStringList{kLaptopMac + QStringLiteral("|Work \"laptop\""), QStringLiteral("MAC\"2|Phone 2")}));

    // The prompt wraps the name in quotes without escaping the quotes inside it.
    EXPECT_EQ(registry.AskDelete(renamed), QStringLiteral("Delete \"Work \"laptop\"\"?"));
    registry.ConfirmDelete();
    EXPECT_EQ(Devices(), QStringList{QStringLiteral("MAC\"2|Phone 2")});
    // Recover restores the last confirmed delete once; a second call finds nothing.
    EXPECT_TRUE(registry.Recover());
    EXPECT_EQ(Devices().size(), 2);
    EXPECT_FALSE(registry.Recover()); // only the last delete, once

    registry.AskDelete(QStringLiteral("MAC\"2##**##Phone 2"));
    // A cancelled delete removes nothing and leaves nothing to recover.
    registry.CancelDelete();
    EXPECT_FALSE(registry.Recover());
    EXPECT_EQ(Devices().size(), 2);
}
