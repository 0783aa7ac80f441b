// The stream adapter's roads besides the nonce road: modes without an
// initial vector (padded with a marker byte) and OpenSSL's own layout (a
// given initial vector, n bytes of value n), each checked against libcrypto's
// own modes; and the registry's choice lists.
#include "CipherTestSupport.h"

#include "core/cipher/AES.h"
#include "core/cipher/Base64.h"
#include "core/cipher/CBC.h"
#include "core/cipher/CFB8Bit.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/Codec.h"
#include "core/cipher/CryptographicLibrary.h"
#include "core/cipher/ECB.h"
#include "core/cipher/StreamToBlockAdapter.h"

namespace qm::test {
namespace {

// The comparisons with libcrypto below hand these raw bytes to libcrypto directly, so they hold
// only if the key that RoadKey generates from them keys AES with these same bytes.
const QByteArray RoadRawKey = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
// One AES block of 16 bytes; StartsOnlyWhereItCan shows that an 8-byte prefix of it is refused.
const QByteArray RoadIV = Hex("000102030405060708090a0b0c0d0e0f");
// Every refused decryption, whether through ThroughRefused or through the codec, must report
// exactly this text.
constexpr const char* CorruptedPadding = "Invalid ciphertext - block padding is corrupted.";

// Each call builds a new key, seeding TAES(256).GenerateKey with a memory stream over RoadRawKey.
TSymetricKeyPtr RoadKey()
{
    TMemoryStream seed(RoadRawKey.constData(), RoadRawKey.size());
    return TAES(256).GenerateKey(seed);
}

QByteArray RoadBytes(int length)
{
    QByteArray b(length, '\0');
    // Since 37 is odd, i*37 is distinct modulo 256 for any 256 consecutive i. So no two bytes
    // repeat within the lengths used here, and a misplaced block would show. Example: i=7 gives
    // 270, stored as 14.
    for (int i = 0; i < length; ++i)
        b[i] = static_cast<char>(i * 37 + 11);
    return b;
}

// libcrypto's own mode over data, with or without its padding.
QByteArray Libcrypto(const EVP_CIPHER* cipher, const QByteArray& iv, const QByteArray& data, bool encrypt, bool padding,
               const QByteArray& key = RoadRawKey)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // An empty initial vector becomes nullptr, which is what the ECB callers pass.
    EVP_CipherInit_ex(ctx, cipher, nullptr, U8(key), iv.isEmpty() ? nullptr : U8(iv), encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0);
    // 32 spare bytes leave room for the one extra block that libcrypto's padding can add.
    QByteArray out(data.size() + 32, '\0');
    int len = 0, fin = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    EVP_CipherUpdate(ctx, o, &len, U8(data), static_cast<int>(data.size()));
    // With padding off, a block mode fails here on a partial last block, and the EXPECT_TRUE
    // records it. Callers therefore pass whole blocks unless the mode is CFB-8 or padding is on.
    const bool ok = EVP_CipherFinal_ex(ctx, o + len, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_TRUE(ok);
    // Trims the buffer to the bytes that Update and Final actually produced.
    out.resize(len + fin);
    return out;
}

// The marker padding: 0x80, then zeros to the block boundary.
QByteArray MarkerPadded(const QByteArray& data)
{
    QByteArray padded = data + '\x80';
    // Always adds at least the marker. "ab\x80" becomes 4 bytes and then 16 with zeros, and a
    // 16-byte input grows to 32.
    while (padded.size() % 16 != 0)
        padded += '\0';
    return padded;
}

// One configuration of the adapter: the chaining mode, whether the OpenSSL compatibility option is
// set, and an optional initial vector.
struct TRoad {
    IBlockChainingModelPtr Mode;
    bool Compatible = false;
    QByteArray IV; // empty: none given
};

TStreamToBlock_Adapter RoadAdapter(const TRoad& road)
{
    TSymetricEncryptionOptionSet options;
    if (road.Compatible)
        options.Include(TSymetricEncryptionOption::optOpenSSL_CompatibilityMode);
    // A new TAES(256) and a new adapter for every run, so no state carries over between
    // encryptions.
    return TStreamToBlock_Adapter(std::make_shared<TAES>(256), road.Mode, options, {});
}

// Runs the data through a new encryptor or decryptor of the road in
// portions of `portion` bytes.
QByteArray Through(const TRoad& road, const QByteArray& data, bool encrypt, int portion = 1 << 20)
{
    // A fresh adapter per call keeps the encryptor or decryptor from seeing bytes of an earlier
    // run.
    TStreamToBlock_Adapter adapter = RoadAdapter(road);
    TMemoryStream out;
    const TMemoryStream iv(road.IV.constData(), road.IV.size());
    const auto feed = [&](auto& worker, auto step) {
        // With the default portion every test input goes in one piece. With portion 7, 33 bytes go
        // as 7, 7, 7, 7, 5. Empty data makes no Encrypt or Decrypt call, only the End call.
        for (qsizetype at = 0; at < data.size(); at += portion) {
            TMemoryStream piece(data.constData() + at, std::min<qsizetype>(portion, data.size() - at));
            step(*worker, piece);
        }
    };
    if (encrypt) {
        // The road's IV decides the overload: an empty IV starts without one, otherwise it is
        // passed as a stream.
        auto enc = road.IV.isEmpty() ? adapter.Start_Encrypt(RoadKey(), out)
                                     : adapter.Start_Encrypt(RoadKey(), out, iv);
        feed(enc, [](IStreamEncryptor& e, TMemoryStream& piece) { e.Encrypt(piece); });
        // Only End_Encrypt completes the output, so it must follow the last piece.
        enc->End_Encrypt();
    } else {
        auto dec = road.IV.isEmpty() ? adapter.Start_Decrypt(RoadKey(), out)
                                     : adapter.Start_Decrypt(RoadKey(), out, iv);
        feed(dec, [](IStreamDecryptor& d, TMemoryStream& piece) { d.Decrypt(piece); });
        dec->End_Decrypt();
    }
    return ToBytes(out);
}

// A refused decryption: the message and what was written before it.
QByteArray ThroughRefused(const TRoad& road, const QByteArray& data)
{
    TStreamToBlock_Adapter adapter = RoadAdapter(road);
    TMemoryStream out;
    const TMemoryStream iv(road.IV.constData(), road.IV.size());
    // Same start as in Through, but the whole ciphertext goes in one Decrypt call so the refusal
    // comes from End_Decrypt.
    auto dec = road.IV.isEmpty() ? adapter.Start_Decrypt(RoadKey(), out) : adapter.Start_Decrypt(RoadKey(), out, iv);
    TMemoryStream in(data.constData(), data.size());
    dec->Decrypt(in);
    try {
        dec->End_Decrypt();
        // If End_Decrypt accepts, the failure is recorded with the ciphertext in hex and the
        // output is still returned.
        ADD_FAILURE() << "accepted: " << data.toHex().constData();
    } catch (const TCipherError& e) {
        EXPECT_STREQ(e.what(), CorruptedPadding);
    }
    // Returns what reached out before the refusal, which the callers compare with the blocks that
    // precede the last whole block.
    return ToBytes(out);
}

// Lengths on both sides of one and two block boundaries, plus the empty message and 100 bytes (six
// blocks and 4 bytes).
const int RoadLengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 100};

// --- without an initial vector --------------------------------------------------

TEST(CipherNoNonceRoad, BlocksArePaddedWithAMarkerAndReadBack)
{
    const TRoad ecb{std::make_shared<TECB>(), false, {}};
    // Asserts that ECB reports cfNoNounce, so this test runs the road that takes no nonce.
    ASSERT_TRUE(ecb.Mode->ChainingFeatures().Has(TChainingFeature::cfNoNounce));
    std::vector<QByteArray> texts;
    for (int n : RoadLengths)
        texts.push_back(RoadBytes(n));
    // data that itself ends in the marker byte or in zeros
    texts.push_back(QByteArray("ab\x80", 3));
    // After padding, "ab\x80" carries two 0x80 bytes, and this text carries zeros before the
    // padding's marker. Read-back must remove only what padding added.
    texts.push_back(QByteArray("ab\x80\0\0", 5));
    // A whole block of zeros gains a second block that starts with the marker.
    texts.push_back(QByteArray(16, '\0'));
    for (const QByteArray& plain : texts) {
        SCOPED_TRACE(plain.toHex().constData());
        const QByteArray cipher = Through(ecb, plain, true);
        // No nonce, no initial vector: libcrypto's ECB over the marked data;
        // an empty message stays empty.
        const QByteArray expected =
            plain.isEmpty() ? QByteArray() : Libcrypto(EVP_aes_256_ecb(), {}, MarkerPadded(plain), true, false);
        EXPECT_EQ(cipher.toHex(), expected.toHex());
        // Byte-by-byte encryption and 7-byte decryption portions, which never align with 16, must
        // give the same bytes as single pieces.
        EXPECT_EQ(Through(ecb, plain, true, 1), cipher); // byte by byte
        EXPECT_EQ(Through(ecb, cipher, false), plain);
        EXPECT_EQ(Through(ecb, cipher, false, 7), plain);
    }
}

TEST(CipherNoNonceRoad, ADamagedPaddingIsRefused)
{
    const TRoad ecb{std::make_shared<TECB>(), false, {}};
    const QByteArray first = RoadBytes(16);
    const auto withLast = [&](const QByteArray& last) {
        // Encrypted with padding off, so decryption yields exactly first + last, and the last
        // block is the padding under test.
        return Libcrypto(EVP_aes_256_ecb(), {}, first + last, true, false);
    };
    // What lies before the last whole block is written; nothing after it.
    const struct {
        const char* What;
        QByteArray Cipher;
        QByteArray Written;
    } cases[] = {
        {"a partial last block", Through(ecb, RoadBytes(20), true).left(24), QByteArray()},
        {"no marker", withLast(RoadBytes(16)), first},
        {"a byte after the marker", withLast(QByteArray("abc\x80\0\0\0\0\0\0\0\0\0\0\0\x01", 16)), first},
        {"all zeros", withLast(QByteArray(16, '\0')), first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(ThroughRefused(ecb, c.Cipher), c.Written);
    }
}

TEST(CipherNoNonceRoad, TheCodecSelectsItByIdentifierAndGoesOnAfterARefusal)
{
    TCryptographicLibrary lib;
    // The stock registry's chain choices list only CBC and CFB 8-bit, so ECB is registered here
    // before "native.ECB" is named.
    lib.RegisterBlockChainingModel(std::make_shared<TECB>());
    TCodec codec;
    codec.SetCryptoLibrary(&lib);
    codec.SetStreamCipherId(QStringLiteral("native.StreamToBlock"));
    codec.SetBlockCipherId(QStringLiteral("native.AES-256"));
    codec.SetChainModeId(QStringLiteral("native.ECB"));
    codec.SetPassword(DefaultPass);
    const QString text = QStringLiteral("no nonce, so the same text gives the same bytes");
    const QString encrypted = codec.EncryptString(text);
    // Without a nonce, encryption is deterministic: the same text gives the same string twice.
    EXPECT_EQ(codec.EncryptString(text), encrypted);
    EXPECT_EQ(codec.DecryptString(encrypted), text);
    // One block without the marker.
    const QByteArray noMarker =
        Libcrypto(EVP_aes_256_ecb(), {}, RoadBytes(16), true, false, TReferenceCipher(DefaultPass).Key());
    try {
        codec.DecryptString(Bytes_to_Base64(U8(noMarker), 16));
        ADD_FAILURE() << "accepted";
    } catch (const TCipherError& e) {
        EXPECT_STREQ(e.what(), CorruptedPadding);
    }
    // After the refusal the codec must be back to idle and able to decrypt again.
    EXPECT_EQ(codec.Mode(), TCodecMode::cmIdle);
    EXPECT_EQ(codec.DecryptString(encrypted), text);
}

// --- OpenSSL's own layout -------------------------------------------------------

TEST(CipherCompatibleRoad, MatchesLibcryptoWithItsPadding)
{
    const struct {
        const char* Name;
        TRoad Road;
        const EVP_CIPHER* Cipher;
        bool Padded;
    } roads[] = {
        {"CBC", {std::make_shared<TCBC>(), true, RoadIV}, EVP_aes_256_cbc(), true},
        {"CFB-8", {std::make_shared<TCFB_8Bit>(), true, RoadIV}, EVP_aes_256_cfb8(), false},
        {"ECB without an initial vector", {std::make_shared<TECB>(), true, {}}, EVP_aes_256_ecb(), true},
    };
    for (const auto& r : roads) {
        for (int n : RoadLengths) {
            SCOPED_TRACE(testing::Message() << r.Name << ", " << n << " bytes");
            const QByteArray plain = RoadBytes(n);
            const QByteArray cipher = Through(r.Road, plain, true);
            EXPECT_EQ(cipher.toHex(), Libcrypto(r.Cipher, r.Road.IV, plain, true, r.Padded).toHex());
            // Portions of 3 and 5 bytes check that buffering inside the adapter does not change
            // the result.
            EXPECT_EQ(Through(r.Road, plain, true, 3), cipher);
            EXPECT_EQ(Through(r.Road, cipher, false), plain);
            EXPECT_EQ(Through(r.Road, cipher, false, 5), plain);
        }
    }
}

TEST(CipherCompatibleRoad, ADamagedPaddingIsRefused)
{
    const TRoad cbc{std::make_shared<TCBC>(), true, RoadIV};
    const QByteArray first = RoadBytes(16);
    // Blocks encrypted by libcrypto without its padding, so that the
    // padding read back is exactly the one given.
    const auto withLast = [&](const QByteArray& last) {
        return Libcrypto(EVP_aes_256_cbc(), RoadIV, first + last, true, false);
    };
    const struct {
        const char* What;
        QByteArray Cipher;
        QByteArray Written;
    } cases[] = {
        {"a count of 0", withLast(RoadBytes(15) + '\x00'), first},
        {"a count beyond the block", withLast(RoadBytes(15) + '\x11'), first},
        {"counted bytes that differ", withLast(RoadBytes(13) + QByteArray("\x02\x03\x03", 3)), first},
        {"a partial last block", Through(cbc, RoadBytes(20), true).left(24), QByteArray()},
        {"no block at all", QByteArray(), QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(ThroughRefused(cbc, c.Cipher), c.Written);
    }
    // A whole block of padding is read as such.
    EXPECT_EQ(Through(cbc, withLast(QByteArray(16, '\x10')), false), first);
}

TEST(CipherCompatibleRoad, StartsOnlyWhereItCan)
{
    const auto key = RoadKey();
    TMemoryStream out;
    const TMemoryStream iv(RoadIV.constData(), 16), shortIV(RoadIV.constData(), 8);
    // Compatible CBC built without an IV, used for the refusals that need one.
    TStreamToBlock_Adapter compatibleCbc = RoadAdapter({std::make_shared<TCBC>(), true, {}});
    const char* const NeedsIV = "OpenSSL Compability mode requires an explicit IV (except ECB mode).";
    TStreamToBlock_Adapter plainCbc = RoadAdapter({std::make_shared<TCBC>(), false, {}});
    const struct {
        std::function<void()> Call;
        const char* Message;
    } cases[] = {
        {[&] { compatibleCbc.Start_Encrypt(key, out); }, NeedsIV},
        {[&] { compatibleCbc.Start_Decrypt(key, out); }, NeedsIV},
        {[&] { plainCbc.Start_Encrypt(key, out, iv); }, "Cipher AES-256 does not support OpenSSL Compatibility mode."},
        {[&] { compatibleCbc.Start_Encrypt(key, out, shortIV); },
         "TStreamToBlock_Adapter.Start_Encrypt - The initial vector must be one block."},
        {[&] { compatibleCbc.Start_Decrypt(key, out, shortIV); },
         "TStreamToBlock_Adapter.Start_Decrypt - The initial vector must be one block."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        try {
            c.Call();
            ADD_FAILURE() << "started";
        } catch (const TCipherError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

// --- choice lists ---------------------------------------------------------------

// A block cipher of another identifier whose display name carries the key size.
class TOtherAES : public TAES {
public:
    // AES-256 under another identifier and display name. The choice lists show "Other-%d" as
    // "Other-256", so the key size fills %d.
    TOtherAES(QString progId, QString displayName)
        : TAES(256), FProgId(std::move(progId)), FName(std::move(displayName))
    {
    }
    QString ProgId() const override { return FProgId; }
    QString DisplayName() const override { return FName; }

private:
    QString FProgId;
    QString FName;
};

// Chain and hash choices are values with a DisplayName field, whereas cipher choices are pointers
// with a DisplayName() method, hence two helpers.
template <typename TChoice>
QStringList ChoiceNames(const std::vector<TChoice>& choices)
{
    QStringList names;
    for (const auto& c : choices)
        names << c.DisplayName;
    return names;
}

QStringList CipherNames(const std::vector<TCipherChoicePtr>& choices)
{
    QStringList names;
    for (const auto& c : choices)
        names << c->DisplayName();
    return names;
}

TEST(CipherChoices, TheStockRegistryOffersItsEntries)
{
    TCryptographicLibrary lib;
    const auto ciphers = lib.GetCipherChoices();
    EXPECT_EQ(CipherNames(ciphers),
              (QStringList{QStringLiteral("[AES-128]"), QStringLiteral("[AES-192]"), QStringLiteral("[AES-256 *]")}));
    // The last cipher choice is AES-256, a block cipher reached through the native.StreamToBlock
    // stream cipher.
    const TCipherChoiceParams params = ciphers.back()->GetChoiceParams();
    EXPECT_EQ(params.CipherDisplayName, QStringLiteral("[AES-256 *]"));
    EXPECT_TRUE(params.isBlockCipher);
    EXPECT_EQ(params.StreamCipherId, QStringLiteral("native.StreamToBlock"));
    EXPECT_EQ(params.BlockCipherId, QStringLiteral("native.AES-256"));
    // As a selector a choice answers its block cipher and no chaining mode;
    // the stream cipher was parameterised with it.
    EXPECT_EQ(ciphers.back()->GetBlockCipher(), lib.BlockCipherIntfc(QStringLiteral("native.AES-256")));
    EXPECT_EQ(ciphers.back()->GetChainMode(), nullptr);
    EXPECT_EQ(ciphers.back()->ParamStreamCipher()->DisplayName(), QStringLiteral("AES-256"));

    EXPECT_EQ(ChoiceNames(lib.GetChainChoices()), (QStringList{QStringLiteral("CBC *"), QStringLiteral("CFB 8-bit")}));
    // The first chain choice holds the same registered CBC object that the library hands out for
    // "native.CBC".
    EXPECT_EQ(lib.GetChainChoices().front().Algorithm, lib.BlockChainingModelIntfc(QStringLiteral("native.CBC")));
    EXPECT_EQ(ChoiceNames(lib.GetHashChoices()), QStringList{QStringLiteral("SHA-1")});
}

TEST(CipherChoices, CustomCipherFirstChildrenIncludedEachIdentifierAndNameOnce)
{
    TCryptographicLibrary lib, child;
    child.SetParentLibrary(&lib);
    lib.CustomStreamCipher().SetProgId(QStringLiteral("my.Cipher"));
    lib.CustomStreamCipher().SetDisplayName(QStringLiteral("My cipher"));
    // afStar shows as the trailing "*". Being a stream cipher, the custom entry appears without
    // brackets and comes first.
    lib.CustomStreamCipher().SetFeatures({TAlgorithmicFeature::afStar});
    child.RegisterBlockCipher(std::make_shared<TOtherAES>(QStringLiteral("test.Other"), QStringLiteral("Other-%d")));
    // same display name as a stock entry: not offered twice
    child.RegisterBlockCipher(std::make_shared<TOtherAES>(QStringLiteral("test.Same"), QStringLiteral("AES-256")));
    child.RegisterBlockChainingModel(std::make_shared<TECB>());
    // Its identifier is already among the parent's chain modes, so CBC stays listed once while the
    // child's ECB is added.
    child.RegisterBlockChainingModel(std::make_shared<TCBC>()); // an identifier the parent holds

    const auto ciphers = lib.GetCipherChoices();
    EXPECT_EQ(CipherNames(ciphers),
              (QStringList{QStringLiteral("My cipher *"), QStringLiteral("[AES-128]"), QStringLiteral("[AES-192]"),
                           QStringLiteral("[AES-256 *]"), QStringLiteral("[Other-256 *]")}));
    const TCipherChoiceParams custom = ciphers.front()->GetChoiceParams();
    EXPECT_FALSE(custom.isBlockCipher);
    EXPECT_EQ(custom.StreamCipherId, QStringLiteral("my.Cipher"));
    EXPECT_EQ(custom.BlockCipherId, QString());
    EXPECT_EQ(ChoiceNames(lib.GetChainChoices()),
              (QStringList{QStringLiteral("CBC *"), QStringLiteral("CFB 8-bit"), QStringLiteral("ECB")}));

    // What is for run time only is not offered.
    lib.CustomStreamCipher().SetFeatures({TAlgorithmicFeature::afForRunTimeOnly});
    // With afForRunTimeOnly set, the custom cipher drops out of the list.
    EXPECT_EQ(CipherNames(lib.GetCipherChoices()).count(QStringLiteral("My cipher")), 0);
    child.SetParentLibrary(nullptr);
}

} // namespace
} // namespace qm::test
