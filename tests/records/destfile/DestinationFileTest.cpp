/*
 * Checks the destination file format. Its plain form is two length-prefixed Windows-1252 strings,
 * name then script; its wrapped form stores those bytes as the one entry of a zip under the
 * single-destination password. The codec tests need no files, while the file tests write under the
 * temporary home and cross-check with the stock zipinfo and unzip tools, which must be on the
 * path. ReadDestinationFile and ReadDestinationData must read both forms alike, and must give a
 * distinct result with a reason for a missing, short, foreign or too large file.
 */
#include "CraftedZip.h"
#include "TempHome.h"
#include "core/AppSettings.h"
#include "core/zip/Zip.h"
#include "records/destfile/DestinationFile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>
#include <sys/stat.h>

using namespace qm;
using namespace qm::test;

namespace {

// Gives the four-byte little-endian length that the format puts before each string.
QByteArray Le32(qint32 v)
{
    char b[4];
    qToLittleEndian<qint32>(v, b);
    return QByteArray(b, 4);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened yields empty bytes rather than a failure.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Runs a stock tool; gives its standard output.
QByteArray RunProgram(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    // Waits at most 30 seconds before reading the exit code and the output.
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

class DestinationFileTest : public TTempHomeTest {
protected:
    QString P(const QString& name) const { return Home.Root() + QLatin1Char('/') + name; }
};

TEST(DestinationFileCodec, PlainBytesAreLengthPrefixedWindows1252)
{
    const QByteArray bytes = EncodeDestinationFile(QStringLiteral("Caf\u00e9 \u20ac"), QStringLiteral("A\r\nB"));
    // Six characters become six bytes, since é is 0xE9 and the euro sign 0x80 in Windows-1252. The
    // prefix therefore counts bytes, and the line break passes through unchanged.
    EXPECT_EQ(bytes, Le32(6) + QByteArray("Caf\xe9 \x80", 6) + Le32(4) + QByteArray("A\r\nB"));

    TDestinationFileContent back;
    ASSERT_TRUE(DecodeDestinationFile(bytes, back));
    EXPECT_EQ(back.Name, QStringLiteral("Caf\u00e9 \u20ac"));
    EXPECT_EQ(back.Script, QStringLiteral("A\r\nB"));
}

TEST(DestinationFileCodec, CharactersTheCodePageLacksBecomeQuestionMarks)
{
    TDestinationFileContent back;
    ASSERT_TRUE(DecodeDestinationFile(EncodeDestinationFile(QStringLiteral("\u041f\u0440\u0438"), QString()), back));
    // The three Cyrillic letters have no Windows-1252 byte, so each is stored as '?' and decodes
    // as '?'.
    EXPECT_EQ(back.Name, QStringLiteral("???"));
    EXPECT_EQ(back.Script, QString());
}

// A name that holds a NUL ends there: nothing after it is stored where
// no one sees it. The script is read whole.
TEST(DestinationFileCodec, ANameEndsAtItsFirstNul)
{
    const struct {
        const char* what;
        QByteArray name;
        QString expected;
    } cases[] = {
        {"hidden tail", QByteArray("Bank\0evil.example", 17), QStringLiteral("Bank")},
        {"two NULs", QByteArray("Mail\0a\0b", 9), QStringLiteral("Mail")},
        {"NUL first", QByteArray("\0Bank", 5), QString()},
        {"NUL last", QByteArray("Shop\0", 5), QStringLiteral("Shop")},
        {"no NUL", QByteArray("Caf\xe9"), QStringLiteral("Caf\u00e9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray script("A\0B", 3);
        TDestinationFileContent back;
        // The name length counts every byte, NULs and tail included, so the decoder itself must
        // cut the name at the first NUL; the script "A\0B" keeps all three characters.
        ASSERT_TRUE(DecodeDestinationFile(Le32(qint32(c.name.size())) + c.name + Le32(3) + script, back));
        EXPECT_EQ(back.Name, c.expected);
        EXPECT_FALSE(back.Name.contains(QChar(0)));
        EXPECT_EQ(back.Script.size(), 3);
    }
}

TEST(DestinationFileCodec, MalformedBytesAreRefused)
{
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"three bytes", QByteArray("\x01\x00\x00", 3)},
        {"negative name length", Le32(-1) + "abc"},
        {"name length beyond the end", Le32(0x7FFFFFFF) + "abc"},
        {"script length missing", Le32(1) + "a"},
        {"negative script length", Le32(1) + "a" + Le32(-5)},
        {"script length beyond the end", Le32(1) + "a" + Le32(4) + "xyz"},
    };
    // Lengths that are negative, missing or past the end must all fail with a reason, never with a
    // partial result.
    for (const auto& c : cases) {
        TDestinationFileContent out;
        QString reason;
        EXPECT_FALSE(DecodeDestinationFile(c.bytes, out, &reason)) << c.what;
        EXPECT_FALSE(reason.isEmpty()) << c.what;
    }
}

TEST_F(DestinationFileTest, WrappedAndPlainFilesReadAlike)
{
    const QString name = QStringLiteral("Bank \u00e9");
    const QString script = QStringLiteral("COMMAND=SERVICEINFO\r\nUnickID=X1\r\n");
    QString error;
    ASSERT_TRUE(WriteDestinationFile(P("plain.qid"), name, script, false, &error)) << error.toStdString();
    ASSERT_TRUE(WriteDestinationFile(P("wrapped.qid"), name, script, true, &error)) << error.toStdString();

    EXPECT_EQ(ReadAll(P("plain.qid")), EncodeDestinationFile(name, script));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(P("plain.qid")).constData(), &st), 0);
    // The plain file is readable and writable by its owner only, mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The stock tool sees one entry named like the file, holding the plain bytes.
    int code = -1;
    // zipinfo -1 lists only the entry names, one per line.
    const QByteArray listing = RunProgram(QStringLiteral("zipinfo"), {QStringLiteral("-1"), P("wrapped.qid")}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(listing.trimmed(), QByteArray("wrapped.qid"));
    const QByteArray inner = RunProgram(QStringLiteral("unzip"),
                                 {QStringLiteral("-p"), QStringLiteral("-P"), AppSettings::SingleDestinationPassword(),
                                  P("wrapped.qid")},
                                 &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(inner, EncodeDestinationFile(name, script));

    for (const char* file : {"plain.qid", "wrapped.qid"}) {
        TDestinationFileContent content;
        EXPECT_EQ(ReadDestinationFile(P(QString::fromLatin1(file)), content), dfrOk) << file;
        EXPECT_EQ(content.Name, name) << file;
        EXPECT_EQ(content.Script, script) << file;
        TDestinationFileContent fromMemory;
        // Reading from memory must recognise the zip just as reading from the path does.
        EXPECT_EQ(ReadDestinationData(ReadAll(P(QString::fromLatin1(file))), fromMemory), dfrOk) << file;
        EXPECT_EQ(fromMemory.Script, script) << file;
    }
}

TEST_F(DestinationFileTest, FilesThatCannotBeReadSayWhy)
{
    TDestinationFileContent out;
    EXPECT_EQ(ReadDestinationFile(P("none.qid"), out), dfrMissing);

    WriteAll(P("short.qid"), Le32(100) + "abc");
    EXPECT_EQ(ReadDestinationFile(P("short.qid"), out), dfrMalformed);

    // A zip under another password: its entry cannot be extracted.
    TZip zip = TZip::CreateZipper();
    // Wrapped under another password, the entry cannot be extracted, which gives dfrWrappedBroken
    // rather than dfrMalformed.
    ASSERT_TRUE(zip.Open(P("other.qid"), QStringLiteral("not the password")));
    ASSERT_TRUE(zip.AddStream(QStringLiteral("other.qid"), EncodeDestinationFile(QStringLiteral("n"), QStringLiteral("s"))));
    ASSERT_TRUE(zip.Close());
    QString reason;
    EXPECT_EQ(ReadDestinationFile(P("other.qid"), out, &reason), dfrWrappedBroken);
    EXPECT_FALSE(reason.isEmpty());

    // Larger than any destination file may be: the limit is the reason.
    WriteAll(P("huge.qid"), QByteArray(MaxDestinationFileBytes + 1, 'x'));
    EXPECT_EQ(ReadDestinationFile(P("huge.qid"), out, &reason), dfrTooLarge);
    EXPECT_EQ(reason, "the file is 16777217 bytes long, more than the 16 MiB a destination file may hold");
}

// A wrapped file whose destination is larger than a destination file may
// be is refused for that limit, named with its figure, without reading the
// entry when its header says so; an entry that yields more than its header
// declares is a damaged file, not one too large.
TEST_F(DestinationFileTest, AWrappedDestinationBeyondTheLimitNamesIt)
{
    constexpr qint64 kMiB = 1 << 20;
    const struct {
        const char* Case;
        TLaidOutEntry Entry;
        TDestinationFileRead Read;
        const char* Reason;
    } cases[] = {
        {"declares 2 GiB", {1000, 2 * 1024 * kMiB, "big.qid"}, dfrTooLarge,
         "the destination inside the file is 2147483648 bytes long, more than the 16 MiB a destination file may hold"},
        {"17 MiB, as declared", {17 * kMiB, 17 * kMiB, "big.qid"}, dfrTooLarge,
         "the destination inside the file is 17825792 bytes long, more than the 16 MiB a destination file may hold"},
        {"17 MiB, declaring 1000 bytes", {17 * kMiB, 1000, "big.qid"}, dfrWrappedBroken,
         "the wrapped destination cannot be extracted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // LayOutZip builds a zip whose entry yields the first size while its header declares
        // Declared. Declared sizes of 2 GiB (2147483648) and 17 MiB (17825792) are refused as too
        // large, while the third entry yields more than it declares and so counts as broken.
        WriteAll(P("big.qid"), LayOutZip({c.Entry}));
        // the stock tool reads the size the entry declares
        EXPECT_TRUE(RunProgram(QStringLiteral("zipinfo"), {P("big.qid")}).contains(" " + QByteArray::number(c.Entry.Declared) + " "));
        TDestinationFileContent out;
        QString reason;
        EXPECT_EQ(ReadDestinationFile(P("big.qid"), out, &reason), c.Read);
        EXPECT_EQ(reason, QString::fromUtf8(c.Reason));
        // The in-memory read must give the same result and the same reason.
        EXPECT_EQ(ReadDestinationData(ReadAll(P("big.qid")), out, &reason), c.Read);
        EXPECT_EQ(reason, QString::fromUtf8(c.Reason));
    }
}

} // namespace
