// Published test vectors (FIPS 197 Appendix C, NIST SP 800-38A Appendix F,
// FIPS 180 examples) run through our own classes.
#include "CipherTestSupport.h"

#include "core/cipher/AES.h"
#include "core/cipher/CBC.h"
#include "core/cipher/CFB8Bit.h"
#include "core/cipher/CipherError.h"
#include "core/cipher/SHA1.h"
#include "core/cipher/SimpleHash.h"

#include <algorithm>

namespace qm::test {
namespace {

// Runs the native AES, CBC, CFB-8 and SHA-1 classes against fixed known vectors, and the SHA-1
// hash against libcrypto's one-shot SHA1. Each AES test passes raw key bytes to GenerateKey as a
// seed stream, makes a block codec from the key, and for chained tests hands key, IV stream and
// codec to a chaining mode. The mode's Chain_EncryptBlock or Chain_DecryptBlock returns a link
// that keeps the running chaining value between calls, so blocks must be fed in order. The hash
// tests reuse one TSimpleHash, whose HashOutput reflects its last hashing call.
std::shared_ptr<TAES> Aes(int bits) { return std::make_shared<TAES>(bits); }

// The key bytes are wrapped in a memory stream so GenerateKey reads them as its seed; each caller
// passes exactly Bits / 8 bytes, for example 32 bytes for AES-256.
TSymetricKeyPtr KeyFrom(TAES& aes, const QByteArray& key)
{
    TMemoryStream seed(key.constData(), key.size());
    return aes.GenerateKey(seed);
}

// Key and Cipher are hex strings decoded by Hex; Key holds Bits / 8 bytes, and Cipher is the
// single 16-byte block expected from the shared plaintext.
struct TFipsCase {
    int Bits;
    const char* Key;
    const char* Cipher;
};

TEST(CipherStandardVectors, AesFips197AppendixC)
{
    const TFipsCase cases[] = {
        {128, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {192, "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    const QByteArray plain = Hex("00112233445566778899aabbccddeeff");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bits);
        auto aes = Aes(c.Bits);
        // A bare block codec applies no chaining, so its one-block output compares directly with
        // the vector.
        auto codec = aes->MakeBlockCodec(KeyFrom(*aes, Hex(c.Key)));
        QByteArray out(16, '\0'), back(16, '\0');
        codec->Encrypt_Block(U8(plain), reinterpret_cast<std::uint8_t*>(out.data()));
        EXPECT_EQ(out.toHex(), QByteArray(c.Cipher));
        // Decrypt_Block takes the destination first and the source second, the reverse of
        // Encrypt_Block's argument order.
        codec->Decrypt_Block(reinterpret_cast<std::uint8_t*>(back.data()), U8(out));
        EXPECT_EQ(back, plain);
        // The self-test texts are the same published vectors.
        EXPECT_EQ(aes->SelfTest_Key(), QString::fromLatin1(c.Key));
        EXPECT_EQ(aes->SelfTest_Plaintext(), QStringLiteral("00112233445566778899aabbccddeeff"));
        EXPECT_EQ(aes->SelfTest_Ciphertext(), QString::fromLatin1(c.Cipher));
        // ProgId and SeedByteSize follow the key size; for 192 bits they are "native.AES-192" and
        // 24.
        EXPECT_EQ(aes->ProgId(), QStringLiteral("native.AES-%1").arg(c.Bits));
        EXPECT_EQ(aes->SeedByteSize(), c.Bits / 8);
    }
}

TEST(CipherStandardVectors, AesRefusesOtherKeySizes)
{
    // Every other size must make the constructor itself throw, so FAIL is reached only if
    // construction succeeds.
    for (int bits : {0, 64, 512}) {
        try {
            TAES aes(bits);
            FAIL() << bits;
        } catch (const TCipherError& e) {
            EXPECT_STREQ(e.what(), "Invalid key size for AES.");
        }
    }
}

// NIST SP 800-38A, F.2.5/F.2.6 (CBC-AES256) and F.3.17/F.3.18 (CFB8-AES256).
const char* const SpKey = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char* const SpIV = "000102030405060708090a0b0c0d0e0f";

TEST(CipherStandardVectors, CbcAes256Sp800_38A)
{
    const QByteArray plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                 "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const QByteArray cipher = Hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                  "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    auto aes = Aes(256);
    auto key = KeyFrom(*aes, Hex(SpKey));
    auto codec = aes->MakeBlockCodec(key);
    const QByteArray ivBytes = Hex(SpIV);
    // One IV stream starts the encrypting and the decrypting link alike; the test expects both to
    // begin from the same 16 bytes.
    TMemoryStream iv(ivBytes.constData(), 16);
    TCBC cbc;

    auto enc = cbc.Chain_EncryptBlock(key, iv, codec);
    QByteArray out(64, '\0');
    // Each CBC block is combined with the previous ciphertext block, the IV for the first, so
    // these calls must run in order.
    for (int i = 0; i < 4; ++i)
        enc->Encrypt_Block(U8(plain) + 16 * i, reinterpret_cast<std::uint8_t*>(out.data()) + 16 * i);
    EXPECT_EQ(out.toHex(), cipher.toHex());

    auto dec = cbc.Chain_DecryptBlock(key, iv, codec);
    QByteArray back(64, '\0');
    // Decrypting a block needs the previous ciphertext block, which the link keeps between calls.
    for (int i = 0; i < 4; ++i)
        dec->Decrypt_Block(reinterpret_cast<std::uint8_t*>(back.data()) + 16 * i, U8(cipher) + 16 * i);
    EXPECT_EQ(back.toHex(), plain.toHex());
}

TEST(CipherStandardVectors, CbcCloneContinuesLikeTheOriginal)
{
    const QByteArray plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    auto aes = Aes(256);
    auto key = KeyFrom(*aes, Hex(SpKey));
    const QByteArray ivBytes = Hex(SpIV);
    TMemoryStream iv(ivBytes.constData(), 16);
    auto enc = TCBC().Chain_EncryptBlock(key, iv, aes->MakeBlockCodec(key));
    // After the first call the link's chaining value is that first ciphertext block; Clone must
    // carry it over.
    std::uint8_t first[16], a[16], b[16];
    enc->Encrypt_Block(U8(plain), first);
    auto copy = enc->Clone();
    enc->Encrypt_Block(U8(plain) + 16, a);
    copy->Encrypt_Block(U8(plain) + 16, b);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(a), 16), QByteArray(reinterpret_cast<char*>(b), 16));
    // This is the second block of the CBC vector above, so original and clone both went on from
    // the first block's ciphertext.
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(a), 16).toHex(), QByteArray("9cfc4e967edb808d679f777bc6702c7d"));
}

TEST(CipherStandardVectors, Cfb8Aes256Sp800_38A)
{
    const QByteArray plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d");
    const QByteArray cipher = Hex("dc1f1a8520a64db55fcc8ac554844e889700");
    auto aes = Aes(256);
    auto key = KeyFrom(*aes, Hex(SpKey));
    auto codec = aes->MakeBlockCodec(key);
    const QByteArray ivBytes = Hex(SpIV);
    TMemoryStream iv(ivBytes.constData(), 16);
    TCFB_8Bit cfb;
    // The loop below uses only the 8-bit calls, so the mode must report both features before they
    // are relied on.
    ASSERT_TRUE(cfb.ChainingFeatures().Has(TChainingFeature::cfKeyStream));
    ASSERT_TRUE(cfb.ChainingFeatures().Has(TChainingFeature::cf8bit));

    auto enc = cfb.Chain_EncryptBlock(key, iv, codec);
    auto dec = cfb.Chain_DecryptBlock(key, iv, codec);
    QByteArray out(plain.size(), '\0'), back(plain.size(), '\0');
    // CFB-8 moves one byte through its register per call, so the 18 bytes take 18 steps; the
    // encrypting and decrypting links keep separate registers.
    for (qsizetype i = 0; i < plain.size(); ++i) {
        std::uint8_t c = 0, p = 0;
        // Encrypt_8bit takes input then output, while Decrypt_8bit takes output first.
        enc->Encrypt_8bit(static_cast<std::uint8_t>(plain[i]), c);
        out[i] = static_cast<char>(c);
        dec->Decrypt_8bit(p, static_cast<std::uint8_t>(cipher[i]));
        back[i] = static_cast<char>(p);
    }
    EXPECT_EQ(out.toHex(), cipher.toHex());
    EXPECT_EQ(back.toHex(), plain.toHex());
}

// Runs of blocks or bytes, as the stream adapter hands them to libcrypto
// whole: the same results as the standard in any pieces, in place too.
TEST(CipherStandardVectors, RunsGiveTheVectorsInAnyPieces)
{
    const QByteArray cbcPlain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const QByteArray cbcCipher = Hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    const QByteArray cfbPlain = Hex("6bc1bee22e409f96e93d7e117393172aae2d");
    const QByteArray cfbCipher = Hex("dc1f1a8520a64db55fcc8ac554844e889700");
    auto aes = Aes(256);
    auto key = KeyFrom(*aes, Hex(SpKey));
    auto codec = aes->MakeBlockCodec(key);
    const QByteArray ivBytes = Hex(SpIV);
    TMemoryStream iv(ivBytes.constData(), 16);
    // Bytes are taken by value, so each call works on its own copy; at counts units, blocks of 16
    // for CBC or single bytes for CFB, and each split's pieces add up to the whole input.
    const auto inPieces = [](const std::vector<int>& pieces, QByteArray bytes, int unit, auto run) {
        int at = 0;
        for (int n : pieces) {
            auto* p = reinterpret_cast<std::uint8_t*>(bytes.data()) + at * unit;
            run(p, std::size_t(n)); // in place
            at += n;
        }
        return bytes.toHex();
    };
    // Uneven splits such as {1, 3} and {3, 1} show the chaining value passes from one
    // Encrypt_Blocks call to the next whatever the run length.
    for (const std::vector<int>& pieces : std::vector<std::vector<int>>{{4}, {1, 3}, {3, 1}, {2, 1, 1}}) {
        // Fresh links for each split, since a used link's chaining value has moved on past the
        // first block.
        auto enc = TCBC().Chain_EncryptBlock(key, iv, codec);
        auto dec = TCBC().Chain_DecryptBlock(key, iv, codec);
        const auto encrypt = [&](std::uint8_t* p, std::size_t n) { enc->Encrypt_Blocks(p, p, n); };
        const auto decrypt = [&](std::uint8_t* p, std::size_t n) { dec->Decrypt_Blocks(p, p, n); };
        EXPECT_EQ(inPieces(pieces, cbcPlain, 16, encrypt), cbcCipher.toHex());
        EXPECT_EQ(inPieces(pieces, cbcCipher, 16, decrypt), cbcPlain.toHex());
    }
    // The {16, 2} split ends its first run exactly on a whole block, then runs a short tail.
    for (const std::vector<int>& pieces : std::vector<std::vector<int>>{{18}, {1, 17}, {5, 5, 8}, {16, 2}}) {
        auto enc = TCFB_8Bit().Chain_EncryptBlock(key, iv, codec);
        auto dec = TCFB_8Bit().Chain_DecryptBlock(key, iv, codec);
        const auto encrypt = [&](std::uint8_t* p, std::size_t n) { enc->Encrypt_8bits(p, p, n); };
        const auto decrypt = [&](std::uint8_t* p, std::size_t n) { dec->Decrypt_8bits(p, p, n); };
        EXPECT_EQ(inPieces(pieces, cfbPlain, 1, encrypt), cfbCipher.toHex());
        EXPECT_EQ(inPieces(pieces, cfbCipher, 1, decrypt), cfbPlain.toHex());
    }
}

// Chaining states of one key share its libcrypto contexts: states taking
// turns, each from its own chaining value, and clones must each give what
// they give alone, block by block.
TEST(CipherStandardVectors, ChainingStatesOfOneKeyTakingTurnsStayApart)
{
    auto aes = Aes(256);
    auto key = KeyFrom(*aes, Hex(SpKey));
    // Twelve blocks of patterned bytes; for example byte 1 is 1 * 13 + 5 = 18.
    QByteArray data(16 * 12, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 13 + 5);
    // Three distinct IVs, one all zeros, make the states' outputs differ, so any mixing of
    // chaining values shows in the results.
    const QByteArray ivs[] = {Hex(SpIV), Hex("f0e0d0c0b0a090807060504030201000"), QByteArray(16, '\0')};
    for (const bool cfb : {false, true}) {
        SCOPED_TRACE(cfb ? "CFB-8" : "CBC");
        const auto make = [&](const QByteArray& ivBytes, bool encrypt) {
            TMemoryStream iv(ivBytes.constData(), 16);
            auto codec = aes->MakeBlockCodec(key); // a codec of its own, the key's contexts shared
            const IBlockChainingModelPtr mode =
                cfb ? IBlockChainingModelPtr(std::make_shared<TCFB_8Bit>()) : std::make_shared<TCBC>();
            return encrypt ? mode->Chain_EncryptBlock(key, iv, codec) : mode->Chain_DecryptBlock(key, iv, codec);
        };
        // Each alone, one block or byte at a time.
        std::vector<QByteArray> alone;
        for (const QByteArray& ivBytes : ivs) {
            auto state = make(ivBytes, true);
            QByteArray out(data.size(), '\0');
            auto* o = reinterpret_cast<std::uint8_t*>(out.data());
            // The step is 1 byte for CFB-8 and 16 for CBC, matching the call made.
            for (int i = 0; i < data.size(); i += cfb ? 1 : 16) {
                if (cfb)
                    state->Encrypt_8bit(U8(data)[i], o[i]);
                else
                    state->Encrypt_Block(U8(data) + i, o + i);
            }
            alone.push_back(out);
        }
        // Taking turns in runs of 1 to 3 blocks, with a clone going on from one of them.
        std::vector<std::unique_ptr<TBlockChainLink>> states, backs;
        std::vector<QByteArray> outs, backOuts;
        for (const QByteArray& ivBytes : ivs) {
            states.push_back(make(ivBytes, true));
            backs.push_back(make(ivBytes, false));
            outs.emplace_back(data.size(), '\0');
            backOuts.emplace_back(data.size(), '\0');
        }
        std::unique_ptr<TBlockChainLink> clone;
        QByteArray cloneOut;
        const auto cloneStep = [&] {
            QByteArray piece(16, '\0');
            auto* p = reinterpret_cast<std::uint8_t*>(piece.data());
            if (cfb)
                clone->Encrypt_8bits(U8(data) + cloneOut.size(), p, 16);
            else
                clone->Encrypt_Blocks(U8(data) + cloneOut.size(), p, 1);
            cloneOut += piece;
        };
        int at[3] = {0, 0, 0};
        // Turns go round the three states until each has handled all 192 bytes; a state that has
        // finished simply skips its turn.
        for (int turn = 0; at[0] < data.size() || at[1] < data.size() || at[2] < data.size(); ++turn) {
            const int s = turn % 3;
            // Since s and the run length both come from turn % 3, state 0 always takes 16 bytes,
            // state 1 takes 32 and state 2 takes 48: 12, 6 and 4 turns.
            const int n = std::min<int>(16 * (1 + turn % 3), data.size() - at[s]);
            if (n <= 0)
                continue;
            auto* o = reinterpret_cast<std::uint8_t*>(outs[s].data()) + at[s];
            auto* b = reinterpret_cast<std::uint8_t*>(backOuts[s].data()) + at[s];
            if (cfb) {
                states[s]->Encrypt_8bits(U8(data) + at[s], o, std::size_t(n));
                // The decrypting links read the ciphertext each state produced alone, so their
                // output must come back equal to the data.
                backs[s]->Decrypt_8bits(b, U8(alone[s]) + at[s], std::size_t(n));
            } else {
                states[s]->Encrypt_Blocks(U8(data) + at[s], o, std::size_t(n / 16));
                backs[s]->Decrypt_Blocks(b, U8(alone[s]) + at[s], std::size_t(n / 16));
            }
            at[s] += n;
            // State 1's first turn brings it to exactly 32 bytes; the clone is made then, and
            // cloneOut starts as state 1's output so far.
            if (s == 1 && !clone && at[1] >= 32) {
                clone = states[1]->Clone();
                cloneOut = outs[1].left(at[1]);
            } else if (clone && cloneOut.size() < data.size()) {
                cloneStep();
            }
        }
        // The states finish before the clone has caught up, so the clone's remaining blocks are
        // run here.
        while (clone && cloneOut.size() < data.size())
            cloneStep();
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(outs[s].toHex(), alone[s].toHex()) << s;
            EXPECT_EQ(backOuts[s].toHex(), data.toHex()) << s;
        }
        // Made after 32 bytes and run on to the end, the clone must reproduce state 1's solo
        // output completely.
        EXPECT_EQ(cloneOut.toHex(), alone[1].toHex());
    }
}

TEST(CipherStandardVectors, Sha1Fips180Examples)
{
    struct TCase {
        QByteArray Message;
        const char* Digest;
    };
    const TCase cases[] = {
        {QByteArray("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {QByteArray(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {QByteArray(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    // One wrapper serves all cases; each HashBytes call must start afresh, as each expected digest
    // covers only its own message.
    TSimpleHash hash;
    hash.SetHash(std::make_shared<TSHA1>());
    for (const auto& c : cases) {
        hash.HashBytes(c.Message);
        EXPECT_EQ(ToBytes(hash.HashOutput()).toHex(), QByteArray(c.Digest)) << c.Message.left(10).constData();
    }
    TSHA1 sha;
    hash.HashString(sha.SelfTest_Source());
    // The self-test reference is written as uppercase hex with spaces, so spaces are removed and
    // the computed digest is uppercased.
    EXPECT_EQ(ToBytes(hash.HashOutput()).toHex().toUpper(), sha.SelfTest_ReferenceHashValue().remove(' ').toLatin1());
}

TEST(CipherStandardVectors, Sha1BlockBoundariesMatchOneShotDigest)
{
    // 55 bytes end in one final block, 56 need two; 63..65 straddle a block.
    TSimpleHash hash;
    hash.SetHash(std::make_shared<TSHA1>());
    // 119 bytes plus the marker byte and 8 length bytes fill exactly two blocks; 120 bytes need a
    // third.
    for (int len : {1, 55, 56, 63, 64, 65, 119, 120, 128, 129, 300}) {
        QByteArray msg(len, '\0');
        for (int i = 0; i < len; ++i)
            msg[i] = static_cast<char>(i * 7 + 3);
        unsigned char ref[20];
        // libcrypto's one-shot SHA1 is the reference for every length.
        SHA1(U8(msg), static_cast<size_t>(len), ref);
        hash.HashBytes(msg);
        EXPECT_EQ(ToBytes(hash.HashOutput()), QByteArray(reinterpret_cast<char*>(ref), 20)) << len;
        // Hashing through a stream must give the same digest as hashing the bytes directly.
        TMemoryStream stream(msg.constData(), len);
        hash.HashStream(stream);
        EXPECT_EQ(ToBytes(hash.HashOutput()), QByteArray(reinterpret_cast<char*>(ref), 20)) << len;
    }
}

TEST(CipherStandardVectors, HashWrapperKeepsDigestOnEmptyTextAndEmptiesItOnAbort)
{
    TSimpleHash hash;
    hash.SetHash(std::make_shared<TSHA1>());
    hash.HashString(QStringLiteral("abc"));
    // An empty string leaves the previous digest in place rather than replacing it with the empty
    // message's digest.
    hash.HashString(QString());
    EXPECT_EQ(ToBytes(hash.HashOutput()).toHex(), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));

    // A progress callback returning false aborts the hash; after the abort the output must be
    // empty.
    hash.SetOnProgress([](std::int64_t) { return false; });
    hash.HashBytes(QByteArray(200, 'x'));
    EXPECT_TRUE(hash.isUserAborted());
    EXPECT_EQ(hash.HashOutput().Size(), 0);
}

} // namespace
} // namespace qm::test
