// The stored encrypted-text format, checked against an independent reading
// of the format built on libcrypto's own CBC, CFB-8 and ECB.
#include "CipherTestSupport.h"
#include "TempHome.h"

#include "core/AppSettings.h"
#include "core/cipher/Base64.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/TextCipher.h"

#include <QSet>
#include <QSettings>

#include <atomic>
#include <thread>

namespace qm::test {
namespace {

QByteArray Decode64(const QString& s)
{
    TMemoryStream m;
    Base64_to_stream(s, m);
    return ToBytes(m);
}

QString Encode64(const QByteArray& b)
{
    return Bytes_to_Base64(U8(b), static_cast<std::size_t>(b.size()));
}

QByteArray Sample(int len)
{
    QByteArray b(len, '\0');
    for (int i = 0; i < len; ++i)
        b[i] = static_cast<char>('A' + (i * 5) % 26);
    return b;
}

void ExpectMatchesReference(const QString& passPhrase, const QByteArray& utf8, const QString& encrypted)
{
    const QByteArray raw = Decode64(encrypted);
    if (utf8.isEmpty()) {
        EXPECT_TRUE(encrypted.isEmpty());
        return;
    }
    ASSERT_EQ(raw.size(), 8 + utf8.size());
    // The nonce travels in clear, so the reference can redo the encryption.
    EXPECT_EQ(raw.toHex(), TReferenceCipher(passPhrase).Encrypt(raw.left(8), utf8).toHex())
        << "length " << utf8.size();
}

TEST(EncryptedText, EveryLengthFrom0To70MatchesTheFormatAndRoundTrips)
{
    for (int len = 0; len <= 70; ++len) {
        SCOPED_TRACE(len);
        const QString text = QString::fromLatin1(Sample(len));
        const QString enc = EncryptText(text, DefaultPass);
        // Length rule: Base64 of 8 + L bytes, nothing at all for L = 0.
        EXPECT_EQ(enc.size(), len == 0 ? 0 : 4 * ((8 + len + 2) / 3));
        for (QChar c : enc)
            EXPECT_TRUE(QByteArray(Base64Chars).contains(c.toLatin1()) || c == QLatin1Char('='));
        ExpectMatchesReference(DefaultPass, Sample(len), enc);
        EXPECT_EQ(DecryptText(enc, DefaultPass), text);
    }
}

// The lengths the editors bound their encrypted fields by: the length an
// encrypted text will have, and the longest text whose encrypted text fits
// a bound, at every remainder of the Base64 groups.
TEST(EncryptedText, ItsLengthIsKnownBeforeAndTheLongestTextWithinABound)
{
    for (int len = 0; len <= 70; ++len)
        EXPECT_EQ(EncryptedTextLength(len), EncryptText(QString::fromLatin1(Sample(len)), DefaultPass).size()) << len;
    for (const qint64 bound : {0LL, 11LL, 12LL, 13LL, 15LL, 16LL, 100LL, 1048575LL, 1048576LL}) {
        SCOPED_TRACE(bound);
        const qint64 longest = LongestTextEncryptedWithin(bound);
        EXPECT_LE(EncryptedTextLength(longest), bound);
        EXPECT_GT(EncryptedTextLength(longest + 1), bound);
    }
    EXPECT_EQ(LongestTextEncryptedWithin(1048576), 786424);
    EXPECT_EQ(EncryptText(QString(786424, QLatin1Char('n')), DefaultPass).size(), 1048576);
    EXPECT_EQ(EncryptText(QString(786425, QLatin1Char('n')), DefaultPass).size(), 1048580);
}

TEST(EncryptedText, ReferenceTextsDecrypt)
{
    // Texts built by the reference alone, with a fixed nonce, one per road:
    // CFB-8, one CBC block, stealing with n = 1, two blocks, stealing with n > 1.
    const QByteArray nonce = Hex("0123456789abcdef");
    for (const QString& pass : {DefaultPass, QStringLiteral("a pass phrase of 20c")}) {
        TReferenceCipher ref(pass);
        for (int len : {1, 15, 16, 17, 31, 32, 33, 47, 1000}) {
            const QByteArray plain = Sample(len);
            const QString stored = Encode64(ref.Encrypt(nonce, plain));
            EXPECT_EQ(DecryptText(stored, pass), QString::fromLatin1(plain)) << len;
        }
    }
}

TEST(EncryptedText, KeyFromOtherPassPhrasesIsSha1Extended)
{
    // 20 characters give 40 bytes: the key is SHA-1 of them plus its first 12 bytes.
    for (const QString& pass : {QStringLiteral("a pass phrase of 20c"), QStringLiteral("x"),
                                QStringLiteral("Pässwörd ümlauts 東京")}) {
        const QByteArray plain = Sample(40);
        const QString enc = EncryptText(QString::fromLatin1(plain), pass);
        ExpectMatchesReference(pass, plain, enc);
    }
    EXPECT_EQ(TReferenceCipher(DefaultPass).Key(), QByteArray("L\0I\0D\0_\0A\0T\0_\0C\0A\0N\0D\0L\0E\0_\0" "9\0" "1\0", 32));
}

TEST(EncryptedText, NonAsciiTextsCountUtf8Bytes)
{
    const QString texts[] = {
        QStringLiteral("é"), // one character, two bytes: CFB-8 with L = 2
        QStringLiteral("Grüße aus Köln"),
        QStringLiteral("東京都千代田区"),
        QStringLiteral("emoji 🎉🔑 and \u2603"),
        QString(QChar(0xFEFF)) + QStringLiteral("starts with a byte order mark"),
        QStringLiteral("line\r\nbreaks\tand \"quotes\", commas"),
    };
    for (const QString& t : texts) {
        const QString enc = EncryptText(t, DefaultPass);
        const QByteArray utf8 = t.toUtf8();
        EXPECT_EQ(Decode64(enc).size(), 8 + utf8.size());
        ExpectMatchesReference(DefaultPass, utf8, enc);
        EXPECT_EQ(DecryptText(enc, DefaultPass), t);
    }
}

TEST(EncryptedText, SameTextTwiceGivesDifferentTexts)
{
    const QString t = QStringLiteral("same text");
    const QString a = EncryptText(t, DefaultPass);
    const QString b = EncryptText(t, DefaultPass);
    EXPECT_NE(a, b);
    EXPECT_EQ(DecryptText(a, DefaultPass), DecryptText(b, DefaultPass));
}

TEST(EncryptedText, ShortAndTrailingInput)
{
    EXPECT_EQ(DecryptText(QString(), DefaultPass), QString());
    EXPECT_EQ(DecryptText(QStringLiteral("QUJD"), DefaultPass), QString()); // 3 bytes
    EXPECT_EQ(DecryptText(QStringLiteral("QUJDREVGR0g="), DefaultPass), QString()); // 8 bytes: a nonce alone
    const QString enc = EncryptText(QStringLiteral("hello world, longer than a block"), DefaultPass);
    for (const char* tail : {"x", "xy", "x=z"})
        EXPECT_EQ(DecryptText(enc + QLatin1String(tail), DefaultPass), QStringLiteral("hello world, longer than a block"));
}

TEST(EncryptedText, InvalidUtf8RaisesTheEncodingError)
{
    TReferenceCipher ref(DefaultPass);
    const QByteArray nonce = Hex("0011223344556677");
    for (const QByteArray& bad : {Hex("ff"), Hex("c0af"), Hex("eda080"), Hex("41424344454647484950515253545556ff")}) {
        try {
            DecryptText(Encode64(ref.Encrypt(nonce, bad)), DefaultPass);
            FAIL() << bad.toHex().constData();
        } catch (const TEncodingError& e) {
            EXPECT_STREQ(e.what(), EncodingErrorMessage);
        }
    }
}

TEST(EncryptedText, LongTextsReadSequencesAcrossEveryPieceEdge)
{
    // Long texts become text piece by piece as they are decrypted. A text of
    // characters of two to four bytes only has a sequence across every piece
    // edge, wherever the edges lie: it reads whole.
    QString dense;
    while (dense.size() < 30000)
        dense += QStringLiteral("\u00e9\u6771\U0001F389\u00df\u20ac");
    EXPECT_EQ(DecryptText(EncryptText(dense, DefaultPass), DefaultPass), dense);

    // Sequences placed at 16 KiB steps read whole, broken ones fail
    // wherever they lie.
    TReferenceCipher ref(DefaultPass);
    const QByteArray nonce = Hex("8899aabbccddeeff");
    const int edge = 16 * 1024;
    const struct {
        int At; // where the bytes go in a run of 'a's
        QByteArray Bytes;
        bool Valid;
    } cases[] = {
        {edge - 1, "\xE6\x9D\xB1", true},      // three bytes across the edge
        {edge - 2, "\xF0\x9F\x8E\x89", true}, // four bytes across it
        {edge - 3, "\xF0\x9F\x8E\x89", true},
        {edge - 1, "\xC3\xA9", true},
        {2 * edge - 1, "\xC3\xA9", true},
        {edge - 1, "\xE6\x9D", false},          // cut short by an ASCII byte after the edge
        {edge, "\x9D", false},                  // a stray continuation byte right at the edge
        {edge - 1, "\xF8\x88\x80\x80", false}, // no such lead byte
        {3 * edge + 100, "\xED\xA0\x80", false}, // a surrogate
    };
    for (const auto& c : cases) {
        QByteArray plain(3 * edge + 300, 'a');
        plain.replace(c.At, c.Bytes.size(), c.Bytes);
        const QString stored = Bytes_to_Base64(U8(ref.Encrypt(nonce, plain)), std::size_t(8 + plain.size()));
        if (c.Valid) {
            EXPECT_EQ(DecryptText(stored, DefaultPass), QString::fromUtf8(plain)) << c.At;
        } else {
            EXPECT_THROW(DecryptText(stored, DefaultPass), TEncodingError) << c.At;
        }
    }
}

TEST(EncryptedText, AnotherPassPhraseNeverGivesTheTextBack)
{
    const QString t = QStringLiteral("The quick brown fox jumps over the lazy dog, twice over.");
    int encodingErrors = 0;
    for (int i = 0; i < 20; ++i) {
        const QString enc = EncryptText(t, DefaultPass);
        try {
            EXPECT_NE(DecryptText(enc, QStringLiteral("LID_AT_CANDLE_92")), t);
        } catch (const TEncodingError&) {
            ++encodingErrors;
        }
    }
    EXPECT_GT(encodingErrors, 0);
}

TEST(EncryptedText, EmptyPassPhraseIsRefused)
{
    struct TCase {
        std::function<void()> Call;
        const char* Message;
    };
    const QString valid = EncryptText(QStringLiteral("abc"), DefaultPass);
    const TCase cases[] = {
        {[] { EncryptText(QStringLiteral("abc"), QString()); }, "TSimpleCodec.Begin_EncryptMemory - Wrong mode."},
        {[] { EncryptText(QString(), QString()); }, "TSimpleCodec.Begin_EncryptMemory - Wrong mode."},
        {[&] { DecryptText(valid, QString()); }, "TSimpleCodec.Begin_DecryptMemory - Wrong mode."},
    };
    for (const auto& c : cases) {
        try {
            c.Call();
            FAIL() << c.Message;
        } catch (const TCipherError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
    // Nothing to decrypt: nothing is refused.
    EXPECT_EQ(DecryptText(QString(), QString()), QString());
}

TEST(EncryptedText, ManyThreadsAtOnceGetDistinctNonces)
{
    constexpr int Threads = 8, PerThread = 200;
    std::vector<QStringList> results(Threads);
    std::atomic<int> failures{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < Threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                const QString text = QStringLiteral("thread %1 text %2").arg(t).arg(i);
                const QString enc = EncryptText(text, DefaultPass);
                if (DecryptText(enc, DefaultPass) != text)
                    ++failures;
                results[t] << enc;
            }
        });
    for (auto& th : pool)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    QSet<QByteArray> nonces;
    for (const auto& list : results)
        for (const QString& enc : list)
            nonces.insert(Decode64(enc).left(8));
    EXPECT_EQ(nonces.size(), Threads * PerThread);
}

class EncryptedTextSettings : public TTempHomeTest {};

TEST_F(EncryptedTextSettings, DefaultPassPhraseComesFromTheSettings)
{
    const QString t = QStringLiteral("card number 4111 1111 1111 1111");
    EXPECT_EQ(AppSettings::TextCipherPassPhrase(), DefaultPass);
    const QString enc = EncryptText(t);
    ExpectMatchesReference(DefaultPass, t.toUtf8(), enc);
    EXPECT_EQ(DecryptText(enc), t);
    EXPECT_EQ(DecryptText(enc, DefaultPass), t);

    AppSettings::SetValue(QLatin1String(AppSettings::TextCipherPassPhraseKey), QStringLiteral("another phrase"));
    const QString other = EncryptText(t);
    ExpectMatchesReference(QStringLiteral("another phrase"), t.toUtf8(), other);
    EXPECT_EQ(DecryptText(other), t);
}

TEST_F(EncryptedTextSettings, TheKeptPassPhraseFollowsEveryChangeOfTheSettings)
{
    const QString t = QStringLiteral("kept until the settings change");
    const QString key = QLatin1String(AppSettings::TextCipherPassPhraseKey);
    const auto usedPhrase = [&](const QString& encrypted) {
        for (const QString& phrase : {DefaultPass, QStringLiteral("first change"), QStringLiteral("from another file")})
            if (Decode64(encrypted).toHex() == TReferenceCipher(phrase).Encrypt(Decode64(encrypted).left(8), t.toUtf8()).toHex())
                return phrase;
        return QString();
    };
    EXPECT_EQ(usedPhrase(EncryptText(t)), DefaultPass);
    AppSettings::SetValue(key, QStringLiteral("first change"));
    EXPECT_EQ(usedPhrase(EncryptText(t)), QStringLiteral("first change"));
    QString seenByAnotherThread;
    std::thread([&] { seenByAnotherThread = usedPhrase(EncryptText(t)); }).join();
    EXPECT_EQ(seenByAnotherThread, QStringLiteral("first change"));
    AppSettings::Remove(key);
    EXPECT_EQ(usedPhrase(EncryptText(t)), DefaultPass);

    // another settings file holding its own phrase
    const QString other = Home.Root() + QStringLiteral("/other.conf");
    {
        QSettings s(other, QSettings::IniFormat);
        s.setValue(key, QStringLiteral("from another file"));
    }
    const QString before = AppSettings::FilePath();
    AppSettings::SetFilePathOverride(other);
    EXPECT_EQ(usedPhrase(EncryptText(t)), QStringLiteral("from another file"));
    EXPECT_EQ(DecryptText(EncryptText(t)), t);
    AppSettings::SetFilePathOverride(before);
    EXPECT_EQ(usedPhrase(EncryptText(t)), DefaultPass);
}

} // namespace
} // namespace qm::test
