// The bulk pieces under the text cipher: Base64 over plain buffers (with its
// vector rounds and the group-by-group rules for anything unusual), strict
// UTF-8 decoding with its ASCII runs, also of bytes that arrive in pieces,
// and the random store across a fork.
#include "CipherTestSupport.h"

#include "core/cipher/Base64.h"
#include "core/cipher/Base64WriteStream.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/RandomStream.h"
#include "core/cipher/TextEncoding.h"

#include <QRandomGenerator>

#include <sys/wait.h>
#include <unistd.h>

namespace qm::test {
namespace {

QByteArray RandomBytes(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, '\0');
    for (char& c : b)
        c = char(gen.bounded(256));
    return b;
}

QString Encode(const QByteArray& b)
{
    QString s(qsizetype(Base64Length(std::size_t(b.size()))), Qt::Uninitialized);
    EncodeBase64(U8(b), std::size_t(b.size()), reinterpret_cast<char16_t*>(s.data()));
    return s;
}

QByteArray Decode(const QString& s)
{
    QByteArray out(3 * (s.size() / 4), '\0');
    const std::size_t n = DecodeBase64(reinterpret_cast<const char16_t*>(s.constData()), std::size_t(s.size()),
                                       reinterpret_cast<std::uint8_t*>(out.data()));
    return out.left(qsizetype(n));
}

// The decoding rules written out group by group, as plainly as they read.
QByteArray DecodeByTheRules(const QString& s)
{
    static const QByteArray alphabet(Base64Chars);
    QByteArray out;
    for (qsizetype g = 0; g + 4 <= s.size(); g += 4) {
        int b[3] = {0, 0, 0};
        int produced = 3;
        for (int k = 0; k < 4; ++k) {
            const QChar c = s.at(g + k);
            if (c == QLatin1Char('=')) {
                produced = k >= 2 ? k - 1 : 0;
                break;
            }
            const int at = c.unicode() < 256 ? int(alphabet.indexOf(char(c.unicode()))) : -1;
            const int v = at < 0 ? 255 : at;
            if (k == 0) b[0] += v << 2;
            if (k == 1) { b[0] += v >> 4; b[1] += v << 4; }
            if (k == 2) { b[1] += v >> 2; b[2] += v << 6; }
            if (k == 3) b[2] += v;
        }
        for (int i = 0; i < produced; ++i)
            out.append(char(b[i] & 0xFF));
    }
    return out;
}

TEST(CipherBulkBase64, EncodingMatchesAStockEncoderAtEveryLength)
{
    std::vector<int> lengths;
    for (int n = 0; n <= 130; ++n)
        lengths.push_back(n);
    for (int n : {1000, 4095, 4096, 65537})
        lengths.push_back(n);
    for (int n : lengths) {
        const QByteArray bytes = RandomBytes(n, quint32(n));
        ASSERT_EQ(Encode(bytes), QString::fromLatin1(bytes.toBase64())) << n;
        ASSERT_EQ(Decode(Encode(bytes)), bytes) << n;
    }
    // every byte value in every position of a group
    QByteArray all;
    for (int r = 0; r < 3; ++r)
        for (int v = 0; v < 256; ++v)
            all.append(char(v)).append(char(r * 85));
    EXPECT_EQ(Encode(all), QString::fromLatin1(all.toBase64()));
    EXPECT_EQ(Decode(Encode(all)), all);
}

// Bytes written to the Base64 stream in pieces of any size make the text of
// all of them at once.
TEST(CipherBulkBase64, TheWriteStreamGivesTheTextOfTheWholeBytesInAnyPieces)
{
    QRandomGenerator random(57);
    for (int n : {0, 1, 2, 3, 4, 5, 16, 17, 100, 1000, 4097, 65537}) {
        const QByteArray bytes = RandomBytes(n, quint32(n + 1));
        for (std::size_t expected : {std::size_t(0), std::size_t(3), std::size_t(n) + 64}) {
            SCOPED_TRACE(testing::Message() << n << " bytes, room for " << expected);
            TBase64WriteStream stream(expected);
            for (int at = 0; at < n;) {
                const int piece = std::min(n - at, int(random.bounded(1, 40)) * (random.bounded(4) == 0 ? 100 : 1));
                stream.WriteBuffer(bytes.constData() + at, piece);
                at += piece;
            }
            EXPECT_EQ(stream.Size(), n);
            ASSERT_EQ(stream.Text(), QString::fromLatin1(bytes.toBase64()));
            EXPECT_EQ(stream.Size(), 0); // it starts again empty
            EXPECT_EQ(stream.Text(), QString());
        }
    }
}

TEST(CipherBulkBase64, UnusualCharactersAnywhereInALongTextFollowTheGroupRules)
{
    const QString clean = Encode(RandomBytes(300, 7)); // 400 characters
    struct TDamage {
        qsizetype At;
        char16_t Char;
    };
    const TDamage damages[] = {
        {0, u'!'},     {31, u'!'},   {32, u' '},     {63, u'\n'},   {64, u'-'},     {100, u'_'},
        {399, u'~'},   {10, 0x0100}, {200, 0x8000},  {201, 0xFFFF}, {150, u'='},    {151, u'='},
        {148, u'='},   {96, 0x00FF}, {97, 0x0141},   {50, u'\0'},   {260, u'.'},    {390, u'Z' + 1},
    };
    for (const TDamage& d : damages) {
        QString text = clean;
        text[d.At] = QChar(d.Char);
        EXPECT_EQ(Decode(text).toHex(), DecodeByTheRules(text).toHex()) << d.At << " " << int(d.Char);
    }
    // damage in every round, and trailing characters after the last group
    QString spotted = clean;
    for (qsizetype i = 5; i < spotted.size(); i += 37)
        spotted[i] = QLatin1Char('*');
    EXPECT_EQ(Decode(spotted), DecodeByTheRules(spotted));
    EXPECT_EQ(Decode(clean + QStringLiteral("QU")), DecodeByTheRules(clean));
    // a text of foreign characters only
    const QString foreign(256, QChar(0x4E00));
    EXPECT_EQ(Decode(foreign), DecodeByTheRules(foreign));
}

// Well-formed UTF-8 as the standard's table of byte ranges gives it.
bool WellFormed(const QByteArray& b)
{
    const auto in = [](unsigned char c, int lo, int hi) { return c >= lo && c <= hi; };
    for (qsizetype i = 0; i < b.size();) {
        const unsigned char c = b[i];
        const auto at = [&](qsizetype k) { return i + k < b.size() ? (unsigned char)b[i + k] : 0x00; };
        int len = 0;
        if (c <= 0x7F) len = 1;
        else if (in(c, 0xC2, 0xDF) && in(at(1), 0x80, 0xBF)) len = 2;
        else if (c == 0xE0 && in(at(1), 0xA0, 0xBF) && in(at(2), 0x80, 0xBF)) len = 3;
        else if ((in(c, 0xE1, 0xEC) || in(c, 0xEE, 0xEF)) && in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF)) len = 3;
        else if (c == 0xED && in(at(1), 0x80, 0x9F) && in(at(2), 0x80, 0xBF)) len = 3;
        else if (c == 0xF0 && in(at(1), 0x90, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF)) len = 4;
        else if (in(c, 0xF1, 0xF3) && in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF)) len = 4;
        else if (c == 0xF4 && in(at(1), 0x80, 0x8F) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF)) len = 4;
        else return false;
        if (i + len > b.size())
            return false;
        i += len;
    }
    return true;
}

TEST(CipherBulkUtf8, StrictDecodingAgreesWithTheTableOfWellFormedSequences)
{
    // Every two-byte sequence and a spread of three- and four-byte ones,
    // each between ASCII runs long enough for the 16-byte rounds, and
    // between short ones in a text too short for any round.
    std::vector<QByteArray> sequences;
    for (int a = 0x80; a <= 0xFF; ++a)
        for (int b = 0; b <= 0xFF; ++b)
            sequences.push_back(QByteArray() + char(a) + char(b));
    for (int a = 0xE0; a <= 0xEF; ++a)
        for (int b : {0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0})
            for (int c : {0x41, 0x80, 0xBF, 0xC0})
                sequences.push_back(QByteArray() + char(a) + char(b) + char(c));
    for (int a = 0xF0; a <= 0xF8; ++a)
        for (int b : {0x7F, 0x80, 0x8F, 0x90, 0xBF, 0xC0})
            for (int d : {0x41, 0x80, 0xBF})
                sequences.push_back(QByteArray() + char(a) + char(b) + char(0x80) + char(d));
    sequences.push_back("\xEF\xBB\xBF" "a byte order mark first");
    const QByteArray before(17, 'a'), after(20, 'z'), shortBefore(3, 'a'), shortAfter(4, 'z');
    int valid = 0;
    for (const QByteArray& s : sequences) {
        for (const QByteArray& bytes :
             {s, before + s + after, s + after, shortBefore + s + shortAfter, shortBefore + s + s}) {
            const auto* p = U8(bytes);
            if (WellFormed(bytes)) {
                ++valid;
                // (a stock decoder drops a leading byte order mark; ours keeps it)
                const QString expected = bytes.startsWith("\xEF\xBB\xBF")
                    ? QChar(0xFEFF) + QString::fromUtf8(bytes.mid(3))
                    : QString::fromUtf8(bytes);
                ASSERT_EQ(BytesToString(p, std::size_t(bytes.size()), TTextEncoding::teUTF8), expected)
                    << bytes.toHex().constData();
            } else {
                EXPECT_THROW(BytesToString(p, std::size_t(bytes.size()), TTextEncoding::teUTF8), TEncodingError)
                    << bytes.toHex().constData();
            }
        }
    }
    EXPECT_GT(valid, 1000);
    // The byte order mark stays a character.
    EXPECT_EQ(BytesToString(U8(QByteArray("\xEF\xBB\xBFx")), 4, TTextEncoding::teUTF8).at(0), QChar(0xFEFF));
}

TEST(CipherBulkUtf8, AsciiTextsAreOneByteEachAndOthersAreRefused)
{
    const struct {
        QString Text;
        bool Ascii;
    } cases[] = {
        {QString(), true},
        {QString(40, QLatin1Char('q')), true},
        {QString(40, QLatin1Char('q')) + QChar(0x7F), true},
        {QString(40, QLatin1Char('q')) + QChar(0x80), false},
        {QString(15, QLatin1Char('q')) + QChar(0xE9) + QString(30, QLatin1Char('q')), false},
        {QString(20, QLatin1Char('q')) + QChar(0x4E00) + QString(30, QLatin1Char('q')), false},
    };
    for (const auto& c : cases) {
        QByteArray out(c.Text.size(), '\0');
        EXPECT_EQ(EncodeAscii(c.Text, reinterpret_cast<std::uint8_t*>(out.data())), c.Ascii) << c.Text.size();
        if (c.Ascii) {
            EXPECT_EQ(out, c.Text.toLatin1());
        }
    }
    // One other character anywhere in a long ASCII text, whatever width of
    // vectors reads it: refused as a whole, and its UTF-8 read back as it
    // was. 0x141 and 0x1F00 have an ASCII low byte.
    for (char16_t other : {u'\u0080', u'\u00e9', u'\u0141', u'\u1f00', u'\u4e00', u'\uffff'}) {
        for (int at = 0; at < 300; ++at) {
            SCOPED_TRACE(testing::Message() << std::hex << int(other) << std::dec << " at " << at);
            QString text(300, QLatin1Char('q'));
            text[at] = QChar(other);
            QByteArray out(text.size(), '\0');
            ASSERT_FALSE(EncodeAscii(text, reinterpret_cast<std::uint8_t*>(out.data())));
            const QByteArray utf8 = text.toUtf8();
            ASSERT_EQ(BytesToString(U8(utf8), std::size_t(utf8.size()), TTextEncoding::teUTF8), text);
        }
    }
}

// Writes the bytes to a decoding stream in the given pieces and takes its text.
QString DecodedInPieces(const QByteArray& bytes, const std::vector<int>& cuts, TTextEncoding encoding)
{
    TTextDecodingStream stream(encoding, std::size_t(bytes.size()));
    int at = 0;
    for (int cut : cuts) {
        stream.WriteBuffer(bytes.constData() + at, cut - at);
        at = cut;
    }
    stream.WriteBuffer(bytes.constData() + at, bytes.size() - at);
    return stream.Text();
}

TEST(CipherBulkUtf8, TextWrittenInAnyPiecesReadsAsAWhole)
{
    const QString text = QStringLiteral("a\u00e9\u6771\U0001F389 Gr\u00fc\u00dfe \u20ac") + QChar(0xFEFF)
        + QString(40, QLatin1Char('q')) + QStringLiteral("\U0001F511z");
    for (const TTextEncoding encoding : {TTextEncoding::teUTF8, TTextEncoding::teUTF16LE}) {
        const TSecureBytes raw = StringToBytes(text, encoding);
        const QByteArray bytes(reinterpret_cast<const char*>(raw.data()), qsizetype(raw.size()));
        for (int cut = 0; cut <= bytes.size(); ++cut)
            ASSERT_EQ(DecodedInPieces(bytes, {cut}, encoding), text) << cut;
        for (int cut = 0; cut + 2 <= bytes.size(); ++cut)
            ASSERT_EQ(DecodedInPieces(bytes, {cut, cut + 1, cut + 2}, encoding), text) << cut;
        std::vector<int> everyByte;
        for (int i = 1; i < bytes.size(); ++i)
            everyByte.push_back(i);
        EXPECT_EQ(DecodedInPieces(bytes, everyByte, encoding), text);
        // Less than was expected, and more (the text grows and stays whole).
        TTextDecodingStream more(encoding, 3);
        more.WriteBuffer(bytes.constData(), bytes.size());
        EXPECT_EQ(more.Text(), text);
    }
}

TEST(CipherBulkUtf8, ABrokenSequenceFailsWhereverThePiecesEnd)
{
    const QByteArray broken[] = {
        "ab\xE6\x9D" "cd",     // cut short by an ASCII byte
        "ab\x9D" "cd",         // a stray continuation byte
        "ab\xF8\x88\x80\x80", // no such lead byte
        "ab\xED\xA0\x80" "cd", // a surrogate
        "ab\xC0\xAF" "cd",     // an overlong form
        "abcd\xE6\x9D",       // the bytes end inside a sequence
        "abcd\xF0",
    };
    for (const QByteArray& bytes : broken) {
        for (int cut = 0; cut <= bytes.size(); ++cut) {
            EXPECT_THROW(DecodedInPieces(bytes, {cut}, TTextEncoding::teUTF8), TEncodingError)
                << bytes.toHex().constData() << " cut at " << cut;
        }
    }
    // An odd number of UTF-16 bytes ends inside a code unit.
    EXPECT_THROW(DecodedInPieces(QByteArray("a\0b", 3), {1}, TTextEncoding::teUTF16LE), TEncodingError);
}

TEST(CipherRandom, AForkedChildNeverHandsOutTheParentsBytes)
{
    std::uint8_t first[8];
    TRandomStream::Instance().Read(first, 8); // the store of this thread is filled now
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::uint8_t drawn[32];
        TRandomStream::Instance().Read(drawn, 32);
        const ssize_t w = write(fds[1], drawn, sizeof drawn);
        _exit(w == ssize_t(sizeof drawn) ? 0 : 1);
    }
    close(fds[1]);
    std::uint8_t fromChild[32] = {};
    ASSERT_EQ(read(fds[0], fromChild, sizeof fromChild), ssize_t(sizeof fromChild));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::uint8_t mine[32];
    TRandomStream::Instance().Read(mine, 32);
    // 8-byte draws as the nonces take them
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            EXPECT_NE(QByteArray(reinterpret_cast<char*>(mine + 8 * k), 8),
                      QByteArray(reinterpret_cast<char*>(fromChild + 8 * j), 8));
}

} // namespace
} // namespace qm::test
