// The registry, the codec, the adapter and the stream helpers: their
// identifiers, states and refusals.
#include "CipherTestSupport.h"

#include "core/cipher/AES.h"
#include "core/cipher/Base64.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/Codec.h"
#include "core/cipher/CryptographicLibrary.h"
#include "core/cipher/RandomStream.h"
#include "core/cipher/SHA1.h"
#include "core/cipher/SimpleHash.h"
#include "core/cipher/StreamToBlockAdapter.h"

#include <QTemporaryDir>

#include <thread>

namespace qm::test {
namespace {

// Runs the call and passes only if it throws a TCipherError whose text equals the message exactly.
// No throw, or a different text, fails the test; other exception types are not caught here.
void ExpectMessage(const std::function<void()>& call, const char* message)
{
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const TCipherError& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

// A codec wired to its own library with the stream-to-block adapter, AES-256 and CBC. The password
// is set last, and only when it is non-empty, so an empty pass leaves the codec unkeyed.
struct TTextCodec {
    TCryptographicLibrary Library;
    TCodec Codec;
    explicit TTextCodec(const QString& pass = DefaultPass)
    {
        Codec.SetCryptoLibrary(&Library);
        Codec.SetStreamCipherId(QStringLiteral("native.StreamToBlock"));
        Codec.SetBlockCipherId(QStringLiteral("native.AES-256"));
        Codec.SetChainModeId(QStringLiteral("native.CBC"));
        if (!pass.isEmpty())
            Codec.SetPassword(pass);
    }
};

// --- Base64 ---------------------------------------------------------------------

TEST(CipherBase64, EncodingLengthsAndPadding)
{
    const struct {
        QByteArray In;
        const char* Out;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
    // Each input is read through a memory stream. Lengths of 1, 2 and 3 mod 3 show that one
    // leftover byte gets two "=" and two leftover bytes get one.
    for (const auto& c : cases) {
        TMemoryStream m(c.In.constData(), c.In.size());
        EXPECT_EQ(Stream_to_Base64(m), QLatin1String(c.Out));
    }
    const QByteArray all = Hex("fbff00fe");
    // These four bytes produce both of the alphabet's non-alphanumeric characters, "+" and "/".
    EXPECT_EQ(Bytes_to_Base64(U8(all), 4), QStringLiteral("+/8A/g=="));
}

TEST(CipherBase64, DecodingFollowsTheGroupRules)
{
    const QChar beyondLatin1(0x0100);
    const struct {
        QString In;
        QByteArray Out;
    } cases[] = {
        {QString(), QByteArray()},
        {QStringLiteral("Q"), QByteArray()},
        {QStringLiteral("QUJ"), QByteArray()}, // shorter than a group
        {QStringLiteral("QUJD"), "ABC"},
        {QStringLiteral("QUI="), "AB"}, // "=" fourth: 2 bytes
        {QStringLiteral("QQ=="), "A"}, // "=" third: 1 byte
        {QStringLiteral("QQ=x"), "A"},
        {QStringLiteral("=QUJ"), QByteArray()}, // "=" first: none
        {QStringLiteral("Q=JD"), QByteArray()}, // "=" second: none
        {QStringLiteral("QUJDRA"), "ABC"}, // characters after the last group are ignored
        {QStringLiteral("QQ==QUJD"), "AABC"}, // a group ended by "=" does not end the text
        // Outside the alphabet: the value 255, added modulo 256:
        // b0 = 16<<2 + 255>>4 = 0x4F, b1 = (255<<4) + 9>>2 = 0xF2, b2 = (9<<6) + 3 = 0x43.
        {QStringLiteral("Q!JD"), Hex("4ff243")},
        {QStringLiteral("Q") + beyondLatin1 + QStringLiteral("JD"), Hex("4ff243")},
        {QStringLiteral("Q JD"), Hex("4ff243")},
    };
    // Results are compared as hex so that undecodable bytes show up readably on failure.
    for (const auto& c : cases) {
        TMemoryStream m;
        Base64_to_stream(c.In, m);
        EXPECT_EQ(ToBytes(m).toHex(), c.Out.toHex()) << c.In.toStdString();
    }
}

// --- streams and random source ----------------------------------------------------

TEST(CipherStreams, DesalinationSwallowsTheSalt)
{
    TMemoryStream target;
    // The stream drops the first 8 bytes written: all 5 of "a", then "012" of the second write.
    // Only "3456789" reaches the target, though each Write still reports every byte taken.
    TDesalinationWriteStream salt(&target, 8);
    const QByteArray a(5, 'a'), b = QByteArray("0123456789");
    EXPECT_EQ(salt.Write(a.constData(), 5), 5);
    EXPECT_EQ(target.Size(), 0);
    EXPECT_EQ(salt.Write(b.constData(), 10), 10);
    EXPECT_EQ(ToBytes(target), QByteArray("3456789"));
}

TEST(CipherStreams, XorAndCompareWorkOnTheCommonLength)
{
    TMemoryStream dest(Hex("ffffffffff").constData(), 5), src(Hex("0f0f").constData(), 2);
    // Only the common 2 bytes change (ff^0f = f0); the last three bytes of dest stay ff.
    XOR_Streams2(dest, src);
    EXPECT_EQ(ToBytes(dest).toHex(), QByteArray("f0f0ffffff"));
    TMemoryStream three(3);
    // The XOR of dest and src covers only their common 2 bytes (f0^0f = ff). The third byte of the
    // 3-byte result stays 00.
    XOR_Streams3(three, dest, src);
    EXPECT_EQ(ToBytes(three).toHex(), QByteArray("ffff00"));
    auto clone = CloneMemoryStream(dest);
    EXPECT_TRUE(CompareMemoryStreams(*clone, dest));
    // After burning, the clone is empty, not merely zeroed.
    BurnMemoryStream(clone.get());
    EXPECT_EQ(clone->Size(), 0);
}

TEST(CipherRandom, SeededGeneratorsAreReproducible)
{
    TRandomStream a(0x0123456789ABCDEFULL), b(0x0123456789ABCDEFULL);
    std::uint8_t x[20], y[20];
    a.Read(x, 20);
    b.Read(y, 20);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(x), 20), QByteArray(reinterpret_cast<char*>(y), 20));
    // The first 8 bytes are the seed itself, written lowest byte first.
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(x), 8).toHex(), QByteArray("efcdab8967452301"));
    // The next 8 are the state after one step, lowest byte first.
    const std::uint64_t next = 0x0123456789ABCDEFULL * 6364136223846793005ULL + 1ULL;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(x[8 + i], static_cast<std::uint8_t>(next >> (8 * i)));
}

TEST(CipherRandom, TheSharedSourceCannotBeSeeded)
{
    // The process-wide instance refuses a seed, so its output cannot be made reproducible; two
    // reads from it differ.
    ExpectMessage([] { TRandomStream::Instance().SetSeed(1); },
                  "TRandomStream.SetSeed - The shared source cannot be seeded.");
    std::uint8_t a[8] = {}, b[8] = {};
    TRandomStream::Instance().Read(a, 8);
    TRandomStream::Instance().Read(b, 8);
    EXPECT_NE(QByteArray(reinterpret_cast<char*>(a), 8), QByteArray(reinterpret_cast<char*>(b), 8));
}


TEST(CipherRandom, FixedBytesReachOnlyTheirOwnThreadAndEndWithTheirScope)
{
    const QByteArray fixed = Hex("0102030405");
    const auto read = [](int n) {
        QByteArray b(n, '\0');
        TRandomStream::Instance().Read(b.data(), n);
        return b;
    };
    {
        TRandomStream::TFixedBytesScope scope(U8(fixed), std::size_t(fixed.size()));
        // Fixed bytes repeat from the start when a read asks for more than they hold: 5 bytes fill
        // 8 as 0102030405 then 010203.
        EXPECT_EQ(read(8).toHex(), QByteArray("0102030405010203")); // repeated
        {
            const QByteArray inner = Hex("ff");
            TRandomStream::TFixedBytesScope nested(U8(inner), 1);
            EXPECT_EQ(read(2).toHex(), QByteArray("ffff"));
        }
        // After the 8 and then 2 bytes taken, the outer scope's position is 3 into its 5 bytes. It
        // resumes with 04 05, untouched by the nested scope.
        EXPECT_EQ(read(2).toHex(), QByteArray("0405")); // the outer scope goes on where it was
        QByteArray other;
        // Another thread gets no fixed bytes. Its 16 bytes are neither the fixed pattern nor this
        // thread's next draw.
        std::thread([&] { other = read(16); }).join();
        EXPECT_NE(other.left(5), fixed);
        EXPECT_NE(other, read(16));
    }
    // Once the scope has ended, reads are random again.
    EXPECT_NE(read(16), read(16));
}
TEST(CipherKeys, BurnWipesTheKey)
{
    TAES aes(256);
    const QByteArray raw = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    TMemoryStream seed(raw.constData(), 32);
    auto key = aes.GenerateKey(seed);
    TMemoryStream saved;
    key->SaveToStream(saved);
    // The saved key is exactly the 32 seed bytes, taken as they are.
    EXPECT_EQ(ToBytes(saved), raw);
    key->Burn();
    TMemoryStream after;
    key->SaveToStream(after);
    EXPECT_EQ(ToBytes(after), QByteArray(32, '\0'));
}

TEST(CipherKeys, ABurnedKeyServesNoMore)
{
    TAES aes(256);
    const QByteArray raw = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    TMemoryStream seed(raw.constData(), 32);
    auto key = aes.GenerateKey(seed);
    auto codec = aes.MakeBlockCodec(key);
    std::uint8_t block[16] = {};
    // The round keys already exist when the key is burned, yet the next block still refuses. The
    // burned state is checked on use, not only when the context is built.
    codec->Encrypt_Block(block, block); // the round keys are made now
    key->Burn();
    ExpectMessage([&] { codec->Encrypt_Block(block, block); }, "TAESKey.Context - The key was burned.");
}

// --- registry -------------------------------------------------------------------

struct TCountingWatcher : ICryptographicLibraryWatcher {
    int Changes = 0;
    void ProgIdsChanged() override { ++Changes; }
};

TEST(CipherRegistry, StockEntriesAndCaseInsensitiveLookup)
{
    TCryptographicLibrary lib;
    // A fresh library already holds these stock entries, in this order.
    EXPECT_EQ(lib.StreamCiphers_ByProgId(), QStringList{QStringLiteral("native.StreamToBlock")});
    EXPECT_EQ(lib.BlockCiphers_ByProgId(),
              (QStringList{QStringLiteral("native.AES-128"), QStringLiteral("native.AES-192"), QStringLiteral("native.AES-256")}));
    EXPECT_EQ(lib.ChainModes_ByProgId(), (QStringList{QStringLiteral("native.CBC"), QStringLiteral("native.CFB-8bit")}));
    EXPECT_EQ(lib.ChainModes_ByDisplayName(), (QStringList{QStringLiteral("CBC"), QStringLiteral("CFB 8-bit")}));
    EXPECT_EQ(lib.Hashs_ByProgId(), QStringList{QStringLiteral("native.hash.SHA-1")});

    // Stock identifiers are found regardless of letter case, while an unknown size such as AES-512
    // gives a null interface.
    auto aes = lib.BlockCipherIntfc(QStringLiteral("NATIVE.aes-256"));
    ASSERT_TRUE(aes);
    EXPECT_EQ(aes->KeySize(), 256);
    EXPECT_EQ(lib.GetBlockCipherDisplayNames(QStringLiteral("native.aes-256")), QStringLiteral("AES-256"));
    EXPECT_EQ(lib.GetStreamCipherDisplayNames(QStringLiteral("native.StreamToBlock")), QStringLiteral("Block mode"));
    EXPECT_FALSE(lib.BlockCipherIntfc(QStringLiteral("native.AES-512")));
    // A display name ends in " *" for these stock entries. The adapter wrapped in brackets shows
    // its own name, yet once built around AES-256 it reports that cipher's name instead.
    EXPECT_EQ(TCryptographicLibrary::ComputeCipherDisplayName(lib.StreamCipherIntfc(QStringLiteral("native.StreamToBlock")), aes),
              QStringLiteral("[Block mode *]"));
    TStreamToBlock_Adapter configured(aes, nullptr, {}, {});
    EXPECT_EQ(configured.DisplayName(), QStringLiteral("AES-256"));
    EXPECT_EQ(TCryptographicLibrary::ComputeChainDisplayName(lib.BlockChainingModelIntfc(QStringLiteral("native.cbc"))),
              QStringLiteral("CBC *"));
}

TEST(CipherRegistry, ReplacingAnIdentifierTellsTheWatchersOnce)
{
    TCryptographicLibrary lib;
    TCountingWatcher w;
    lib.RegisterWatcher(&w);
    auto replacement = std::make_shared<TAES>(256);
    // A second AES-256 replaces the stock one under the same identifier. The list keeps the
    // identifier once, lookups return the new object, and watchers hear of it exactly once.
    lib.RegisterBlockCipher(replacement);
    EXPECT_EQ(w.Changes, 1);
    EXPECT_EQ(lib.BlockCiphers_ByProgId().count(QStringLiteral("native.AES-256")), 1);
    EXPECT_EQ(lib.BlockCipherIntfc(QStringLiteral("native.AES-256")), replacement);
    // Registering the object already held changes nothing and tells no watcher.
    lib.RegisterBlockCipher(replacement); // the very object again: nothing
    EXPECT_EQ(w.Changes, 1);
    lib.DegisterWatcher(&w);
}

TEST(CipherRegistry, CustomStreamCipherAnswersOnlyItsExactIdentifier)
{
    TCryptographicLibrary lib;
    // Unlike the stock entries, the custom stream cipher matches its identifier only with the
    // exact letter case.
    lib.CustomStreamCipher().SetProgId(QStringLiteral("my.Cipher"));
    EXPECT_TRUE(lib.StreamCipherIntfc(QStringLiteral("my.Cipher")));
    EXPECT_FALSE(lib.StreamCipherIntfc(QStringLiteral("MY.CIPHER")));
}

TEST(CipherRegistry, ChildrenResolveAndLoopsAreRefused)
{
    TCryptographicLibrary parent, child, grandchild;
    child.SetParentLibrary(&parent);
    grandchild.SetParentLibrary(&child);
    auto extra = std::make_shared<TAES>(128);
    child.DeregisterBlockCipher(child.BlockCipherIntfc(QStringLiteral("native.AES-128")));
    parent.DeregisterBlockCipher(parent.BlockCipherIntfc(QStringLiteral("native.AES-128")));
    grandchild.DeregisterBlockCipher(grandchild.BlockCipherIntfc(QStringLiteral("native.AES-128")));
    EXPECT_FALSE(parent.BlockCipherIntfc(QStringLiteral("native.AES-128")));
    grandchild.RegisterBlockCipher(extra);
    // After AES-128 is removed everywhere and re-added only in the grandchild, the parent still
    // finds it. A lookup reaches down through the libraries chained below it.
    EXPECT_EQ(parent.BlockCipherIntfc(QStringLiteral("native.AES-128")), extra);

    // Making the top library a child of its own grandchild is refused, and both links stay as they
    // were.
    ExpectMessage([&] { parent.SetParentLibrary(&grandchild); }, "Circular TCryptographicLibrary chaining is prohibited.");
    EXPECT_EQ(parent.ParentLibrary(), nullptr);
    EXPECT_EQ(grandchild.ParentLibrary(), &child);

    std::vector<std::unique_ptr<TCryptographicLibrary>> chain;
    for (int i = 0; i < 12; ++i)
        chain.push_back(std::make_unique<TCryptographicLibrary>());
    int i = 1;
    try {
        for (; i < 12; ++i)
            chain[i]->SetParentLibrary(chain[i - 1].get());
        ADD_FAILURE() << "no depth limit";
    } catch (const TCipherError& e) {
        EXPECT_STREQ(e.what(), "TCryptographicLibrarys cannot chain more than 10 deep.");
        // Libraries 0 to 9 form a chain of ten; linking the eleventh (i = 10) throws, so the depth
        // cap is 10.
        EXPECT_EQ(i, 10);
    }
    // The links are undone from the deepest library up before the vector destroys them in order.
    for (int k = 11; k >= 1; --k)
        chain[k]->SetParentLibrary(nullptr);
}

TEST(CipherRegistry, ALibraryBeingDestroyedAnswersNothing)
{
    struct TProbe : ICryptographicLibraryWatcher {
        bool Found = true;
        void ProgIdsChanged() override {}
        void LibraryDestroyed(TCryptographicLibrary* lib) override
        {
            // The check runs inside the destruction notice, where even a stock identifier finds
            // nothing.
            Found = lib->BlockCipherIntfc(QStringLiteral("native.AES-256")) != nullptr;
        }
    } probe;
    {
        TCryptographicLibrary lib;
        lib.RegisterWatcher(&probe);
    }
    EXPECT_FALSE(probe.Found);
}

// --- codec ------------------------------------------------------------------------

TEST(CipherCodec, StatesOfAKeyedCodec)
{
    TTextCodec c;
    // Setting the password after the algorithms keys the codec at once, so it starts out idle
    // rather than uninitialised.
    EXPECT_EQ(c.Codec.Mode(), TCodecMode::cmIdle); // keyed by the password setter
    EXPECT_EQ(c.Codec.Cipher(), QStringLiteral("[Block mode *]"));
    EXPECT_EQ(c.Codec.ChainMode(), QStringLiteral("CBC *"));
    TMemoryStream out;
    c.Codec.Begin_EncryptMemory(out);
    EXPECT_EQ(c.Codec.Mode(), TCodecMode::cmEncrypting);
    c.Codec.EncryptMemory("abc", 3);
    c.Codec.End_EncryptMemory();
    EXPECT_EQ(c.Codec.Mode(), TCodecMode::cmIdle);
    // The output is an 8-byte nonce followed by exactly the 3 plaintext bytes, with no padding to
    // a block.
    EXPECT_EQ(out.Size(), 8 + 3);

    TTextCodec empty{QString()};
    EXPECT_EQ(empty.Codec.Mode(), TCodecMode::cmUnitialized);
}

TEST(CipherCodec, PasswordSetFirstKeysAtTheFirstOperation)
{
    TCryptographicLibrary lib;
    TCodec codec;
    codec.SetPassword(DefaultPass);
    // With no library or algorithms yet, setting the password cannot key the codec, which stays
    // uninitialised.
    EXPECT_EQ(codec.Mode(), TCodecMode::cmUnitialized);
    codec.SetCryptoLibrary(&lib);
    codec.SetStreamCipherId(QStringLiteral("native.StreamToBlock"));
    codec.SetBlockCipherId(QStringLiteral("native.AES-256"));
    codec.SetChainModeId(QStringLiteral("native.CBC"));
    const QString enc = codec.EncryptString(QStringLiteral("first operation"));
    // The first operation keys the codec with the password kept from before.
    EXPECT_EQ(codec.Mode(), TCodecMode::cmIdle);
    // Changing the block cipher drops the key; the next operation keys again.
    codec.SetBlockCipherId(QStringLiteral("native.AES-128"));
    codec.SetBlockCipherId(QStringLiteral("native.AES-256"));
    EXPECT_EQ(codec.DecryptString(enc), QStringLiteral("first operation"));
}

TEST(CipherCodec, OperationsAreTimedUnlessTheCodecIsUntimed)
{
    const QString text(100000, QLatin1Char('t'));
    TTextCodec timed;
    const QString enc = timed.Codec.EncryptString(text);
    // A 100000-character text is large enough for the clock to record a nonzero duration and
    // speed.
    EXPECT_GT(timed.Codec.Duration().count(), 0);
    EXPECT_GT(timed.Codec.Speed(), 0);
    EXPECT_EQ(timed.Codec.CountBytesProcessed(), 100000);

    TTextCodec untimed;
    untimed.Codec.SetTimed(false);
    EXPECT_EQ(untimed.Codec.DecryptString(enc), text); // the same work, the clock never read
    EXPECT_EQ(untimed.Codec.Duration().count(), 0);
    // An untimed codec reports a duration of 0 and a speed of -1.
    EXPECT_EQ(untimed.Codec.Speed(), -1);
    // Only a lower bound is checked here, since the decryption side counts its own input bytes.
    EXPECT_GE(untimed.Codec.CountBytesProcessed(), 100000); // its bytes still counted
}

TEST(CipherCodec, EveryRefusalNamesClassAndOperation)
{
    const struct {
        std::function<void()> Call;
        const char* Message;
    } cases[] = {
        {[] { TSimpleCodec e; e.Init(QString()); }, "TSimpleCodec.Init - No password."},
        {[] { TSimpleCodec e; e.Reset(); }, "TSimpleCodec.Init - Reset when not intialized."},
        {[] { TTextCodec c{QString()}; c.Codec.EncryptString(QStringLiteral("x")); },
         "TSimpleCodec.Begin_EncryptMemory - Wrong mode."},
        {[] { TTextCodec c{QString()}; TMemoryStream m; c.Codec.Begin_DecryptMemory(m); },
         "TSimpleCodec.Begin_DecryptMemory - Wrong mode."},
        {[] { TTextCodec c; c.Codec.EncryptMemory("x", 1); }, "TSimpleCodec.EncryptMemory - Wrong mode."},
        {[] { TTextCodec c; c.Codec.DecryptMemory("x", 1); }, "TSimpleCodec.DecryptMemory - Wrong mode."},
        {[] { TTextCodec c{QString()}; c.Codec.End_EncryptMemory(); }, "TSimpleCodec.End_EncryptMemory - Wrong mode."},
        {[] { TTextCodec c; TMemoryStream m; c.Codec.Begin_DecryptMemory(m); c.Codec.End_EncryptMemory(); },
         "TSimpleCodec.End_EncryptMemory - Wrong mode."},
        {[] { TTextCodec c; TMemoryStream m; c.Codec.Begin_EncryptMemory(m); c.Codec.End_DecryptMemory(); },
         "TSimpleCodec.End_DecryptMemory - Wrong mode."},
        {[] { TTextCodec c; TMemoryStream m; c.Codec.Begin_EncryptMemory(m); c.Codec.Begin_EncryptMemory(m); },
         "TSimpleCodec.Begin_EncryptMemory - Wrong mode."},
        {[] { TTextCodec c; c.Codec.SetBlockCipherId(QStringLiteral("native.Nothing")); c.Codec.EncryptString(QStringLiteral("x")); },
         "TSimpleCodec.Begin_EncryptMemory - Algorithms not set."},
        {[] { TTextCodec c; c.Codec.SetChainModeId(QStringLiteral("native.Nothing")); c.Codec.DecryptString(QStringLiteral("QUJDREVGR0hJ")); },
         "TSimpleCodec.Begin_DecryptMemory - Algorithms not set."},
        {[] { TTextCodec c; TMemoryStream m; c.Codec.Begin_EncryptMemory(m);
              // Swapping the block cipher in the engine while an encryption is open is refused.
              c.Codec.GetCodecIntf().SetBlockCipher(std::make_shared<TAES>(128)); },
         "TSimpleCodec.Init - Cannot set Cipher whilst enc/decrypting."},
        {[] { TTextCodec c; c.Codec.SetAdvancedOptions2({TSymetricEncryptionOption::optUseGivenIV}); },
         "TSimpleCodec.AdvancedOptions2 - Advanced options are not yet available."},
        {[] { TTextCodec c; c.Codec.EncryptFile(QString(), QStringLiteral("x")); },
         "TSimpleCodec.EncryptFile - plaintext filename parameter was empty."},
        {[] { TTextCodec c; c.Codec.EncryptFile(QStringLiteral("x"), QString()); },
         "TSimpleCodec.EncryptFile - ciphertext filename parameter was empty."},
        {[] { TSimpleHash h; h.Begin_Hash(); }, "TSimpleHash.Begin_Hash - without undefined hash algorithm."},
        {[] { TSimpleHash h; h.SetHash(std::make_shared<TSHA1>()); h.End_Hash(); h.UpdateMemory("x", 1); },
         "TSimpleHash.UpdateMemory - hashing not started."},
        {[] { TSHA1_Hasher s; TMemoryStream m(10); s.Update(m); }, "TSHA1_Hasher.Update - Wrong block size."},
        {[] { TSHA1_Hasher s; TMemoryStream m(65); m.Seek(65); TMemoryStream d; s.End_Hash(m, d); },
         "TSHA1_Hasher.End_Hash - Wrong block size."},
        {[] { TStreamToBlock_Adapter a(std::make_shared<TAES>(256), nullptr, {}, {});
              TMemoryStream m, iv; a.Start_Encrypt(nullptr, m, iv); },
         "Cipher AES-256 does not support OpenSSL Compatibility mode."},
        {[] { TStreamToBlock_Adapter a; TMemoryStream m, iv; a.Start_Decrypt(nullptr, m, iv); },
         "Cipher (no block cipher) does not support OpenSSL Compatibility mode."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        // The trace names the expected message, so a failure points at its case.
        ExpectMessage(c.Call, c.Message);
    }
}

TEST(CipherCodec, PortionsOfAnySizeGiveTheSameText)
{
    // 40 bytes as one portion, as 1 + 39, and as 40 single bytes: each result
    // matches the reference for its own nonce and decrypts in any portions.
    const QByteArray plain = QByteArray("0123456789abcdefghijklmnopqrstuvwxyzABCD");
    const std::vector<std::vector<int>> splits = {{40}, {1, 39}, std::vector<int>(40, 1), {16, 16, 8}, {17, 23}};
    TReferenceCipher ref(DefaultPass);
    for (const auto& split : splits) {
        TTextCodec c;
        TMemoryStream out;
        c.Codec.Begin_EncryptMemory(out);
        int at = 0;
        for (int n : split) {
            c.Codec.EncryptMemory(plain.constData() + at, n);
            at += n;
        }
        c.Codec.End_EncryptMemory();
        const QByteArray raw = ToBytes(out);
        // The first 8 output bytes are the nonce. The reference cipher, given that nonce, must
        // produce the same bytes, whatever split the plaintext had.
        EXPECT_EQ(raw.toHex(), ref.Encrypt(raw.left(8), plain).toHex());
        for (const auto& back : splits) {
            TMemoryStream plainOut;
            c.Codec.Begin_DecryptMemory(plainOut);
            int pos = 0;
            // The nonce comes first; feed it in the same pieces as the rest.
            std::vector<int> pieces = back;
            // Each decryption starts with the 8 nonce bytes as a separate piece, then the body in
            // the given split, so every encryption split is checked against every decryption
            // split.
            pieces.insert(pieces.begin(), 8);
            for (int n : pieces) {
                c.Codec.DecryptMemory(raw.constData() + pos, n);
                pos += n;
            }
            c.Codec.End_DecryptMemory();
            EXPECT_EQ(ToBytes(plainOut), plain);
        }
    }
}

TEST(CipherCodec, LongMessagesInAnyPortionsGiveTheSameBytes)
{
    // Portions that end inside a block, on a block edge, and across the
    // codec's own portions, both ways: whole blocks go out in runs, the rest
    // waits; every split gives the bytes of the format.
    QByteArray plain(40007, '\0');
    // Position-dependent bytes make any slip in order or portion boundaries show up; 40007 is 2500
    // blocks of 16 plus 7, so the last block is partial.
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(i * 7 + i / 251);
    TReferenceCipher ref(DefaultPass);
    const auto inPortions = [](const QByteArray& bytes, int portion,
                               const std::function<void(const char*, int)>& take) {
        for (qsizetype at = 0; at < bytes.size(); at += portion)
            take(bytes.constData() + at, int(std::min<qsizetype>(portion, bytes.size() - at)));
    };
    // The portions run from single bytes, through just under, on and over a block, to the whole
    // message in one piece.
    for (int portion : {1, 15, 16, 17, 1000, 4095, 12289, 40007}) {
        SCOPED_TRACE(portion);
        TTextCodec c;
        TMemoryStream out;
        c.Codec.Begin_EncryptMemory(out);
        inPortions(plain, portion, [&](const char* p, int n) { c.Codec.EncryptMemory(p, n); });
        c.Codec.End_EncryptMemory();
        const QByteArray raw = ToBytes(out);
        ASSERT_EQ(raw.toHex(), ref.Encrypt(raw.left(8), plain).toHex());
        TMemoryStream back;
        c.Codec.Begin_DecryptMemory(back);
        inPortions(raw, portion, [&](const char* p, int n) { c.Codec.DecryptMemory(p, n); });
        c.Codec.End_DecryptMemory();
        EXPECT_EQ(ToBytes(back), plain);
    }
}

TEST(CipherCodec, LongTextsThroughStreamsAndFiles)
{
    QByteArray big(100000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + 7);
    // The text becomes 100004 bytes, which leaves 4 bytes past the last whole block.
    big += "tail"; // a partial last block
    TTextCodec c;
    TMemoryStream plain(big.constData(), big.size()), cipher, back;
    c.Codec.EncryptStream(plain, cipher);
    const QByteArray raw = ToBytes(cipher);
    EXPECT_EQ(raw.toHex(), TReferenceCipher(DefaultPass).Encrypt(raw.left(8), big).toHex());
    // The destination stream comes first here, and likewise in DecryptFile below.
    c.Codec.DecryptStream(back, cipher);
    EXPECT_EQ(ToBytes(back), big);
    EXPECT_GT(c.Codec.CountBytesProcessed(), 0);

    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in")), enc = dir.filePath(QStringLiteral("enc")),
                  out = dir.filePath(QStringLiteral("out"));
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(big);
    f.close();
    c.Codec.EncryptFile(in, enc);
    c.Codec.DecryptFile(out, enc);
    QFile g(out);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), big);
}

TEST(CipherCodec, AbortByProgressGivesAnEmptyText)
{
    TTextCodec c;
    // A progress handler that returns false aborts the operation.
    c.Codec.SetOnProgress([](std::int64_t) { return false; });
    // The aborted encryption returns an empty string, sets the user-abort flag, and returns the
    // codec to idle so it can be used again.
    EXPECT_EQ(c.Codec.EncryptString(QString(3000, QLatin1Char('x'))), QString());
    EXPECT_TRUE(c.Codec.isUserAborted());
    EXPECT_EQ(c.Codec.Mode(), TCodecMode::cmIdle);
}

TEST(CipherCodec, InitialVectorIsTheNonceAndEightZeros)
{
    TTextCodec c;
    QByteArray seen;
    c.Codec.SetOnSetIV([&](const TMemoryStream& iv) { seen = ToBytes(iv); });
    TMemoryStream out;
    c.Codec.Begin_EncryptMemory(out);
    c.Codec.EncryptMemory("some text", 9);
    c.Codec.End_EncryptMemory();
    // The 16-byte initial vector holds the 8-byte nonce written at the front of the output,
    // followed by eight zero bytes.
    ASSERT_EQ(seen.size(), 16);
    EXPECT_EQ(seen.left(8), ToBytes(out).left(8));
    EXPECT_EQ(seen.mid(8), QByteArray(8, '\0'));
}

// GetOnProgress and GetOnSetIV give what the setters set (nothing at first),
// on the codec and on its engine alike; a codec given another's events
// reports to them, and a cleared event is gone.
TEST(CipherCodec, GettersGiveTheProgressEventAndTheIvCallbackSet)
{
    TTextCodec c;
    EXPECT_FALSE(c.Codec.GetOnProgress());
    EXPECT_FALSE(c.Codec.GetOnSetIV());
    EXPECT_FALSE(c.Codec.GetCodecIntf().GetOnProgress());
    EXPECT_FALSE(c.Codec.GetCodecIntf().GetOnSetIV());

    std::vector<std::int64_t> counts;
    QByteArray seen;
    c.Codec.SetOnProgress([&](std::int64_t count) {
        counts.push_back(count);
        // Returning false from 2048 on means the getters' copies must pass both the count and the
        // verdict through.
        return count < 2048;
    });
    c.Codec.SetOnSetIV([&](const TMemoryStream& iv) { seen = ToBytes(iv); });
    const struct {
        const char* Owner;
        TSimpleCodec::TProgress Progress;
        TOnSetIV OnSetIV;
    } got[] = {{"TCodec", c.Codec.GetOnProgress(), c.Codec.GetOnSetIV()},
               {"TSimpleCodec", c.Codec.GetCodecIntf().GetOnProgress(), c.Codec.GetCodecIntf().GetOnSetIV()}};
    for (const auto& g : got) {
        SCOPED_TRACE(g.Owner);
        ASSERT_TRUE(g.Progress);
        ASSERT_TRUE(g.OnSetIV);
        counts.clear();
        EXPECT_TRUE(g.Progress(1024));
        EXPECT_FALSE(g.Progress(2048));
        EXPECT_EQ(counts, (std::vector<std::int64_t>{1024, 2048}));
        TMemoryStream iv;
        iv.WriteBuffer("0123456789abcdef", 16);
        g.OnSetIV(iv);
        EXPECT_EQ(seen, QByteArray("0123456789abcdef"));
    }

    // a second codec given the first one's events reports to them
    TTextCodec second;
    second.Codec.SetOnProgress(c.Codec.GetOnProgress());
    second.Codec.SetOnSetIV(c.Codec.GetOnSetIV());
    counts.clear();
    seen.clear();
    TMemoryStream out;
    second.Codec.Begin_EncryptMemory(out);
    second.Codec.EncryptMemory(QByteArray(3000, 'x').constData(), 3000);
    second.Codec.End_EncryptMemory();
    EXPECT_EQ(seen.size(), 16);
    EXPECT_EQ(seen.left(8), ToBytes(out).left(8));
    ASSERT_FALSE(counts.empty());
    // The last progress report comes at the end and counts all 3000 bytes. No report here reaches
    // 2048 bytes early enough to abort, since the output is checked whole.
    EXPECT_EQ(counts.back(), 3000); // the end's report counts every byte

    c.Codec.SetOnProgress({});
    c.Codec.SetOnSetIV({});
    EXPECT_FALSE(c.Codec.GetOnProgress());
    EXPECT_FALSE(c.Codec.GetOnSetIV());
    // Clearing the events on the first codec leaves the copies the second codec was given in
    // place.
    EXPECT_TRUE(second.Codec.GetOnProgress()); // the copies it handed on stay
}

} // namespace
} // namespace qm::test
