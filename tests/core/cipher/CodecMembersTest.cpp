// The rest of the cipher library's members: the codec's ANSI and UTF-8
// string forms and its asymmetric side, the hash wrapper's file, UTF-8 and
// encoded-text forms and its running state and progress event, the registry's simple block transforms and
// the file and memory helpers of the streams.
#include "CipherTestSupport.h"

#include "core/cipher/Base64.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/Codec.h"
#include "core/cipher/CryptographicLibrary.h"
#include "core/cipher/RandomStream.h"
#include "core/cipher/SHA1.h"
#include "core/cipher/SimpleBlockCipher.h"
#include "core/cipher/SimpleHash.h"
#include "core/text/Windows1252.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace qm::test {
namespace {

const QByteArray kMembersNonce = Hex("a1b2c3d4e5f60718");

void ExpectRefusal(const std::function<void()>& call, const char* message)
{
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const TCipherError& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

// The text cipher's codec over its own registry.
struct TMembersCodec {
    TCryptographicLibrary Library;
    TCodec Codec;
    TMembersCodec()
    {
        Codec.SetCryptoLibrary(&Library);
        Codec.SetStreamCipherId(QStringLiteral("native.StreamToBlock"));
        Codec.SetBlockCipherId(QStringLiteral("native.AES-256"));
        Codec.SetChainModeId(QStringLiteral("native.CBC"));
        Codec.SetPassword(DefaultPass);
    }
};

// Runs one encryption with the nonce kMembersNonce.
template <class TWork>
auto WithMembersNonce(TWork work)
{
    TRandomStream::TFixedBytesScope fixed(U8(kMembersNonce), std::size_t(kMembersNonce.size()));
    return work();
}

QByteArray RawBytesOf(const QString& base64)
{
    TMemoryStream m;
    Base64_to_stream(base64, m);
    return ToBytes(m);
}

QString MembersBase64Of(const QByteArray& bytes)
{
    return Bytes_to_Base64(U8(bytes), std::size_t(bytes.size()));
}

QByteArray Utf8BytesOf(const char* text)
{
    return QByteArray(text);
}

// --- codec: the ANSI and UTF-8 string forms -------------------------------------

// The ANSI form takes and gives the Windows-1252 bytes of a text: the same
// bytes as EncryptString and DecryptString with that encoding.
TEST(CodecStringForms, AnsiStringsAreTheWindows1252FormOfEncryptString)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("abc"),
        QString::fromUtf8("caf\u00e9 \u20acuro"), // two bytes above 0x7F, one of them 0x80
        QString::fromUtf8("\u00ff\u00fe fifteen bytes"),
        QStringLiteral("sixteen bytes!!!"),
        QString::fromUtf8("\u00c4\u00d6\u00dc seventeen bytes"),
        QString::fromUtf8("\u65e5\u672c outside the code page"), // written as "??"
        QString(40, QChar(0x2122)),                                // the trade mark sign, 0x99
    };
    TMembersCodec c;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QByteArray ansi = Windows1252::Encode(text);
        const QString viaBytes = WithMembersNonce([&] { return c.Codec.EncryptAnsistring(ansi); });
        const QString viaText = WithMembersNonce([&] { return c.Codec.EncryptString(text, TTextEncoding::teWindows1252); });
        EXPECT_EQ(viaBytes, viaText);
        EXPECT_EQ(RawBytesOf(viaBytes).toHex(), TReferenceCipher(DefaultPass).Encrypt(kMembersNonce, ansi).toHex());
        EXPECT_EQ(c.Codec.DecryptAnsistring(viaText), ansi);
        EXPECT_EQ(c.Codec.DecryptString(viaBytes, TTextEncoding::teWindows1252), Windows1252::Decode(ansi));
    }
    // Every byte is an ANSI character: bytes that are no UTF-8 read as they are.
    const QByteArray high = Hex("ff80c3");
    const QString enc = MembersBase64Of(TReferenceCipher(DefaultPass).Encrypt(kMembersNonce, high));
    EXPECT_EQ(c.Codec.DecryptAnsistring(enc), high);
    EXPECT_EQ(c.Codec.DecryptString(enc, TTextEncoding::teWindows1252), QString::fromUtf8("\u00ff\u20ac\u00c3"));
}

// The UTF-8 form takes and gives UTF-8 bytes, and refuses decrypted bytes
// that are not UTF-8 as DecryptString does.
TEST(CodecStringForms, Utf8StringsAreTheUtf8FormOfEncryptString)
{
    const QByteArray texts[] = {
        QByteArray(),
        Utf8BytesOf("abc"),
        Utf8BytesOf("caf\xc3\xa9"),
        Utf8BytesOf("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e, more than one block"),
        Utf8BytesOf("\xf0\x9f\x98\x80 sixteen byt"), // exactly 16 bytes with the four of the emoji
        QByteArray(1000, 'x'),
    };
    TMembersCodec c;
    for (const QByteArray& utf8 : texts) {
        SCOPED_TRACE(utf8.toStdString());
        const QString text = QString::fromUtf8(utf8);
        const QString viaBytes = WithMembersNonce([&] { return c.Codec.EncryptUtf8string(utf8); });
        const QString viaText = WithMembersNonce([&] { return c.Codec.EncryptString(text, TTextEncoding::teUTF8); });
        EXPECT_EQ(viaBytes, viaText);
        EXPECT_EQ(RawBytesOf(viaBytes).toHex(), TReferenceCipher(DefaultPass).Encrypt(kMembersNonce, utf8).toHex());
        EXPECT_EQ(c.Codec.DecryptUtf8string(viaText), utf8);
        EXPECT_EQ(c.Codec.DecryptString(viaBytes), text);
    }
    for (const char* damaged : {"ff", "c3", "6162eda080", "f4908080"}) {
        SCOPED_TRACE(damaged);
        const QString enc = MembersBase64Of(TReferenceCipher(DefaultPass).Encrypt(kMembersNonce, Hex(damaged)));
        EXPECT_THROW(c.Codec.DecryptUtf8string(enc), TEncodingError);
        EXPECT_THROW(c.Codec.DecryptString(enc), TEncodingError);
        EXPECT_EQ(c.Codec.DecryptAnsistring(enc), Hex(damaged)); // the codec goes on
        // bytes that are not UTF-8 are not stored as a UTF-8 text either
        EXPECT_THROW(c.Codec.EncryptUtf8string(Hex(damaged)), TEncodingError);
        EXPECT_EQ(c.Codec.Mode(), TCodecMode::cmIdle);
    }
}

// A long text is encoded a portion at a time as it is encrypted: in every
// encoding it gives exactly the bytes of the whole text, with a surrogate
// pair (or a lone surrogate) falling on every place around the portions'
// edges, wherever those lie.
TEST(CodecStringForms, LongTextsEncryptTheBytesOfTheWholeTextInEveryEncoding)
{
    // Period five: a pair, a lone high surrogate before a letter, an accented
    // letter, an ASCII letter; one to four letters before it move the pattern
    // against the portions' edges.
    const QString pattern = QString::fromUtf8("\xf0\x9f\x98\x80") + QChar(0xD83D) + QString::fromUtf8("\xc3\xa9" "b");
    ASSERT_EQ(pattern.size(), 5);
    TMembersCodec c;
    for (TTextEncoding encoding : {TTextEncoding::teUTF8, TTextEncoding::teUTF16LE, TTextEncoding::teWindows1252}) {
        for (int shift = 0; shift < 5; ++shift) {
            SCOPED_TRACE(testing::Message() << "encoding " << int(encoding) << ", shift " << shift);
            QString text = QString(shift, QLatin1Char('x')) + pattern.repeated(8000);
            text += QString(40000 - shift, QLatin1Char('a')); // a long ASCII tail after them
            const TSecureBytes bytes = StringToBytes(text, encoding);
            const QByteArray whole(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
            const QString viaBytes = WithMembersNonce([&] { return c.Codec.EncryptAnsistring(whole); });
            const QString viaText = WithMembersNonce([&] { return c.Codec.EncryptString(text, encoding); });
            ASSERT_EQ(viaBytes, viaText);
            EXPECT_EQ(c.Codec.DecryptAnsistring(viaText), whole);
        }
    }
}

// --- codec: the asymmetric side without an asymmetric cipher ----------------------

TEST(CodecAsymetric, ASymmetricCodecAnswersAsOne)
{
    TMembersCodec c;
    TCodec& codec = c.Codec;
    EXPECT_FALSE(codec.isAsymetric());
    EXPECT_EQ(codec.AsymetricKeySizeInBits(), 1024);
    EXPECT_EQ(codec.GetCodecIntf().GetAsymetricKeySizeInBits(), 1024);

    // Nothing is signed or verified, nothing written.
    TMemoryStream document(reinterpret_cast<const void*>("document"), 8);
    TMemoryStream signature;
    bool aborted = true;
    EXPECT_FALSE(codec.Sign(document, signature, {}, nullptr, aborted));
    EXPECT_FALSE(aborted);
    EXPECT_EQ(signature.Size(), 0);
    aborted = true;
    EXPECT_FALSE(codec.VerifySignature(document, signature, {}, nullptr, aborted));
    EXPECT_FALSE(aborted);

    // No key pair is made, and the codec stays keyed.
    ExpectRefusal([&] { codec.InitFromGeneratedAsymetricKeyPair(); },
                  "TSimpleCodec.InitFromGeneratedAsymetricKeyPair - The cipher is not asymetric.");
    EXPECT_EQ(codec.Mode(), TCodecMode::cmIdle);
    const QString enc = codec.EncryptString(QStringLiteral("still keyed"));
    EXPECT_EQ(codec.DecryptString(enc), QStringLiteral("still keyed"));

    // The codec's relay keeps the count of primality tests; Reset zeroes it.
    const TSimpleCodec::TAsymGenProgress relay = codec.GetCodecIntf().GetAsymGenProgressEvent();
    ASSERT_TRUE(relay);
    bool stop = false;
    relay(7, stop);
    EXPECT_EQ(codec.GenerateAsymetricKeyPairProgress_CountPrimalityTests(), 7);
    codec.Reset();
    EXPECT_EQ(codec.GenerateAsymetricKeyPairProgress_CountPrimalityTests(), 0);
    int seen = 0;
    codec.GetCodecIntf().SetAsymGenProgressEvent([&](int count, bool&) { seen = count; });
    codec.GetCodecIntf().GetAsymGenProgressEvent()(3, stop);
    EXPECT_EQ(seen, 3);
}

// A new key size is refused while a message runs; when idle it drops the
// engine's key, as a new algorithm does, and the codec keys itself again
// from its pass phrase.
TEST(CodecAsymetric, TheKeySizeBehavesLikeAnAlgorithmChoice)
{
    TMembersCodec c;
    TMemoryStream out;
    c.Codec.Begin_EncryptMemory(out);
    ExpectRefusal([&] { c.Codec.SetAsymetricKeySizeInBits(2048); },
                  "TSimpleCodec.AsymetricKeySizeInBits - Cannot set parameter whilst enc/decrypting.");
    EXPECT_EQ(c.Codec.AsymetricKeySizeInBits(), 1024);
    c.Codec.EncryptMemory("abc", 3);
    c.Codec.End_EncryptMemory();

    TSimpleCodec& engine = c.Codec.GetCodecIntf();
    engine.SetAsymetricKeySizeInBits(1024); // unchanged: the key stays
    EXPECT_EQ(engine.GetMode(), TCodecMode::cmIdle);
    engine.SetAsymetricKeySizeInBits(2048);
    EXPECT_EQ(engine.GetMode(), TCodecMode::cmUnitialized);
    EXPECT_EQ(engine.GetAsymetricKeySizeInBits(), 2048);

    c.Codec.SetAsymetricKeySizeInBits(4096);
    EXPECT_EQ(c.Codec.AsymetricKeySizeInBits(), 4096);
    const QString enc = WithMembersNonce([&] { return c.Codec.EncryptString(QStringLiteral("keyed again")); });
    EXPECT_EQ(RawBytesOf(enc).toHex(), TReferenceCipher(DefaultPass).Encrypt(kMembersNonce, "keyed again").toHex());
}

// A stream cipher that says it is asymmetric is not keyed by a pass phrase,
// and there is no asymmetric engine to make its pair.
TEST(CodecAsymetric, AnAsymmetricCipherFindsNoEngine)
{
    TCryptographicLibrary lib;
    lib.CustomStreamCipher().SetProgId(QStringLiteral("test.Asymetric"));
    lib.CustomStreamCipher().SetFeatures({TAlgorithmicFeature::afAsymetric});
    TCodec codec;
    codec.SetCryptoLibrary(&lib);
    codec.SetStreamCipherId(QStringLiteral("test.Asymetric"));
    codec.SetPassword(DefaultPass);
    EXPECT_TRUE(codec.isAsymetric());
    EXPECT_EQ(codec.Mode(), TCodecMode::cmUnitialized);
    ExpectRefusal([&] { codec.InitFromGeneratedAsymetricKeyPair(); },
                  "TSimpleCodec.InitFromGeneratedAsymetricKeyPair - No asymetric engine is available.");
}

// An asymmetric engine that records what it is handed: a key pair is a
// key object of the size asked for, a signature the document's bytes
// reversed.
class TRecordingAsymetricEngine final : public IAsymetric_Engine {
public:
    struct TPair final : TSymetricKey {
        explicit TPair(int bits) : Bits(bits) {}
        void SaveToStream(TStream& stream) const override { stream.WriteBuffer(&Bits, sizeof Bits); }
        void Burn() override { Burned = true; }
        int Bits;
        bool Burned = false;
    };
    TSymetricKeyPtr GenerateAsymetricKeyPair(int keySizeInBits, const TGenProgress& progress, bool& wasAborted) override
    {
        bool stop = false;
        if (progress)
            progress(5, stop);
        wasAborted = stop;
        return std::make_shared<TPair>(keySizeInBits);
    }
    bool Sign(TStream& document, TStream& signature, const TProgress&, const TSymetricKeyPtr& key,
              bool& wasAborted) override
    {
        SignedWith = key;
        wasAborted = false;
        const QByteArray reversed = Reversed(ReadAll(document));
        signature.WriteBuffer(reversed.constData(), reversed.size());
        return true;
    }
    bool VerifySignature(TStream& document, TStream& signature, const TProgress&, const TSymetricKeyPtr&,
                         bool& wasAborted) override
    {
        wasAborted = false;
        return ReadAll(signature) == Reversed(ReadAll(document));
    }
    TSymetricKeyPtr SignedWith;

private:
    static QByteArray ReadAll(TStream& s)
    {
        QByteArray bytes(int(s.Size()), '\0');
        s.Seek(0);
        s.Read(bytes.data(), bytes.size());
        return bytes;
    }
    static QByteArray Reversed(QByteArray bytes)
    {
        std::reverse(bytes.begin(), bytes.end());
        return bytes;
    }
};

// A stream cipher with an asymmetric engine, which a registry can hold.
class TAsymetricTestCipher final : public TCustomStreamCipher {
public:
    TAsymetricTestCipher(IAsymetric_EnginePtr engine, bool asymetric)
        : TCustomStreamCipher(nullptr), FEngine(std::move(engine))
    {
        SetProgId(QStringLiteral("test.WithEngine"));
        SetFeatures(asymetric ? TAlgorithmicFeatureSet{TAlgorithmicFeature::afAsymetric} : TAlgorithmicFeatureSet{});
    }
    IAsymetric_EnginePtr AsymetricEngine() const override { return FEngine; }

private:
    IAsymetric_EnginePtr FEngine;
};

// Asymetric_Engine answers the engine of the codec's stream cipher only
// when that cipher is asymmetric: none for the program's own codec, none
// without a cipher, none for an asymmetric cipher that offers none, and
// none for a symmetric cipher, whatever it offers.
TEST(CodecAsymetric, TheEngineIsTheAsymmetricCiphersOnly)
{
    const auto engine = std::make_shared<TRecordingAsymetricEngine>();
    TMembersCodec own;
    TCodec bare;
    TCryptographicLibrary customLib;
    customLib.CustomStreamCipher().SetProgId(QStringLiteral("test.Asymetric"));
    customLib.CustomStreamCipher().SetFeatures({TAlgorithmicFeature::afAsymetric});
    TCodec custom;
    custom.SetCryptoLibrary(&customLib);
    custom.SetStreamCipherId(QStringLiteral("test.Asymetric"));
    TCodec unknown;
    unknown.SetCryptoLibrary(&own.Library);
    unknown.SetStreamCipherId(QStringLiteral("native.nothing"));

    const struct {
        const char* What;
        std::function<IAsymetric_EnginePtr()> Engine;
        bool Asymetric;
        IAsymetric_EnginePtr Expected;
    } cases[] = {
        {"the text cipher's codec", [&] { return own.Codec.Asymetric_Engine(); }, false, nullptr},
        {"its engine", [&] { return own.Codec.GetCodecIntf().Asymetric_Engine(); }, false, nullptr},
        {"a codec without a registry", [&] { return bare.Asymetric_Engine(); }, false, nullptr},
        {"an identifier the registry lacks", [&] { return unknown.Asymetric_Engine(); }, false, nullptr},
        {"an asymmetric cipher without an engine", [&] { return custom.Asymetric_Engine(); }, true, nullptr},
        {"an engine on a symmetric cipher",
         [&] {
             TSimpleCodec e;
             e.SetStreamCipher(std::make_shared<TAsymetricTestCipher>(engine, false));
             return e.Asymetric_Engine();
         },
         false, nullptr},
        {"an engine on an asymmetric cipher",
         [&] {
             TSimpleCodec e;
             e.SetStreamCipher(std::make_shared<TAsymetricTestCipher>(engine, true));
             return e.Asymetric_Engine();
         },
         true, engine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(c.Engine(), c.Expected);
    }
    EXPECT_FALSE(own.Codec.isAsymetric());
    EXPECT_FALSE(bare.isAsymetric());
    EXPECT_TRUE(custom.isAsymetric());
    // the text cipher's codec is keyed and works as before
    const QString enc = WithMembersNonce([&] { return own.Codec.EncryptString(QStringLiteral("abc")); });
    EXPECT_EQ(RawBytesOf(enc).toHex(), TReferenceCipher(DefaultPass).Encrypt(kMembersNonce, "abc").toHex());
}

// With an engine, the codec's asymmetric operations go to it: the key pair
// of the codec's size keys the codec, signatures are the engine's.
TEST(CodecAsymetric, TheOperationsGoToTheEngine)
{
    const auto engine = std::make_shared<TRecordingAsymetricEngine>();
    TSimpleCodec codec;
    codec.SetStreamCipher(std::make_shared<TAsymetricTestCipher>(engine, true));
    codec.SetAsymetricKeySizeInBits(2048);
    int counted = 0;
    codec.SetAsymGenProgressEvent([&](int count, bool&) { counted = count; });
    codec.InitFromGeneratedAsymetricKeyPair();
    EXPECT_EQ(counted, 5);
    EXPECT_EQ(codec.GetMode(), TCodecMode::cmIdle);
    ASSERT_NE(codec.GetKey(), nullptr);
    EXPECT_EQ(static_cast<TRecordingAsymetricEngine::TPair&>(*codec.GetKey()).Bits, 2048);

    TMemoryStream document(reinterpret_cast<const void*>("document"), 8);
    TMemoryStream signature;
    bool aborted = true;
    EXPECT_TRUE(codec.Sign(document, signature, {}, codec.GetKey(), aborted));
    EXPECT_FALSE(aborted);
    EXPECT_EQ(engine->SignedWith, codec.GetKey());
    EXPECT_EQ(ToBytes(signature), QByteArray("tnemucod"));
    EXPECT_TRUE(codec.VerifySignature(document, signature, {}, codec.GetKey(), aborted));
    TMemoryStream other(reinterpret_cast<const void*>("other"), 5);
    EXPECT_FALSE(codec.VerifySignature(other, signature, {}, codec.GetKey(), aborted));

    // a generation the progress event stops leaves no key
    codec.SetAsymGenProgressEvent([](int, bool& stop) { stop = true; });
    codec.InitFromGeneratedAsymetricKeyPair();
    EXPECT_EQ(codec.GetMode(), TCodecMode::cmUnitialized);
    EXPECT_EQ(codec.GetKey(), nullptr);
    EXPECT_TRUE(codec.GetAborted());
}

// --- hash wrapper ----------------------------------------------------------------------

QByteArray DigestHex(const TSimpleHash& hash)
{
    return ToBytes(hash.HashOutput()).toHex();
}

QByteArray Sha1sumOf(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("sha1sum"), {path});
    if (!p.waitForFinished(60000))
        return "sha1sum did not finish";
    return p.readAllStandardOutput().left(40);
}

// HashFile gives the digest sha1sum gives for the same file, at the sizes
// around the 64-byte blocks and the wrapper's 129-byte reads.
TEST(HashWrapper, HashFileMatchesSha1sum)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TSimpleHash hash;
    hash.SetHash(std::make_shared<TSHA1>());
    TRandomStream bytes(20240501);
    for (int size : {0, 1, 55, 56, 63, 64, 65, 128, 129, 130, 1000, 65536, 100003}) {
        SCOPED_TRACE(size);
        QByteArray content(size, '\0');
        bytes.Read(content.data(), size);
        const QString path = dir.filePath(QStringLiteral("file-%1.bin").arg(size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(content), size);
        f.close();
        hash.HashFile(path);
        EXPECT_EQ(DigestHex(hash), Sha1sumOf(path));
        EXPECT_FALSE(hash.GetIsHashing());
    }
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    try {
        hash.HashFile(missing);
        ADD_FAILURE() << "a missing file was hashed";
    } catch (const TCipherError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("TFileReadStream.Create - Cannot open file")))
            << e.what();
    }
    EXPECT_FALSE(hash.GetIsHashing());
}

// Hashutf8string hashes the bytes as they are: the digest of HashString of
// the same text; an empty one keeps the previous digest.
TEST(HashWrapper, Utf8StringsAreHashedAsTheyAre)
{
    TSimpleHash a;
    TSimpleHash b;
    a.SetHash(std::make_shared<TSHA1>());
    b.SetHash(std::make_shared<TSHA1>());
    const struct {
        const char* Utf8;
        const char* Sha1;
    } cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"}, // FIPS 180 example
        {"caf\xc3\xa9", nullptr},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Utf8);
        const QByteArray utf8(c.Utf8);
        a.Hashutf8string(utf8);
        b.HashString(QString::fromUtf8(utf8));
        EXPECT_EQ(DigestHex(a), DigestHex(b));
        unsigned char d[20];
        SHA1(U8(utf8), std::size_t(utf8.size()), d);
        EXPECT_EQ(DigestHex(a), QByteArray(reinterpret_cast<const char*>(d), 20).toHex());
        if (c.Sha1) {
            EXPECT_EQ(DigestHex(a), QByteArray(c.Sha1));
        }
    }
    const QByteArray before = DigestHex(a);
    a.Hashutf8string(QByteArray());
    EXPECT_EQ(DigestHex(a), before);
}

// The digest sha1sum gives for the bytes iconv writes for a text in an
// encoding.
QByteArray StockDigestOf(const QString& text, const char* encoding)
{
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("iconv -f UTF-8 -t \"$1\" | sha1sum"),
                                   QStringLiteral("sh"), QString::fromLatin1(encoding)});
    p.write(text.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return "iconv or sha1sum failed";
    return p.readAllStandardOutput().left(40);
}

// HashString hashes a text's bytes in the encoding asked for: the digests
// are those of the same text turned into UTF-8, UTF-16LE (no byte order
// mark) and Windows-1252 by iconv and hashed by sha1sum. A character
// Windows-1252 cannot hold is hashed as '?', so its row gives iconv the
// text with '?' in its place.
TEST(HashWrapper, HashStringInEachEncodingMatchesTheStockTools)
{
    const struct {
        QString Text;
        QString Windows1252Text; // what iconv gets for the Windows-1252 row
    } cases[] = {
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QString::fromUtf8("caf\u00e9 \u20acuro"), QString::fromUtf8("caf\u00e9 \u20acuro")},
        {QString::fromUtf8("\u2122 \u0152uvre \u00ff"), QString::fromUtf8("\u2122 \u0152uvre \u00ff")},
        {QString::fromUtf8("\u65e5\u672c\u8a9e"), QStringLiteral("???")},
        {QString::fromUtf8("\xf0\x9f\x98\x80 smile"), QStringLiteral("? smile")},
        {QString(27, QLatin1Char('x')) + QString::fromUtf8("\u00e9"), QString(27, QLatin1Char('x')) + QString::fromUtf8("\u00e9")},
        {QString(200, QChar(0x00e4)), QString(200, QChar(0x00e4))}, // several blocks in each form
    };
    const struct {
        TTextEncoding Encoding;
        const char* Iconv;
    } encodings[] = {
        {TTextEncoding::teUTF8, "UTF-8"},
        {TTextEncoding::teUTF16LE, "UTF-16LE"},
        {TTextEncoding::teWindows1252, "WINDOWS-1252"},
    };
    TSimpleHash hash;
    hash.SetHash(std::make_shared<TSHA1>());
    for (const auto& c : cases) {
        for (const auto& e : encodings) {
            SCOPED_TRACE(testing::Message() << c.Text.toStdString() << " in " << e.Iconv);
            hash.HashString(c.Text, e.Encoding);
            const QString stockText = e.Encoding == TTextEncoding::teWindows1252 ? c.Windows1252Text : c.Text;
            EXPECT_EQ(DigestHex(hash), StockDigestOf(stockText, e.Iconv));
            EXPECT_FALSE(hash.GetIsHashing());
        }
        // the one-argument form is UTF-8
        hash.HashString(c.Text);
        EXPECT_EQ(DigestHex(hash), StockDigestOf(c.Text, "UTF-8"));
    }
    // an empty text computes nothing in any encoding
    const QByteArray before = DigestHex(hash);
    for (const auto& e : encodings) {
        hash.HashString(QString(), e.Encoding);
        EXPECT_EQ(DigestHex(hash), before) << e.Iconv;
    }
}

// GetonProgress gives the event SetOnProgress set (none at first); the
// wrapper calls that event after each full block, and no longer once it is
// cleared.
TEST(HashWrapper, GetonProgressGivesTheEventSet)
{
    TSimpleHash hash;
    hash.SetHash(std::make_shared<TSHA1>());
    EXPECT_FALSE(hash.GetonProgress());
    std::vector<std::int64_t> counts;
    hash.SetOnProgress([&](std::int64_t count) {
        counts.push_back(count);
        return count < 128;
    });
    const TSimpleHash::TProgress got = hash.GetonProgress();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got(64));
    EXPECT_FALSE(got(128));
    EXPECT_EQ(counts, (std::vector<std::int64_t>{64, 128}));
    counts.clear();
    hash.HashBytes(QByteArray(200, 'p'));
    EXPECT_EQ(counts, (std::vector<std::int64_t>{64, 128})); // stopped at the second block
    EXPECT_TRUE(hash.isUserAborted());

    // a wrapper given another's event reports to it
    TSimpleHash second;
    second.SetHash(std::make_shared<TSHA1>());
    second.SetOnProgress(hash.GetonProgress());
    counts.clear();
    second.HashBytes(QByteArray(64, 'q'));
    EXPECT_EQ(counts, (std::vector<std::int64_t>{64}));

    hash.SetOnProgress({});
    EXPECT_FALSE(hash.GetonProgress());
    counts.clear();
    hash.HashBytes(QByteArray(200, 'p'));
    EXPECT_TRUE(counts.empty());
    EXPECT_FALSE(hash.isUserAborted());
    EXPECT_EQ(hash.HashOutput().Size(), 20);
}

// GetIsHashing tells whether a computation runs: during a hash (seen from
// its progress event, after every full block) and not before or after it;
// a progress event that stops the hash ends the computation.
TEST(HashWrapper, GetIsHashingIsTrueWhileAHashRuns)
{
    TSimpleHash hash;
    EXPECT_FALSE(hash.GetIsHashing());
    hash.SetHash(std::make_shared<TSHA1>());
    hash.Burn();
    EXPECT_FALSE(hash.GetIsHashing());
    const struct {
        int Bytes;
        int StopAfter; // progress calls before the event says stop; 0: never
        int Calls;
    } cases[] = {
        {63, 0, 0},
        {64, 0, 1},
        {200, 0, 3},
        {1000, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes);
        std::vector<bool> seen;
        hash.SetOnProgress([&](std::int64_t) {
            seen.push_back(hash.GetIsHashing());
            return c.StopAfter == 0 || int(seen.size()) < c.StopAfter;
        });
        hash.HashBytes(QByteArray(c.Bytes, 'q'));
        EXPECT_EQ(int(seen.size()), c.Calls);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), c.Calls);
        EXPECT_FALSE(hash.GetIsHashing());
        EXPECT_EQ(hash.isUserAborted(), c.StopAfter > 0);
        EXPECT_EQ(hash.HashOutput().Size(), c.StopAfter > 0 ? 0 : 20);
    }
    hash.SetOnProgress({});
    hash.Begin_Hash();
    EXPECT_TRUE(hash.GetIsHashing());
    hash.UpdateMemory("abc", 3);
    EXPECT_TRUE(hash.GetIsHashing());
    hash.End_Hash();
    EXPECT_FALSE(hash.GetIsHashing());
    EXPECT_EQ(DigestHex(hash), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

// --- registry: simple block transforms ------------------------------------------------

// An 8-byte toy transform: each output byte is an input byte, one place on,
// XOR a key byte plus one. Only its shape matters here.
class TToyBlock : public TSimpleBlockCipher {
public:
    using TSimpleBlockCipher::TSimpleBlockCipher;
    void EncryptBlock(const TSecureBytes& key, const std::uint8_t* p, std::uint8_t* c) const override
    {
        const int n = BlockSize() / 8;
        for (int i = 0; i < n; ++i)
            c[i] = std::uint8_t((p[(i + 1) % n] ^ key[std::size_t(i)]) + 1);
    }
    void DecryptBlock(const TSecureBytes& key, std::uint8_t* p, const std::uint8_t* c) const override
    {
        const int n = BlockSize() / 8;
        for (int i = 0; i < n; ++i)
            p[(i + 1) % n] = std::uint8_t(std::uint8_t(c[i] - 1) ^ key[std::size_t(i)]);
    }
};

// The stored layout written out for an 8-byte block cipher: the nonce is
// the whole initial vector, CBC with our final-block stealing, CFB-8 below
// one block.
QByteArray ToyReference(const TToyBlock& toy, const TSecureBytes& key, const QByteArray& nonce, const QByteArray& plain)
{
    const auto e = [&](const QByteArray& in) {
        QByteArray out(8, '\0');
        toy.EncryptBlock(key, U8(in), reinterpret_cast<std::uint8_t*>(out.data()));
        return out;
    };
    const auto x = [](QByteArray a, const QByteArray& b) {
        for (int i = 0; i < 8; ++i)
            a[i] = char(a[i] ^ b[i]);
        return a;
    };
    QByteArray out = nonce;
    if (plain.size() < 8) {
        QByteArray r = nonce;
        for (char p : plain) {
            const char c = char(e(r)[0] ^ p);
            out += c;
            r = r.mid(1) + c;
        }
        return out;
    }
    const int n = int(plain.size()) / 8;
    const int rest = int(plain.size()) % 8;
    QByteArray chain = nonce;
    for (int i = 0; i < (rest ? n - 1 : n); ++i) {
        chain = e(x(plain.mid(8 * i, 8), chain));
        out += chain;
    }
    if (rest) {
        const QByteArray last = e(x(plain.mid(8 * (n - 1), 8), chain));
        const QByteArray q = plain.mid(8 * n) + last.mid(rest);
        out += e(x(q, chain)) + last.left(rest);
    }
    return out;
}

TEST(CipherRegistry, ASimpleBlockTransformIsRegisteredAndRunsInTheAdapter)
{
    TCryptographicLibrary lib;
    struct : ICryptographicLibraryWatcher {
        int Changes = 0;
        void ProgIdsChanged() override { ++Changes; }
    } watcher;
    lib.RegisterWatcher(&watcher);
    const auto toy = lib.RegisterSimpleBlockTransform<TToyBlock>(
        QStringLiteral("test.Toy"), QStringLiteral("Toy-%d"),
        {TAlgorithmicFeature::afForTestOnly, TAlgorithmicFeature::afDisplayNameOnKeySize}, 8);
    EXPECT_EQ(watcher.Changes, 1);
    EXPECT_EQ(lib.BlockCipherIntfc(QStringLiteral("TEST.toy")), toy);
    EXPECT_EQ(toy->BlockSize(), 64);
    EXPECT_EQ(toy->KeySize(), 64);
    EXPECT_EQ(toy->SeedByteSize(), 8);
    EXPECT_EQ(toy->Features(),
              (TAlgorithmicFeatureSet{TAlgorithmicFeature::afForTestOnly, TAlgorithmicFeature::afDisplayNameOnKeySize}));
    EXPECT_EQ(lib.GetBlockCipherDisplayNames(QStringLiteral("test.toy")), QStringLiteral("Toy-%d"));
    // the adapter's name, with the block cipher's suffixes (none: no star)
    EXPECT_EQ(TCryptographicLibrary::ComputeCipherDisplayName(lib.StreamCipherIntfc(QStringLiteral("native.StreamToBlock")), toy),
              QStringLiteral("[Block mode]"));

    // A pass phrase of 4 UTF-16 units is an 8-byte key as it stands.
    TCodec codec;
    codec.SetCryptoLibrary(&lib);
    codec.SetStreamCipherId(QStringLiteral("native.StreamToBlock"));
    codec.SetBlockCipherId(QStringLiteral("test.Toy"));
    codec.SetChainModeId(QStringLiteral("native.CBC"));
    codec.SetPassword(QStringLiteral("k3y!"));
    const TSecureBytes key = {'k', 0, '3', 0, 'y', 0, '!', 0};
    for (int length : {1, 7, 8, 9, 16, 20, 31}) {
        SCOPED_TRACE(length);
        QByteArray plain(length, '\0');
        for (int i = 0; i < length; ++i)
            plain[i] = char('A' + i);
        const QString enc = WithMembersNonce([&] { return codec.EncryptString(QString::fromLatin1(plain)); });
        EXPECT_EQ(RawBytesOf(enc).toHex(), ToyReference(*toy, key, kMembersNonce, plain).toHex());
        EXPECT_EQ(codec.DecryptString(enc), QString::fromLatin1(plain));
    }

    // Registered again under the same identifier, the new one replaces it
    // and the codec takes it from its next operation.
    const auto second = lib.RegisterSimpleBlockTransform<TToyBlock>(QStringLiteral("test.toy"), QStringLiteral("Toy 2"),
                                                                    {}, 16);
    EXPECT_EQ(watcher.Changes, 2);
    EXPECT_EQ(lib.BlockCiphers_ByProgId().filter(QStringLiteral("toy"), Qt::CaseInsensitive).size(), 1);
    EXPECT_EQ(lib.BlockCipherIntfc(QStringLiteral("test.Toy")), second);
    EXPECT_EQ(RawBytesOf(codec.EncryptString(QStringLiteral("x"))).size(), 8 + 1);
    EXPECT_EQ(codec.GetCodecIntf().GetBlockCipher(), second);
    lib.DegisterWatcher(&watcher);

    // A key of another cipher is refused.
    TMemoryStream seed(reinterpret_cast<const void*>("12345678"), 8);
    ExpectRefusal([&] { toy->MakeBlockCodec(std::make_shared<TSimpleBlockKey>(seed, 7)); },
                  "TSimpleBlockCipher.MakeBlockCodec - The key is not a key of this cipher.");
}

// --- stream helpers ----------------------------------------------------------------------

TEST(CipherStreams, FileSizeOfWhatCanBeOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const struct {
        QString Path;
        std::int64_t Size;
    } cases[] = {
        {write(QStringLiteral("five"), "12345"), 5},
        {write(QStringLiteral("empty"), QByteArray()), 0},
        {write(QStringLiteral("large"), QByteArray(70000, 'z')), 70000},
        {dir.filePath(QStringLiteral("missing")), 0},
        {dir.filePath(QStringLiteral("folder")), 0},
        {QString(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileSize(c.Path), c.Size) << c.Path.toStdString();
}

// ReadMem reads into a memory stream's bytes at an offset, never beyond
// them; ClearMemory zeroes a range of them, never beyond them.
TEST(CipherStreams, ReadMemAndClearMemoryStayInsideTheStream)
{
    const struct {
        std::int64_t Offset;
        std::int64_t Count;
        std::int64_t SourceBytes;
        std::int64_t Read;
        const char* After;
    } reads[] = {
        {0, 8, 10, 8, "6162636465666768"},
        {2, 4, 10, 4, "2e2e616263642e2e"},
        {6, 5, 10, 2, "2e2e2e2e2e2e6162"},
        {0, 8, 3, 3, "6162632e2e2e2e2e"},
        {8, 1, 10, 0, "2e2e2e2e2e2e2e2e"},
        {9, 1, 10, 0, "2e2e2e2e2e2e2e2e"},
        {-1, 2, 10, 0, "2e2e2e2e2e2e2e2e"},
        {3, 0, 10, 0, "2e2e2e2e2e2e2e2e"},
        {3, -4, 10, 0, "2e2e2e2e2e2e2e2e"},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(testing::Message() << r.Offset << "+" << r.Count);
        TMemoryStream source(reinterpret_cast<const void*>("abcdefghij"), r.SourceBytes);
        TMemoryStream destination(reinterpret_cast<const void*>("........"), 8);
        EXPECT_EQ(ReadMem(source, destination, r.Offset, r.Count), r.Read);
        EXPECT_EQ(ToBytes(destination).toHex(), QByteArray(r.After));
        EXPECT_EQ(destination.Size(), 8);
        EXPECT_EQ(source.Position(), r.Read);
    }

    const struct {
        std::int64_t Offset;
        std::int64_t Count;
        const char* After;
    } clears[] = {
        {2, 3, "3132000000363738"},
        {0, 8, "0000000000000000"},
        {6, 10, "3132333435360000"},
        {0, 0, "3132333435363738"},
        {3, -1, "3132333435363738"},
        {8, 1, "3132333435363738"},
        {-1, 3, "3132333435363738"},
    };
    for (const auto& c : clears) {
        SCOPED_TRACE(testing::Message() << c.Offset << "+" << c.Count);
        TMemoryStream stream(reinterpret_cast<const void*>("12345678"), 8);
        ClearMemory(stream, c.Offset, c.Count);
        EXPECT_EQ(ToBytes(stream).toHex(), QByteArray(c.After));
        EXPECT_EQ(stream.Size(), 8);
    }
}

TEST(CipherStreams, IsAligned32IsValueModFourZero)
{
    static_assert(isAligned32(0) && isAligned32(4) && isAligned32(1024));
    for (std::uint64_t value : {1u, 2u, 3u, 5u, 6u, 7u, 1023u})
        EXPECT_FALSE(isAligned32(value)) << value;
    std::uint32_t words[2] = {};
    EXPECT_TRUE(isAligned32(reinterpret_cast<std::uintptr_t>(&words[1])));
    EXPECT_FALSE(isAligned32(reinterpret_cast<std::uintptr_t>(&words[1]) + 1));
}

} // namespace
} // namespace qm::test
