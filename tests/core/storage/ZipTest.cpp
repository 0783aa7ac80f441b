/*
 * Exercises TZip, the zip writer and reader, along with FileToZip and MatchesFileMask, inside a
 * temporary home whose log clock is fixed, so every failure sentence can be read back from one
 * day's log file. Archives come from TZip's zipper, from libzip called directly, from crafted byte
 * layouts, or from the stock zip tool. They are read back through TZip's unzipper, the stock unzip
 * and zipinfo tools, or libzip, and the tests check the files on disk, the log, and the size
 * limits. A writer is used as Open, then Add calls, then Close. A reader is used as Open, then
 * FileList, then Extract calls; an index-based extraction made before FileList is refused as out
 * of range. Extraction limits come both from AppSettings and from the reader's own arguments, and
 * several tests change the setting and remove it again.
 */
#include "CraftedZip.h"
#include "StorageTestUtil.h"
#include "TempHome.h"
#include "core/AppSettings.h"
#include "core/zip/FileToZip.h"
#include "core/zip/Zip.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

using namespace qm;
using namespace qm::test;

namespace {

// The moment the fixture's log clock reports; LogMessages opens the log file named for its date,
// so every entry written by these tests lands in that one file.
const QDateTime kZipNow(QDate(2020, 6, 1), QTime(9, 0));
// Password for every encrypted archive here; the stock unzip and zip tools receive it through -P,
// so both sides use the same bytes.
const QString kPassword = QStringLiteral("#Lq]fJN42z_B,k8u?G/o-(T#w");

// Every test works below the z folder of the temporary home that TTempHomeTest provides, and reads
// the log through LogMessages.
class ZipTest : public TTempHomeTest {
protected:
    // Maps a relative path into the z folder; P(QString()) gives the folder itself with a trailing
    // slash, which is also used as a working directory.
    QString P(const QString& rel) const { return Home.Root() + QStringLiteral("/z/") + rel; }
    // Writes data below the z folder, creating the parent folders first, so that nested paths such
    // as src/sub/deeper/c.txt can be made in one call.
    void Make(const QString& rel, const QByteArray& data) const
    {
        QDir().mkpath(QFileInfo(P(rel)).absolutePath());
        WriteFile(P(rel), data);
    }
    // Messages of the log's entries, in order.
    QStringList LogMessages() const
    {
        // Entries are separated by the sequence "\r\r\n". Only lines that start with '[' and
        // contain "] " count, and the message is what follows the first "] ", so a line such as
        // "[stamp] Unable to close." yields "Unable to close.".
        QStringList out;
        const QString text = QString::fromUtf8(ReadAll(LogFilePath(kZipNow.date())));
        for (QString line : text.split(QStringLiteral("\r\r\n"), Qt::SkipEmptyParts)) {
            line = line.trimmed();
            const qsizetype at = line.indexOf(QStringLiteral("] "));
            if (line.startsWith(QLatin1Char('[')) && at > 0)
                out << line.mid(at + 2);
        }
        return out;
    }
    // Lists files, hidden and system ones included, recursively and relative to dir, then sorts
    // them so comparisons do not depend on directory order; a folder with no files in it, or no
    // folder at all, gives an empty list.
    QStringList FilesBelow(const QString& dir) const
    {
        QStringList out;
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(dir).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    // Fixes the log time at kZipNow for the fixture's whole lifetime, which keeps LogMessages
    // pointed at a single file.
    TFixedLogClock Clock{kZipNow};
};

TEST_F(ZipTest, RoundTripOfStoredEncryptedEntries)
{
    // Four source files: a.txt and c.txt match *.txt, b.bin is added on its own, and skip.log
    // matches nothing, so it never reaches FileList.
    Make("src/a.txt", "alpha");
    Make("src/sub/b.bin", QByteArray(70000, '\x7f'));
    // An empty file three levels deep; AddFiles keeps its path relative to src, so the entry is
    // named sub/deeper/c.txt.
    Make("src/sub/deeper/c.txt", "");
    Make("src/skip.log", "not matched");
    QList<quint8> progress;
    {
        TZip zip = TZip::CreateZipper();
        // Collects every percentage the writer reports; the test requires only that there is at
        // least one report and that the last one is 100.
        zip.OnProgress = [&progress](quint8 p) { progress << p; };
        ASSERT_TRUE(zip.Open(P("out/archive.zip"), kPassword));
        EXPECT_TRUE(zip.IsEncrypted());
        EXPECT_TRUE(zip.AddFiles(QStringLiteral("*.txt"), P("src")));
        // AddFile stores b.bin under its bare name rather than sub/b.bin, as the FileList check
        // below shows.
        EXPECT_TRUE(zip.AddFile(P("src/sub/b.bin")));
        QBuffer stream;
        stream.setData("from a stream");
        stream.open(QIODevice::ReadOnly);
        stream.seek(5); // the whole stream is taken, from its start
        EXPECT_TRUE(zip.AddStream(QStringLiteral("stream.dat"), &stream));
        // FileList follows the order in which entries were added: the AddFiles matches first, then
        // b.bin, then the stream.
        EXPECT_EQ(zip.FileList(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/deeper/c.txt"),
                                               QStringLiteral("b.bin"), QStringLiteral("stream.dat")}));
        // Close writes the archive. The block then ends, so the writer is destroyed before the
        // archive is inspected and reopened.
        ASSERT_TRUE(zip.Close());
    }
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 100);
    // After Close only archive.zip remains in out, so no working file from the write is left
    // beside it.
    EXPECT_EQ(FilesBelow(P("out")), QStringList{QStringLiteral("archive.zip")}); // no temporary left
    // The written archive grants no read permission to group or others.
    EXPECT_EQ(QFileInfo(P("out/archive.zip")).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    TZip reader = TZip::CreateUnzipper();
    ASSERT_TRUE(reader.Open(P("out/archive.zip"), kPassword));
    EXPECT_TRUE(reader.IsEncrypted());
    const QStringList names = reader.FileList();
    ASSERT_EQ(names.size(), 4);
    // FileList's order gives the index that ExtractFile needs; indexOf finds the one for b.bin.
    ASSERT_TRUE(reader.ExtractFile(int(names.indexOf(QStringLiteral("b.bin"))), P("back/b.bin")));
    EXPECT_EQ(ReadAll(P("back/b.bin")), QByteArray(70000, '\x7f'));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(reader.ExtractStream(QStringLiteral("stream.dat"), &out));
    EXPECT_EQ(out.data(), QByteArray("from a stream"));
    // "*.*" also matches names without a dot (see FileMaskTest), so all four entries come out, and
    // the sub/deeper folders are recreated under all.
    ASSERT_TRUE(reader.ExtractFiles(QStringLiteral("*.*"), P("all")));
    EXPECT_EQ(FilesBelow(P("all")), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.bin"),
                                                 QStringLiteral("stream.dat"), QStringLiteral("sub/deeper/c.txt")}));
    EXPECT_EQ(ReadAll(P("all/a.txt")), QByteArray("alpha"));
    EXPECT_TRUE(reader.Close());
    // A successful round trip logs nothing; if it does not, the failure message prints the logged
    // lines.
    EXPECT_TRUE(LogMessages().isEmpty()) << LogMessages().join(QLatin1Char('\n')).toStdString();

    // Stored, traditional encryption: what the format promises.
    int error = 0;
    // libzip opens the archive directly so that the on-disk format is checked apart from TZip:
    // every entry must be stored, not deflated, and encrypted with the traditional PKWARE scheme.
    zip_t* raw = zip_open(QFile::encodeName(P("out/archive.zip")).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(raw, nullptr);
    for (zip_int64_t i = 0; i < zip_get_num_entries(raw, 0); ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(raw, zip_uint64_t(i), 0, &st), 0);
        EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
        EXPECT_EQ(st.encryption_method, ZIP_EM_TRAD_PKWARE);
    }
    // The archive was opened read-only, so zip_discard releases it without writing anything.
    zip_discard(raw);
}

TEST_F(ZipTest, StockUnzipOpensOurArchivesAndWeOpenStockZipArchives)
{
    // FileToZip packs doc.txt under its own name, which is the entry name unzip -p is asked for
    // below.
    Make("doc.txt", "stock tools agree");
    ASSERT_TRUE(FileToZip(P("doc.txt"), P("ours.zip"), kPassword));
    // unzip -t decrypts each entry and checks its checksum; an exit code of 0 means both steps
    // succeeded.
    const TToolResult test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-P"), kPassword, QStringLiteral("-t"), P("ours.zip")});
    EXPECT_EQ(test.ExitCode, 0) << test.Output.constData();
    const TToolResult cat = RunTool(QStringLiteral("unzip"), {QStringLiteral("-P"), kPassword, QStringLiteral("-p"), P("ours.zip"), QStringLiteral("doc.txt")});
    EXPECT_EQ(cat.Output, QByteArray("stock tools agree"));
    // The verbose listing names each entry's method; our writer's entries show up as Stored.
    const TToolResult listing = RunTool(QStringLiteral("unzip"), {QStringLiteral("-v"), P("ours.zip")});
    EXPECT_TRUE(listing.Output.contains("Stored")) << listing.Output.constData();
    // With the wrong password, only the output is compared, and it must not be the plain text.
    const TToolResult wrong = RunTool(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("wrong"), QStringLiteral("-p"), P("ours.zip"), QStringLiteral("doc.txt")});
    EXPECT_NE(wrong.Output, QByteArray("stock tools agree"));

    struct TCase {
        const char* Name;
        QStringList Args;
        QString Password;
        bool Encrypted;
    };
    // Two archives made by the stock zip tool: -0 stores the file with a password, and -9 deflates
    // it without one.
    const std::vector<TCase> cases = {
        {"stored, encrypted", {QStringLiteral("-0"), QStringLiteral("-P"), kPassword}, kPassword, true},
        {"deflated, plain", {QStringLiteral("-9")}, QString(), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The Encrypted flag keeps the two cases' archives and output folders apart.
        const QString archive = P(QStringLiteral("stock-%1.zip").arg(c.Encrypted));
        // zip runs with the z folder as its working directory, so the entry is named doc.txt
        // rather than carrying a full path.
        const TToolResult made = RunTool(QStringLiteral("zip"), c.Args + QStringList{QStringLiteral("-r"), archive, QStringLiteral("doc.txt")}, P(QString()));
        ASSERT_EQ(made.ExitCode, 0) << made.Output.constData();
        TZip reader = TZip::CreateUnzipper();
        // The plain case passes an empty password, and opening still succeeds.
        ASSERT_TRUE(reader.Open(archive, c.Password));
        // IsEncrypted must report what the stock tool wrote: true for the -P archive, false for
        // the plain one.
        EXPECT_EQ(reader.IsEncrypted(), c.Encrypted);
        EXPECT_EQ(reader.FileList(), QStringList{QStringLiteral("doc.txt")});
        ASSERT_TRUE(reader.ExtractFile(0, P(QStringLiteral("x-%1/doc.txt").arg(c.Encrypted))));
        EXPECT_EQ(ReadAll(P(QStringLiteral("x-%1/doc.txt").arg(c.Encrypted))), QByteArray("stock tools agree"));
    }
}

TEST_F(ZipTest, ExtractionNeverWritesOutsideItsFolder)
{
    // An archive as an attacker would build it.
    const QString archive = P("evil.zip");
    QDir().mkpath(P(QString()));
    int error = 0;
    zip_t* raw = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(raw, nullptr);
    // Adds an entry with a Unix mode placed in the upper 16 bits of its external attributes; with
    // S_IFLNK the entry becomes a symbolic link whose data is its target path.
    const auto add = [raw](const char* name, const char* data, zip_uint32_t mode) {
        zip_source_t* src = zip_source_buffer(raw, data, strlen(data), 0);
        const zip_int64_t i = zip_file_add(raw, name, src, 0);
        ASSERT_GE(i, 0) << name;
        zip_file_set_external_attributes(raw, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, mode << 16);
    };
    // The absolute path that the link entry points to; the outside folder must still hold no files
    // at the end.
    const QByteArray outside = P("outside").toUtf8();
    QDir().mkpath(P("outside"));
    add("good/ok.txt", "fine", S_IFREG | 0644);
    // These entry names climb out with "..", are absolute, carry a drive letter, or use a
    // backslash before "..".
    add("../escape.txt", "x", S_IFREG | 0644);
    add("a/../../escape2.txt", "x", S_IFREG | 0644);
    add("/tmp/qm-absolute.txt", "x", S_IFREG | 0644);
    add("C:/windows.txt", "x", S_IFREG | 0644);
    add("..\\backslash.txt", "x", S_IFREG | 0644);
    // A link entry pointing outside the target, followed by an entry whose path runs through that
    // link.
    add("link", outside.constData(), S_IFLNK | 0777);
    add("link/through.txt", "x", S_IFREG | 0644);
    ASSERT_EQ(zip_close(raw), 0);

    // A link planted in the target before extraction is not followed either.
    QDir().mkpath(P("target"));
    // A link planted in the target before extraction; second.zip holds an ordinary-looking entry
    // whose path passes through it.
    ASSERT_TRUE(QFile::link(P("outside"), P("target/planted")));
    {
        zip_t* second = zip_open(QFile::encodeName(P("second.zip")).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        // Only zip_close is checked here; a failed add would show up as a missing entry in the log
        // assertion below.
        zip_file_add(second, "planted/into.txt", zip_source_buffer(second, "x", 1, 0), 0);
        ASSERT_EQ(zip_close(second), 0);
    }

    // Both archives are extracted into the same target. ExtractFiles returns false because entries
    // were skipped, yet the acceptable entry good/ok.txt is still written.
    for (const QString& file : {archive, P("second.zip")}) {
        TZip reader = TZip::CreateUnzipper();
        ASSERT_TRUE(reader.Open(file));
        EXPECT_FALSE(reader.ExtractFiles(QStringLiteral("*"), P("target")));
    }
    EXPECT_EQ(ReadAll(P("target/good/ok.txt")), QByteArray("fine"));
    // Nothing reached the outside folder, either through the archive's link or through the planted
    // one.
    EXPECT_EQ(FilesBelow(P("outside")), QStringList());
    EXPECT_FALSE(QFileInfo::exists(P("escape.txt")));
    EXPECT_FALSE(QFileInfo::exists(P("escape2.txt")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/qm-absolute.txt")));
    // The link entry did not become a symbolic link in the target.
    EXPECT_FALSE(QFileInfo(P("target/link")).isSymLink());
    const QStringList log = LogMessages();
    // Each refused name is logged with the same sentence followed by the name as stored;
    // link/through.txt is not among the names checked.
    for (const char* name : {"../escape.txt", "a/../../escape2.txt", "/tmp/qm-absolute.txt", "C:/windows.txt",
                             "..\\backslash.txt", "link", "planted/into.txt"})
        EXPECT_TRUE(log.contains(QStringLiteral("Unable to extract files. Unsafe entry skipped: ") + QLatin1String(name)))
            << name;
}

TEST_F(ZipTest, AWriterWithAFailedAddLeavesTheTargetUntouched)
{
    // only-copy.zip holds the bytes ORIGINAL, which every failed writer below must leave as they
    // are.
    Make("only-copy.zip", "ORIGINAL");
    Make("present.txt", "p");
    // Each case makes some Add calls on a writer open on only-copy.zip, and then Close must fail
    // with the given sentence.
    struct TCase {
        const char* Name;
        std::function<void(TZip&)> Adds;
        QString Sentence;
    };
    const std::vector<TCase> cases = {
        {"missing file among good ones",
         [this](TZip& z) {
             z.AddFile(P("present.txt"));
             z.AddFile(P("absent.txt"));
         },
         QStringLiteral("Unable to close. An entry could not be added; the archive was not written.")},
        {"empty stream name",
         [](TZip& z) { z.AddStream(QString(), QByteArray("x")); },
         QStringLiteral("Unable to close. An entry could not be added; the archive was not written.")},
        {"nothing added", [](TZip&) {},
         QStringLiteral("Unable to close. Nothing was added; the archive was not written.")},
        {"file vanishes before the archive is written",
         [this](TZip& z) {
             // vanishing.txt exists when AddFile is called and is removed before Close, so the
             // failure only shows when the archive is written, and it logs a different sentence.
             Make("vanishing.txt", "v");
             z.AddFile(P("vanishing.txt"));
             QFile::remove(P("vanishing.txt"));
         },
         QStringLiteral("Unable to close. Error while closing.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TZip zip = TZip::CreateZipper();
        ASSERT_TRUE(zip.Open(P("only-copy.zip"), kPassword));
        // The Add results are ignored here; the outcome is judged only by Close, the log, and the
        // files on disk.
        c.Adds(zip);
        EXPECT_FALSE(zip.Close());
        EXPECT_EQ(LogMessages().last(), c.Sentence);
        EXPECT_EQ(ReadAll(P("only-copy.zip")), QByteArray("ORIGINAL"));
        // After each case the folder holds only the two files made at the start: no output
        // archive, no leftover of the write, and no vanishing.txt.
        EXPECT_EQ(FilesBelow(P(QString())), (QStringList{QStringLiteral("only-copy.zip"), QStringLiteral("present.txt")}));
    }
}

TEST_F(ZipTest, EdgeCases)
{
    // A failed open stays closed.
    Make("blocker", "a file, not a folder");
    TZip blocked = TZip::CreateZipper();
    EXPECT_FALSE(blocked.Open(P("blocker/sub/out.zip")));
    EXPECT_FALSE(blocked.IsOpened());
    EXPECT_EQ(LogMessages().last(), QStringLiteral("Unable to open. Unable to create a new archive."));
    // Close after a failed Open is refused with its own sentence, because the writer never became
    // open.
    EXPECT_FALSE(blocked.Close());
    EXPECT_EQ(LogMessages().last(), QStringLiteral("Unable to close. Zip file is not opened."));

    // The target may be the file being added.
    Make("self.s3db", "database bytes");
    // Source and target are the same path: self.s3db is replaced by an archive that holds its
    // former contents under the name self.s3db.
    ASSERT_TRUE(FileToZip(P("self.s3db"), P("self.s3db"), kPassword));
    TZip self = TZip::CreateUnzipper();
    ASSERT_TRUE(self.Open(P("self.s3db"), kPassword));
    EXPECT_EQ(self.ExtractFile(0, P("never.txt")), false); // FileList not read yet
    EXPECT_EQ(LogMessages().last(), QStringLiteral("Unable to extract file. Index out of range."));
    // Once FileList has loaded the entries, index 0 is valid and the same call succeeds.
    EXPECT_EQ(self.FileList(), QStringList{QStringLiteral("self.s3db")});
    ASSERT_TRUE(self.ExtractFile(0, P("plain.s3db")));
    EXPECT_EQ(ReadAll(P("plain.s3db")), QByteArray("database bytes"));
    self.Close();

    // A wrong password extracts nothing and keeps what lies at the target.
    Make("kept.txt", "KEPT");
    TZip wrong = TZip::CreateUnzipper();
    // Open accepts the wrong password; the failure only appears when an entry is decrypted.
    ASSERT_TRUE(wrong.Open(P("self.s3db"), QStringLiteral("not the password")));
    // Loading the list makes index 0 valid, so the refusal below comes from the password and not
    // from the index.
    wrong.FileList();
    // The failed extraction leaves the target's previous contents in place.
    EXPECT_FALSE(wrong.ExtractFile(0, P("kept.txt")));
    EXPECT_EQ(ReadAll(P("kept.txt")), QByteArray("KEPT"));

    // A writer without a password encrypts nothing; a destroyed open writer
    // still writes its archive.
    {
        TZip plain = TZip::CreateZipper();
        ASSERT_TRUE(plain.Open(P("plain.zip")));
        EXPECT_FALSE(plain.IsEncrypted());
        plain.AddStream(QStringLiteral("x.txt"), QByteArray("x"));
    }
    // The Open succeeding here proves the destroyed writer left plain.zip behind; no password was
    // given, so nothing in it is encrypted.
    TZip check = TZip::CreateUnzipper();
    ASSERT_TRUE(check.Open(P("plain.zip")));
    EXPECT_FALSE(check.IsEncrypted());
    EXPECT_TRUE(check.Close());
    // A second Close is refused and logs the not-opened sentence.
    EXPECT_FALSE(check.Close());
    EXPECT_EQ(LogMessages().last(), QStringLiteral("Unable to close. Zip file is not opened."));

    // IsValid.
    Make("short", "PK");
    Make("text.txt", "hello world");
    EXPECT_FALSE(TZip::IsValid(P("short")));
    EXPECT_FALSE(TZip::IsValid(P("text.txt")));
    EXPECT_TRUE(TZip::IsValid(P("plain.zip")));
    // Counting the entries beforehand shows that refusing text.txt adds nothing to the log.
    const qsizetype before = LogMessages().size();
    TZip text = TZip::CreateUnzipper();
    EXPECT_FALSE(text.Open(P("text.txt")));
    EXPECT_FALSE(text.IsOpened());
    EXPECT_EQ(LogMessages().size(), before); // a text file is refused without a sentence
}

TEST_F(ZipTest, EveryFailureSentence)
{
    Make("good.zip", QByteArray());
    // good.zip, an empty file packed into itself without a password, becomes a plain archive with
    // one empty entry named good.zip, which openReader uses.
    ASSERT_TRUE(FileToZip(P("good.zip"), P("good.zip"), QString())); // a valid archive of itself
    // fake.zip starts like a zip archive but continues with text, so Open rejects it with the
    // unknown-type sentence.
    Make("fake.zip", QByteArray("PK\x03\x04 then nonsense"));
    Make("dir/file.txt", "f");
    // A write-only buffer that the extract-stream cases send their output to.
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);

    struct TCase {
        const char* Name;
        std::function<void()> Op;
        QString Sentence;
    };
    // writer and reader give unopened objects, while openReader and openWriter give objects
    // already opened on good.zip and w.zip; each is a temporary destroyed at the end of its case.
    auto writer = [] { return TZip::CreateZipper(); };
    auto reader = [] { return TZip::CreateUnzipper(); };
    auto openReader = [this] {
        TZip z = TZip::CreateUnzipper();
        z.Open(P("good.zip"));
        return z;
    };
    auto openWriter = [this] {
        TZip z = TZip::CreateZipper();
        z.Open(P("w.zip"));
        return z;
    };
    // Each case makes one failing call and names the sentence it must log. Cases that depend on an
    // index call FileList first, so that only the intended check fails.
    const std::vector<TCase> cases = {
        {"open twice", [&] { TZip z = openReader(); EXPECT_TRUE(z.Open(P("good.zip"))); },
         QStringLiteral("Unable to open. Zip file is already opened.")},
        {"open missing", [&] { EXPECT_FALSE(reader().Open(P("missing.zip"))); }, P("missing.zip") + QStringLiteral(" not exists")},
        {"open unknown type", [&] { EXPECT_FALSE(reader().Open(P("fake.zip"))); }, QStringLiteral("Unable to open. Unknown archive type.")},
        {"header unreadable", [&] { EXPECT_FALSE(TZip::IsValid(P("dir"))); }, QStringLiteral("Unable to read the header of file ") + P("dir")},
        {"close unopened", [&] { reader().Close(); }, QStringLiteral("Unable to close. Zip file is not opened.")},
        {"add file to reader", [&] { reader().AddFile(P("dir/file.txt")); }, QStringLiteral("Unable to add file. AddFile function is available only for Zipper.")},
        {"add missing file", [&] { openWriter().AddFile(P("nope.txt")); }, QStringLiteral("Unable to add file. ") + P("nope.txt") + QStringLiteral(" not exists.")},
        {"add file unopened", [&] { writer().AddFile(P("dir/file.txt")); }, QStringLiteral("Unable to add stream. Zip file is not opened.")},
        {"add stream to reader", [&] { reader().AddStream(QStringLiteral("a"), QByteArray("a")); }, QStringLiteral("Unable to add stream. AddStream function is available only for Zipper.")},
        {"add stream unopened", [&] { writer().AddStream(QStringLiteral("a"), QByteArray("a")); }, QStringLiteral("Unable to add stream. Zip file is not opened.")},
        {"add stream no name", [&] { openWriter().AddStream(QString(), QByteArray("a")); }, QStringLiteral("Unable to add stream. File name is empty.")},
        {"add files to reader", [&] { reader().AddFiles(QStringLiteral("*"), P("dir")); }, QStringLiteral("Unable to add files. AddFiles function is available only for Zipper.")},
        {"add files unopened", [&] { writer().AddFiles(QStringLiteral("*"), P("dir")); }, QStringLiteral("Unable to add files. Zip file is not opened.")},
        {"add files no mask", [&] { openWriter().AddFiles(QString(), P("dir")); }, QStringLiteral("Unable to add files. File mask is empty")},
        {"add files no folder", [&] { openWriter().AddFiles(QStringLiteral("*"), P("nodir")); }, QStringLiteral("Unable to add files. ") + P("nodir") + QStringLiteral(" not exists.")},
        {"extract file from writer", [&] { writer().ExtractFile(0, P("o")); }, QStringLiteral("Unable to extract file. ExtractFile function is available only for Unzipper.")},
        {"extract file unopened", [&] { reader().ExtractFile(0, P("o")); }, QStringLiteral("Unable to extract file. Zip file is not opened.")},
        {"extract file bad index", [&] { TZip z = openReader(); z.FileList(); z.ExtractFile(1, P("o")); }, QStringLiteral("Unable to extract file. Index out of range.")},
        {"extract file no path", [&] { TZip z = openReader(); z.FileList(); z.ExtractFile(0, QString()); }, QStringLiteral("Unable to extract file. File path is empty.")},
        {"extract file onto archive", [&] { TZip z = openReader(); z.FileList(); z.ExtractFile(0, P("good.zip")); }, QStringLiteral("Unable to extract file. File path is equal to zipfile path.")},
        {"extract file into a file", [&] { TZip z = openReader(); z.FileList(); z.ExtractFile(0, P("dir/file.txt/x")); }, QStringLiteral("Unable to extract file. Error while extracting file.")},
        {"extract stream from writer", [&] { writer().ExtractStream(QStringLiteral("a"), &sink); }, QStringLiteral("Unable to extract stream. ExtractStream function is available only for Unzipper.")},
        {"extract stream unopened", [&] { reader().ExtractStream(QStringLiteral("a"), &sink); }, QStringLiteral("Unable to extract stream. Zip file is not opened.")},
        {"extract stream no name", [&] { openReader().ExtractStream(QString(), &sink); }, QStringLiteral("Unable to extract stream. File name is empty.")},
        {"extract stream no stream", [&] { openReader().ExtractStream(QStringLiteral("good.zip"), nullptr); }, QStringLiteral("Unable to extract stream. Stream is not assigned")},
        {"extract stream missing entry", [&] { openReader().ExtractStream(QStringLiteral("none"), &sink); }, QStringLiteral("Unable to extract stream. Error while extracting to stream.")},
        {"extract files from writer", [&] { writer().ExtractFiles(QStringLiteral("*"), P("o")); }, QStringLiteral("Unable to extract files. ExtractFiles function is available only for Unzipper.")},
        {"extract files unopened", [&] { reader().ExtractFiles(QStringLiteral("*"), P("o")); }, QStringLiteral("Unable to extract files. Zip file is not opened.")},
        {"extract files no mask", [&] { openReader().ExtractFiles(QString(), P("o")); }, QStringLiteral("Unable to extract files. File mask is empty")},
        {"extract files into a file", [&] { openReader().ExtractFiles(QStringLiteral("*"), P("dir/file.txt")); }, QStringLiteral("Unable to extract files. Error while extracting files.")},
        {"encryption flag unopened", [&] { EXPECT_FALSE(reader().IsEncrypted()); }, QStringLiteral("Unable to get encryption flag. Zip file is not opened.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Any TZip made inside Op is destroyed before Op returns, so sentences it logs on
        // destruction are already in the log.
        c.Op();
        const QStringList log = LogMessages();
        ASSERT_FALSE(log.isEmpty());
        // The sentence comes first; a writer destroyed with nothing in it
        // may add its own close sentence after it.
        EXPECT_TRUE(log.contains(c.Sentence)) << log.last().toStdString();
        // Removing the log file after each case means the next case sees only its own entries.
        QFile::remove(LogFilePath(kZipNow.date()));
    }

    // Silenced.
    TZip quiet = TZip::CreateUnzipper();
    // With CanLogging off, neither the refused Close nor the failed Open writes a log entry.
    quiet.CanLogging = false;
    quiet.Close();
    quiet.Open(P("missing.zip"));
    EXPECT_TRUE(LogMessages().isEmpty());
}

TEST(FileMaskTest, Matching)
{
    struct TCase {
        const char* Name;
        const char* Mask;
        bool Expect;
    };
    const std::vector<TCase> cases = {
        {"a.txt", "*.txt", true},  {"A.TXT", "*.txt", true},  {"a.txt.bak", "*.txt", false},
        {"noext", "*.*", true},    {"ab.png", "a?.png", true}, {"abc.png", "a?.png", false},
        {"x", "*", true},          {"x.s3db", "*.s3db", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MatchesFileMask(QLatin1String(c.Name), QLatin1String(c.Mask)), c.Expect) << c.Name << " " << c.Mask;
}

} // namespace

namespace {
// One mebibyte, 1048576 bytes. It is a qint64, so 200 * kMiB = 209715200 is computed without int
// overflow.
constexpr qint64 kMiB = 1 << 20;
// The sentence each failed ExtractFiles call logs; the bomb test expects it at least twice.
const QString kExtractFailed = QStringLiteral("Unable to extract files. Error while extracting files.");
} // namespace

// A zip bomb of about 200 KB: two entries that share one deflated stream
// of 200 MiB of zeros. Declaring their true sizes, the extraction is
// measured against the limit in the settings before anything is written;
// declaring 1 KiB each, the first entry stops at the declared size. Either
// way nothing is left behind.
TEST_F(ZipTest, AZipBombIsRefusedAndLeavesNothingBehind)
{
    // Declared is the size written into both entries' headers, and Limit is the extraction limit
    // put into the settings.
    struct TCase {
        const char* Name;
        qint64 Declared;
        qint64 Limit; // 0: the default
    } cases[] = {
        {"honest sizes above the limit", 200 * kMiB, 100 * kMiB},
        {"lying sizes", 1024, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString archive = P(QStringLiteral("bomb-%1.zip").arg(c.Declared));
        // Each entry inflates to 200 MiB and declares Declared bytes, so the honest case declares
        // 400 MiB in all and the lying case 2 KiB.
        Make(QFileInfo(archive).fileName(),
             LayOutZip({{200 * kMiB, c.Declared}, {200 * kMiB, c.Declared}}, true));
        // The archive stays below 250 KiB even though its entries expand a thousand times beyond
        // that.
        EXPECT_LT(QFileInfo(archive).size(), 250 * 1024);
        // The honest case sets a 100 MiB limit, below even one entry. The lying case keeps the
        // default of 4 GiB, which its 2 KiB passes, so there the refusal has to come from an entry
        // outgrowing its declared size.
        if (c.Limit > 0)
            AppSettings::SetValue(QLatin1String(AppSettings::ZipExtractionLimitKey), c.Limit);
        else
            AppSettings::Remove(QLatin1String(AppSettings::ZipExtractionLimitKey));

        // The stock tool reads the sizes the archive declares.
        const TToolResult info = RunTool(QStringLiteral("zipinfo"), {archive});
        // zipinfo prints the declared size before "b- defN"; in the lying case, for example, it
        // prints " 1024 b- defN".
        EXPECT_TRUE(info.Output.contains(" " + QByteArray::number(c.Declared) + " b- defN")) << info.Output.constData();

        // A file already in keep must survive the failed extraction into that folder.
        Make("keep/already-there.txt", "mine");
        TZip reader = TZip::CreateUnzipper();
        ASSERT_TRUE(reader.Open(archive));
        ASSERT_EQ(reader.FileList().size(), 2);
        EXPECT_FALSE(reader.ExtractFiles(QStringLiteral("*.*"), P("keep")));
        // fresh/target does not exist yet; the failed call must not leave even the folders it
        // would have created.
        EXPECT_FALSE(reader.ExtractFiles(QStringLiteral("*.*"), P("fresh/target")));
        EXPECT_FALSE(reader.ExtractFile(0, P("single/bomb.bin")));
        QBuffer memory;
        EXPECT_FALSE(reader.ExtractStream(QStringLiteral("bomb2.bin"), &memory));
        // The stream receives at most the declared size: up to 1024 bytes in the lying case, and
        // in the honest case nothing, since the limit refuses the entry first.
        EXPECT_LE(memory.size(), c.Declared);
        reader.Close();

        EXPECT_EQ(FilesBelow(P("keep")), QStringList{QStringLiteral("already-there.txt")});
        EXPECT_EQ(ReadAll(P("keep/already-there.txt")), QByteArray("mine"));
        EXPECT_FALSE(QFileInfo::exists(P("fresh")));
        EXPECT_EQ(FilesBelow(P("single")), QStringList());
        const QStringList log = LogMessages();
        // Two ExtractFiles calls each log the sentence, so the count is at least 2.
        EXPECT_GE(log.count(kExtractFailed), 2);
        EXPECT_TRUE(log.contains(QStringLiteral("Unable to extract file. Error while extracting file.")));
        EXPECT_TRUE(log.contains(QStringLiteral("Unable to extract stream. Error while extracting to stream.")));
    }
}

// One entry that yields more than its header declares stops the
// extraction; what the call had already written goes again.
TEST_F(ZipTest, AnEntryLongerThanItsHeaderDeclaresIsRefused)
{
    // A sound entry, then one that declares 100 bytes and inflates to 5000.
    Make("liar.zip", LayOutZip({{3000, 3000}, {5000, 100}}));
    // The stock tools show the lie: 100 bytes declared, 5000 delivered.
    EXPECT_TRUE(RunTool(QStringLiteral("zipinfo"), {P("liar.zip")}).Output.contains("     100 b- defN"));
    // The stock unzip delivers all 5000 bytes, so it does not hold the entry to its declared 100.
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), P("liar.zip"), QStringLiteral("bomb2.bin")}).Output.size(), 5000);
    TZip reader = TZip::CreateUnzipper();
    ASSERT_TRUE(reader.Open(P("liar.zip")));
    ASSERT_EQ(reader.FileList(), (QStringList{QStringLiteral("bomb1.bin"), QStringLiteral("bomb2.bin")}));
    // bomb1.bin is extracted first and is sound, but the refusal of bomb2.bin removes it and the
    // out folder again.
    EXPECT_FALSE(reader.ExtractFiles(QStringLiteral("*"), P("out")));
    EXPECT_FALSE(QFileInfo::exists(P("out"))) << "the sound entry written first is gone again";
    // Extracting the lying entry by itself also fails and leaves no file behind.
    EXPECT_FALSE(reader.ExtractFile(1, P("one/bomb2.bin")));
    EXPECT_FALSE(QFileInfo::exists(P("one/bomb2.bin")));
    // The sound entry on its own still extracts in full.
    EXPECT_TRUE(reader.ExtractFile(0, P("one/bomb1.bin")));
    EXPECT_EQ(ReadAll(P("one/bomb1.bin")), QByteArray(3000, '\0'));

    // The same entries with their true sizes are extracted whole.
    Make("honest.zip", LayOutZip({{3000, 3000}, {5000, 5000}}));
    // unzip -tq exiting with 0 confirms that the honest archive is consistent.
    EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), P("honest.zip")}).ExitCode, 0);
    TZip honest = TZip::CreateUnzipper();
    ASSERT_TRUE(honest.Open(P("honest.zip")));
    EXPECT_TRUE(honest.ExtractFiles(QStringLiteral("*"), P("out")));
    EXPECT_EQ(ReadAll(P("out/bomb2.bin")), QByteArray(5000, '\0'));
}

TEST_F(ZipTest, TheExtractionLimitIsASettingWithASafeDefault)
{
    // The default is 4 GiB: 4 << 30 = 4294967296, computed in qint64.
    EXPECT_EQ(AppSettings::ZipExtractionLimit(), qint64(4) << 30);
    // A value that is not a number, a negative one, or zero each fall back to the default.
    for (const QVariant& bad : {QVariant(QStringLiteral("lots")), QVariant(-5), QVariant(0)}) {
        AppSettings::SetValue(QLatin1String(AppSettings::ZipExtractionLimitKey), bad);
        EXPECT_EQ(AppSettings::ZipExtractionLimit(), AppSettings::DefaultZipExtractionLimit) << bad.toString().toStdString();
    }
    // A limit of 4096 bytes, which one 3000-byte file fits under but two do not.
    AppSettings::SetValue(QLatin1String(AppSettings::ZipExtractionLimitKey), 4096);
    EXPECT_EQ(AppSettings::ZipExtractionLimit(), 4096);
    Make("src/a.bin", QByteArray(3000, 'a'));
    Make("src/b.bin", QByteArray(3000, 'b'));
    {
        TZip writer = TZip::CreateZipper();
        ASSERT_TRUE(writer.Open(P("two.zip")));
        ASSERT_TRUE(writer.AddFiles(QStringLiteral("*.bin"), P("src")));
        ASSERT_TRUE(writer.Close());
    }
    TZip reader = TZip::CreateUnzipper();
    ASSERT_TRUE(reader.Open(P("two.zip")));
    reader.FileList();
    // The limit applies to the sum of one call: 3000 + 3000 = 6000 > 4096, so the whole call is
    // refused before anything is written.
    EXPECT_FALSE(reader.ExtractFiles(QStringLiteral("*.bin"), P("both"))) << "6000 bytes in all";
    EXPECT_FALSE(QFileInfo::exists(P("both")));
    // The mask a.bin selects one 3000-byte entry, which fits.
    EXPECT_TRUE(reader.ExtractFiles(QStringLiteral("a.bin"), P("one"))) << "3000 bytes";
    // Index 1 holds b.bin, and 3000 bytes fit the limit.
    EXPECT_TRUE(reader.ExtractFile(1, P("other/b.bin")));
    EXPECT_EQ(ReadAll(P("other/b.bin")), QByteArray(3000, 'b'));

    // The limit is read once and again after each change of the settings,
    // also between two reads of one open archive.
    for (const auto& [limit, fits] : {std::pair{2000, false}, std::pair{3000, true}, std::pair{2999, false}}) {
        AppSettings::SetValue(QLatin1String(AppSettings::ZipExtractionLimitKey), limit);
        QBuffer out;
        EXPECT_EQ(reader.ExtractStream(QStringLiteral("a.bin"), &out), fits) << "limit " << limit;
        EXPECT_EQ(out.data().size(), fits ? 3000 : 0) << "limit " << limit;
    }
}

namespace {
// Flips one byte of an entry's packed data in an archive written by us
// (stored entries): the first local header carrying the name is the entry's.
QByteArray WithDamagedEntry(QByteArray zip, const QByteArray& name)
{
    // The first occurrence of the name is taken as the entry's local header, since local headers
    // come before the central directory.
    const qsizetype nameAt = zip.indexOf(name);
    // A local header's fixed part is 30 bytes, and the name begins right after it.
    const qsizetype header = nameAt - 30;
    // Reads a little-endian 16-bit value at a given offset.
    const auto u16 = [&zip](qsizetype at) { return int(quint8(zip.at(at))) | int(quint8(zip.at(at + 1))) << 8; };
    // Offset 28 of the local header holds the extra field's length; the entry's data begins after
    // the name and the extra field.
    const qsizetype data = nameAt + name.size() + u16(header + 28);
    // With the traditional encryption's 12-byte header at the front of the data, offset 20 falls
    // inside the stored file bytes themselves.
    zip[data + 20] = char(zip.at(data + 20) ^ 0x5a);
    return zip;
}
} // namespace

// ExtractToMemory holds every check of the other ways out of an archive:
// never more than the header declares, the extraction limit of the
// settings, the reader's own limit, the entry's checksum and password. An
// archive read into memory at Open is checked the same way.
TEST_F(ZipTest, AnEntryReadIntoMemoryIsCheckedLikeEveryOther)
{
    Make("liar.zip", LayOutZip({{3000, 3000}, {5000, 100}}));
    Make("src/a.bin", QByteArray(3000, 'a'));
    Make("src/b.bin", QByteArray(3000, 'b'));
    {
        TZip writer = TZip::CreateZipper();
        ASSERT_TRUE(writer.Open(P("sound.zip"), kPassword));
        ASSERT_TRUE(writer.AddFiles(QStringLiteral("*.bin"), P("src")));
        ASSERT_TRUE(writer.Close());
    }
    // damaged.zip is sound.zip with one data byte of b.bin flipped, while a.bin is left intact.
    Make("damaged.zip", WithDamagedEntry(ReadAll(P("sound.zip")), "b.bin"));
    // The stock tool finds the damage too.
    EXPECT_NE(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), QStringLiteral("-P"), kPassword, P("damaged.zip")}).ExitCode, 0);

    struct TCase {
        const char* Name;
        const char* Archive;
        QString Password;
        int Index;
        // The maximum size the caller passes to ExtractToMemory.
        qint64 Limit;         // the reader's own
        // The value put into the settings before the case.
        qint64 SettingsLimit; // 0: the default
        // expected
        bool Read;
        // TooLarge is the expected value of the flag.
        bool TooLarge;
        // Data is the expected content of out afterwards.
        QByteArray Data;
    } cases[] = {
        {"sound entry", "sound.zip", kPassword, 1, 3000, 0, true, false, QByteArray(3000, 'b')},
        {"past the list", "sound.zip", kPassword, 2, 3000, 0, false, false, {}},
        {"no index", "sound.zip", kPassword, -1, 3000, 0, false, false, {}},
        {"above the reader's limit", "sound.zip", kPassword, 0, 2999, 0, false, true, {}},
        {"above the settings' limit", "sound.zip", kPassword, 0, 3000, 2999, false, false, {}},
        {"wrong password", "sound.zip", QStringLiteral("not the password"), 0, 3000, 0, false, false, {}},
        {"damaged data", "damaged.zip", kPassword, 1, 3000, 0, false, false, {}},
        {"the sound entry beside it", "damaged.zip", kPassword, 0, 3000, 0, true, false, QByteArray(3000, 'a')},
        {"longer than declared", "liar.zip", QString(), 1, 5000, 0, false, false, {}},
        {"declared sizes kept", "liar.zip", QString(), 0, 5000, 0, true, false, QByteArray(3000, '\0')},
    };
    // Every case runs twice. With InMemoryLimit 0 the archive is read from its file; with 1 MiB
    // these small archives are loaded into memory at Open.
    for (const qint64 inMemory : {qint64(0), qint64(1) << 20}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (inMemory ? ", archive in memory" : ", archive in its file"));
            if (c.SettingsLimit > 0)
                AppSettings::SetValue(QLatin1String(AppSettings::ZipExtractionLimitKey), c.SettingsLimit);
            else
                AppSettings::Remove(QLatin1String(AppSettings::ZipExtractionLimitKey));
            TZip reader = TZip::CreateUnzipper();
            reader.InMemoryLimit = inMemory;
            ASSERT_TRUE(reader.Open(P(QString::fromLatin1(c.Archive)), c.Password));
            reader.FileList();
            // out starts non-empty. Refused cases expect it empty afterwards, so ExtractToMemory
            // clears it whenever it refuses.
            QByteArray out("left from before");
            // The flag starts at the opposite of the expected value, so the call must set it
            // either way. Only the reader's own limit sets it: with a settings limit of 2999 the
            // call fails and the flag stays false.
            bool tooLarge = !c.TooLarge;
            EXPECT_EQ(reader.ExtractToMemory(c.Index, c.Limit, out, &tooLarge), c.Read);
            EXPECT_EQ(tooLarge, c.TooLarge);
            EXPECT_EQ(out, c.Data) << "nothing of a refused entry is given";
        }
    }
    AppSettings::Remove(QLatin1String(AppSettings::ZipExtractionLimitKey));
    // The out-of-range indexes, 2 and -1, are logged with the extract-stream sentence.
    EXPECT_TRUE(LogMessages().contains(QStringLiteral("Unable to extract stream. Index out of range.")));
}

// A reader with an in-memory limit reads an archive up to that size once,
// at Open: what happens to the file afterwards does not change what it
// reads. A larger archive is read from its file.
TEST_F(ZipTest, AnArchiveWithinTheInMemoryLimitIsReadOnceAtOpen)
{
    // Larger than any buffer of the file's reader.
    constexpr int kSize = 300000;
    Make("src/a.bin", QByteArray(kSize, 'a'));
    {
        TZip writer = TZip::CreateZipper();
        ASSERT_TRUE(writer.Open(P("one.zip"), kPassword));
        ASSERT_TRUE(writer.AddFiles(QStringLiteral("*.bin"), P("src")));
        ASSERT_TRUE(writer.Close());
    }
    const QByteArray archive = ReadAll(P("one.zip"));
    // A limit equal to the archive's size loads it into memory, while one byte less or 0 reads it
    // from its file, so the limit is inclusive.
    for (const auto& [limit, fromMemory] : {std::pair{qint64(archive.size()), true}, std::pair{qint64(archive.size() - 1), false},
                                            std::pair{qint64(0), false}}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        // Each round writes one.zip again, because the round before overwrote it.
        Make("one.zip", archive);
        TZip reader = TZip::CreateUnzipper();
        reader.InMemoryLimit = limit;
        ASSERT_TRUE(reader.Open(P("one.zip"), kPassword));
        ASSERT_EQ(reader.FileList(), QStringList{QStringLiteral("a.bin")});
        EXPECT_TRUE(reader.EntriesLieApart());
        // The file is overwritten in place with other bytes.
        {
            QFile file(P("one.zip"));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Overwriting the file with 'x' bytes of the same length leaves only a reader that
            // loaded the archive at Open able to extract the original.
            file.write(QByteArray(archive.size(), 'x'));
        }
        QByteArray out;
        // Read from memory, the entry comes back whole; read from the damaged file, the call fails
        // and out stays empty.
        EXPECT_EQ(reader.ExtractToMemory(0, kSize, out), fromMemory);
        EXPECT_EQ(out, fromMemory ? QByteArray(kSize, 'a') : QByteArray());
        reader.Close();
    }
}


// Only stored and deflated entries, plain or under the traditional PKWARE
// scheme, are read: an entry of another method (one libzip knows or not,
// and the strong encryption libzip cannot decrypt) is refused by every way
// out of the archive, before libzip is asked to open it, with the method
// in the log.
TEST_F(ZipTest, EntriesOfAnotherMethodAreRefusedBeforeTheyAreOpened)
{
    Make("src/x.bin", QByteArray(3000, 'x'));
    {
        TZip writer = TZip::CreateZipper();
        ASSERT_TRUE(writer.Open(P("stored.zip"), kPassword));
        ASSERT_TRUE(writer.AddFile(P("src/x.bin")));
        ASSERT_TRUE(writer.Close());
    }
    // Three variants of this stored archive are made by WithMethod; the log sentences below report
    // methods 12 and 85 as compression methods and the third as encryption method 65535.
    const QByteArray stored = ReadAll(P("stored.zip"));
    Make("deflated.zip", LayOutZip({{3000, 3000}}));
    Make("bzip2.zip", WithMethod(stored, 12));
    Make("method85.zip", WithMethod(stored, 85));
    Make("strong.zip", WithMethod(stored, 0, 0x41));
    // The stock tool names the methods as written.
    const QByteArray listing = RunTool(QStringLiteral("zipinfo"), {P("bzip2.zip")}).Output;
    // zipinfo lists the bzip2 entry with the method bzp2.
    EXPECT_TRUE(listing.contains("bzp2")) << listing.constData();

    struct TCase {
        const char* Archive;
        QByteArray Data; // empty: refused
        QString Logged;
    } cases[] = {
        {"stored.zip", QByteArray(3000, 'x'), {}},
        {"deflated.zip", QByteArray(3000, '\0'), {}},
        {"bzip2.zip", {}, QStringLiteral("compressed by method 12; only stored and deflated entries are read.")},
        {"method85.zip", {}, QStringLiteral("compressed by method 85; only stored and deflated entries are read.")},
        {"strong.zip", {}, QStringLiteral("encrypted by method 65535; only the traditional PKWARE encryption is read.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Archive);
        const QString out = P(QStringLiteral("out-%1").arg(QLatin1String(c.Archive)));
        // An empty Data marks a case that must be refused.
        const bool read = !c.Data.isEmpty();
        TZip reader = TZip::CreateUnzipper();
        ASSERT_TRUE(reader.Open(P(QLatin1String(c.Archive)), kPassword));
        ASSERT_EQ(reader.FileList().size(), 1);
        // The entry name is used by ExtractStream and in the output paths.
        const QString name = reader.FileList().first();
        QByteArray memory;
        // 1 << 20 is 1 MiB, well above the 3000-byte entries, so a refusal here cannot come from
        // size.
        EXPECT_EQ(reader.ExtractToMemory(0, 1 << 20, memory), read);
        EXPECT_EQ(memory, c.Data);
        QBuffer stream;
        EXPECT_EQ(reader.ExtractStream(name, &stream), read);
        EXPECT_EQ(stream.data(), c.Data);
        EXPECT_EQ(reader.ExtractFile(0, out + QStringLiteral("/one/") + name), read);
        EXPECT_EQ(reader.ExtractFiles(QStringLiteral("*"), out + QStringLiteral("/all")), read);
        // On success both extractions leave a file; on refusal nothing is written, so the list is
        // empty.
        EXPECT_EQ(FilesBelow(out), read ? (QStringList{QStringLiteral("all/") + name, QStringLiteral("one/") + name})
                                        : QStringList());
        if (!read) {
            // The four ways out of the archive each log once. The log is not cleared between
            // cases, but the full sentence includes the method, so each case still counts exactly
            // 4.
            EXPECT_EQ(LogMessages().count(QStringLiteral("Unable to extract. The entry %1 is ").arg(name) + c.Logged), 4);
        }
    }
}
