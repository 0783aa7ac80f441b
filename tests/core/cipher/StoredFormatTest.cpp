// The encrypted texts of a fixed table of clear texts under fixed nonces,
// recorded byte for byte from the cipher as it first shipped. Every stored
// vault, sync part and archive holds such texts: whatever changes inside the
// cipher, the same clear text and nonce must give exactly these texts, and
// these texts must decrypt.
#include "CipherTestSupport.h"
#include "TempHome.h"

#include "core/AppSettings.h"
#include "core/cipher/RandomStream.h"
#include "core/cipher/TextCipher.h"

#include <QCryptographicHash>

namespace qm::test {
namespace {

const QString OtherPass = QStringLiteral("another phrase"); // not 16 characters: the SHA-1 key road

// A clear text of exactly `bytes` UTF-8 bytes. Mixed texts cycle through
// characters of one to four bytes (Latin, accented, CJK, emoji) and end in
// ASCII where the next character would not fit.
QString ClearText(int bytes, bool mixed)
{
    static const QString pieces[] = {QStringLiteral("a"), QStringLiteral("é"), QStringLiteral("東"),
                                     QStringLiteral("🎉"), QStringLiteral("Z"), QStringLiteral("ß"),
                                     QStringLiteral("€"), QStringLiteral(" ")};
    QString text;
    text.reserve(bytes);
    int used = 0;
    for (int i = 0; used < bytes; ++i) {
        const QString& piece = mixed ? pieces[i % 8] : pieces[0];
        const int size = int(piece.toUtf8().size());
        if (used + size <= bytes) {
            text += mixed ? piece : QString(QLatin1Char(char('a' + i % 26)));
            used += size;
        } else {
            text += QLatin1Char('x');
            ++used;
        }
    }
    return text;
}

QByteArray Sha256(const QString& text)
{
    return QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256).toHex();
}

struct TFormatCase {
    const char* PassPhrase; // nullptr: the built-in one
    int Bytes;
    bool Mixed;
    const char* Nonce;     // 8 bytes in hex
    const char* Encrypted; // the stored text, or the SHA-256 of a long one (64 hex digits, prefixed "sha256:")
};

// Recorded from the first shipped cipher (a codec over its registry, block by block).
const TFormatCase kCases[] = {
    {nullptr, 0, false, "0001020304050607", ""},
    {nullptr, 1, false, "1011121314151617", "EBESExQVFhc/"},
    {nullptr, 2, true, "2021222324252627", "ICEiIyQlJieesQ=="},
    {nullptr, 15, false, "3031323334353637", "MDEyMzQ1Njc8qfjIzZC/n/4kvNPptN8="},
    {nullptr, 15, true, "4041424344454647", "QEFCQ0RFRkcVFpD2z17CxAL9+boQfj8="},
    {nullptr, 16, false, "5051525354555657", "UFFSU1RVVle/klK1iaOIp+Yajhp7x0FO"},
    {nullptr, 16, true, "6061626364656667", "YGFiY2RlZmdIGRob5PYNuzxt1IIHMO7p"},
    {nullptr, 17, false, "7071727374757677", "cHFyc3R1dneOBRZOiaGvF9n4s2sYg71UVQ=="},
    {nullptr, 17, true, "8081828384858687", "gIGCg4SFhofh3VPc0OtKtXZ/93RscblAiw=="},
    {nullptr, 31, false, "9091929394959697", "kJGSk5SVlpc8o8GTA+ljYZQINt+PWk4jdFsBL3yz28F6sC5ZB9Fp"},
    {nullptr, 31, true, "a0a1a2a3a4a5a6a7", "oKGio6Slpqe5LlM86MK8EnrNk/gB5FDoJiDC02Z/VDxhbr2J0Qpi"},
    {nullptr, 32, false, "b0b1b2b3b4b5b6b7", "sLGys7S1trc6jCBvwaww3FsHG6NgAVoh5NQZDtaCzmSiPlzSHY7jaA=="},
    {nullptr, 32, true, "c0c1c2c3c4c5c6c7", "wMHCw8TFxsddIcBg1wrViK3GYKgwZWBwll0zBCjMn0HinL1ZLucNxg=="},
    {nullptr, 33, false, "d0d1d2d3d4d5d6d7", "0NHS09TV1tciXgsCg3fEqTG8C+23nQsYOV9nhHRTb2E/8AbhHazkZ0o="},
    {nullptr, 33, true, "e0e1e2e3e4e5e6e7", "4OHi4+Tl5uc+iUgLyPmEqww2/LQIn35Kwjcup+ch6n/zwDhzOWES0+U="},
    {nullptr, 1000, false, "f0f1f2f3f4f5f6f7",
     "8PHy8/T19vcs+IVlTDQ8Qg/5fWWH3N7gO3+pyz+7cY312uBWYwfM0c2cBrz2/XvkbP7oYDmgqs31nysAW4nwJyXOUWEgpEHe"
     "rvakaR3BNrmJv99+7l9GIe+UT7UKbp/cLh/eHB6rgWgHgs9w7aC8vxfm5MKjZkqS2rhD3PgtXAi5Y5cKASevutQMu++367d+"
     "FFmT3AMOLdel+FLaGGrup4xqhehAbUzZ3OFJ8rVqrOL38EDUVOSg+pTs/ixxTzoeLWfOgjn53srBz8cuCFJ/FIjNml1/QF9F"
     "TNZ1A+r4gEnSCPbW6I8FYgWmQLOoyObKdGw5lQRax5swov2NKhcyDlJr7GX2ua03YQJrbsAlgwItoTcCo2zg+TcABGyi4wTK"
     "i/bRqVy2y7Rno8MHSghbUOnT1LkjNoWVNgowR3tU8o6fJDZRIZZR7xNvDBwULpWdcNJm56tQsR6c3hab2sUfRvMLkbVO7FUl"
     "pyTiqC3MjtC+70wAI/Q3n2H681b1DmM4tcUo9bt68W28v0S5BXh2RbBkMaHbXR7Ha402qSyh4RgJpIjNADsljRqfxPYQrVL7"
     "mUg9tuBwGFlcYCqAmhSNvj8xD7Fi6GsT01LvEQTMDUAkXqbC9yXfMa2NnhrI/NFvW0jmBgnwUfyznqdNvD27fQmpsNdXuwjD"
     "sqkkWi4NtlDHuxlV48T4dUQqAHvdV9W8z70NhaguOWR2FWTBOidA41AshvTq8q7KHMUWmTnfE+2HnHP/tFDDwrbqwsqoMmmm"
     "gdeUZeA6TS+7v9PbygDdSUpoAUg76AR/ln6lYxlK7lncskzWX4fL/gqMNJYM5roKKkLIUnepIStMZ2KzVUR7/8OPivqGIUzU"
     "ggFeQ34JdO/3K+WykHzamiHu7zLNXzeNQX+sCLuRy3K+Adam2N8RiEHe81kBWLDlSpt/ZClVNsML3oeOt+91K0g2/qs2So3d"
     "ZUo0Xq/rcZdFobVvryNHTjlCfck85Xy6ynbrDKGEA0GAqgm/2ZWByWIS9QHpBXxTE5cQxHYIFZSSzkWA4ouZNylOeEkPi01H"
     "kI2+/hl2BO9Exsg/wR+QsbZrze4NFWQYOSnHjnTXkBltmCl3yVA5HIWdP69lwg1GHfwRkDf5PgCX0q63QUxCri3YP5d1coz1"
     "SZDofbyTsKYR8XYTFx5S5jfD4sRnEEPcFNqeB8KBeNQ8yTYvzJ7wFqFsnqbTbULHdRIy4u8tkOEJv8GUPpeGcWmgCzBj41iD"
     "wSlFp1TFRxhHQP0JrfI5C9DhIes0O6F/4Fix+KzOhZBTAmBsnOyfXAccraTF24A9IIO9Zec989gaetityZemzrTc1ETYMNcB"},
    {nullptr, 1000, true, "0f1e2d3c4b5a6978",
     "Dx4tPEtaaXhlT2jFYxHgWZu9dWpikOYqXVEvNLqDv8vCcGYRdZ4Y7jOuL3i0SsnkYVZ4HSawK4dacjUVDvgFkix2QeA79Uao"
     "IP6iiLzAlHaqO1zcx5St6Mcg7kgp9sYMAu6lqw9U0ZW3j4FfzfOnBNtwF9iqRezWBJY3yo9xIkyc26t2Fk6mkvYHW5LXfqSB"
     "0uNBenjabpEi7tEYkjrv4BTs7VWkTd8FnlE00rhKbqv1qR8Ga0CZHi1+dfQZdA427Ab3mVAitTe9r9SssEcVaifsYphB7knz"
     "t7Z4a9NumsyjcIDMUuC4ZUF8UoIRLl6JMMm7fgDqr909BseaPTTk2ef59s7g7df7CUBxC0Rkl3oN+uhZPyfi4zkTTu0CbYQh"
     "1N73fUE8vMmAxSjmnsPb+rdy0kyY6RZctwN9EvHCc5H3z63dh3R3Icj9Y66TMxNW3T5VsoQdYjCiFZ8HvJfGKproYU+k+CkM"
     "ipNuMhntqpUMJbhtebewLeK541Sq8Dikf+GoZ5Xr2V+1s7WEs8mKToBFo8yWaa6fcQK5PCQi2XmeBJBuczFLR6lmWAtR5VkB"
     "n95DET6exZIo36jEZ77CDCl+N2j1fbo4LPr6MxdhgkjjDhEZvvUvEI7aAFYLLaKli8MqfymwXVNvPX8RXmih1SEbI/RDGwyX"
     "+SxVok8ZO3YSOVzH4uIeC8VS6M63QGcxzduwR1Lp3Zc1EmzwRMnHlVAREddQr1uHe0XeTHA0Xy8QjO/0Z1aHT6x/kBb75AHX"
     "FUsZ+R0mbKxoUCGUog6q0P2idOPKqxChVECcTvHCXWDZLCCEADSG7lwJ4LqQr+joVDq8gP28zikQbC69ZI7gHqB5Sz5AEwJO"
     "wSZj8HIPd0gTCF4XhM5G/Fen1c6lfy9hAZV1oSrywAGaA5HvRhDXUOFxPo7bfQnMVyKOhedHbjzR5AeBodjuoyDcBJBWaDY6"
     "/WpccIXGPlaiMDhSwCpxKLVeCaUZJomJPeb/N1F7tPkjP+LZiesuydGfHnkk4eIBg1ghZi9mHDMSngW+/H6lnJXPBdunD4MY"
     "AJ6v34IJhkQweatDfEA0j6YQNDQnB+roYnB1iXC6XelZEC33bK14wgvPb7us4VQW9KaZtb5cAgpahtgnF47n8V+ph4rIGpM1"
     "jBjeci4HjlZ+wC1QzwVrwHoS4nPT8JftmNRNxbQkfrYi9M6djzsnPQYDP0yIxuP6l0DAL7WUWuRwKDsxMOQbyZcZs8O7VQ7R"
     "IChQAVnoBpqK894rzt/P4Z6zKbB024eBjof8lsZviyvz4GYOdj59dDxO5Ecg/4QQsZ5MtvkS3LkdEkJE+7hnsgdZqrarXJeJ"},
    {nullptr, 1 << 20, false, "8877665544332211",
     "sha256:52676773528929cb9c0b9906d68ead4e7d2e67097e0eade472bd4f7b97126e9e"},
    {nullptr, 1 << 20, true, "1122334455667788",
     "sha256:99199a3477193a755164e5b27d8db9ae067da36184f7bde18a3449d8b2248240"},
    {"another phrase", 17, true, "deadbeefcafef00d", "3q2+78r+8A0lc/yeAPXs9AgrGB6jG1eOkw=="},
    {"another phrase", 33, false, "0123456789abcdef", "ASNFZ4mrze9sgJTkYvDUEpkLu8vDJV4O77srXHhMB8Dv9wI0wAkwu5w="},
};

QString PassOf(const TFormatCase& c)
{
    return c.PassPhrase ? QString::fromLatin1(c.PassPhrase) : DefaultPass;
}

// Encrypts under the case's nonce through the two-argument form, or through
// the one-argument form (the built-in pass phrase from the settings).
QString EncryptFixed(const TFormatCase& c, bool oneArgument)
{
    const QByteArray nonce = Hex(c.Nonce);
    TRandomStream::TFixedBytesScope fixed(U8(nonce), std::size_t(nonce.size()));
    const QString text = ClearText(c.Bytes, c.Mixed);
    return oneArgument ? EncryptText(text) : EncryptText(text, PassOf(c));
}

void ExpectRecorded(const TFormatCase& c, const QString& encrypted)
{
    const QByteArray recorded(c.Encrypted);
    if (recorded.startsWith("sha256:"))
        EXPECT_EQ(Sha256(encrypted), recorded.mid(7));
    else
        EXPECT_EQ(encrypted, QString::fromLatin1(recorded));
}

TEST(StoredFormat, FixedTextsAndNoncesGiveTheRecordedTexts)
{
    for (const TFormatCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << PassOf(c).toStdString() << ", " << c.Bytes << " bytes"
                                        << (c.Mixed ? ", mixed" : ", ASCII"));
        ExpectRecorded(c, EncryptFixed(c, false));
    }
}

TEST(StoredFormat, RecordedTextsDecrypt)
{
    for (const TFormatCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << PassOf(c).toStdString() << ", " << c.Bytes << " bytes");
        const QByteArray recorded(c.Encrypted);
        // A long text is kept as its digest: rebuild it and make sure it is
        // the recorded one before decrypting it.
        const QString stored = recorded.startsWith("sha256:") ? EncryptFixed(c, false) : QString::fromLatin1(recorded);
        ASSERT_NO_FATAL_FAILURE(ExpectRecorded(c, stored));
        EXPECT_EQ(DecryptText(stored, PassOf(c)), ClearText(c.Bytes, c.Mixed));
    }
}

TEST(StoredFormat, TheReferenceReadingAgreesWithTheRecordedTexts)
{
    // The recorded texts follow the written description of the format too.
    for (const TFormatCase& c : kCases) {
        const QByteArray recorded(c.Encrypted);
        if (recorded.startsWith("sha256:") || c.Bytes == 0)
            continue;
        SCOPED_TRACE(c.Bytes);
        QByteArray raw = QByteArray::fromBase64(recorded);
        EXPECT_EQ(raw, TReferenceCipher(PassOf(c)).Encrypt(Hex(c.Nonce), ClearText(c.Bytes, c.Mixed).toUtf8()));
    }
}

class StoredFormatSettings : public TTempHomeTest {};

TEST_F(StoredFormatSettings, TheOneArgumentFormsGiveAndReadTheSameTexts)
{
    for (const TFormatCase& c : kCases) {
        if (c.PassPhrase)
            continue;
        SCOPED_TRACE(c.Bytes);
        const QString encrypted = EncryptFixed(c, true);
        ExpectRecorded(c, encrypted);
        EXPECT_EQ(DecryptText(encrypted), ClearText(c.Bytes, c.Mixed));
    }
}

} // namespace
} // namespace qm::test
