#include "core/cipher/Base64.h"

#include <array>
#include <cstring>

#include "core/cipher/CpuFeatures.h"

#ifdef QM_X86_VECTORS
#include <immintrin.h>
#endif

namespace qm {
namespace {

std::array<std::uint8_t, 256> BuildInverse()
{
    std::array<std::uint8_t, 256> table;
    table.fill(255);
    for (int i = 0; i < 64; ++i)
        table[static_cast<std::uint8_t>(Base64Chars[i])] = static_cast<std::uint8_t>(i);
    return table;
}

const std::array<std::uint8_t, 256> gInverse = BuildInverse();

// Two characters per table entry: the 12 bits of two 6-bit values.
std::array<std::uint32_t, 4096> BuildPairs()
{
    std::array<std::uint32_t, 4096> pairs;
    for (std::uint32_t v = 0; v < 4096; ++v)
        pairs[v] = std::uint32_t(std::uint8_t(Base64Chars[v >> 6])) | (std::uint32_t(std::uint8_t(Base64Chars[v & 63])) << 16);
    return pairs;
}

const std::array<std::uint32_t, 4096> gPairs = BuildPairs();

// One group of four characters by the format's rules: "=" ends the group,
// a character outside the alphabet (or beyond code 255) counts as 255, the
// additions wrap at 256. Gives the bytes it yields (0 to 3).
int DecodeGroup(const char16_t* in, const std::uint8_t* inverse, std::uint8_t* out)
{
    std::uint8_t b0 = 0, b1 = 0, b2 = 0;
    int produced = 3;
    for (int k = 0; k < 4; ++k) {
        const char16_t ch = in[k];
        if (ch == u'=') {
            produced = k >= 2 ? k - 1 : 0;
            break;
        }
        const std::uint8_t v = ch < 256 ? inverse[ch] : 255;
        switch (k) {
        case 0:
            b0 = static_cast<std::uint8_t>(b0 + (v << 2));
            break;
        case 1:
            b0 = static_cast<std::uint8_t>(b0 + (v >> 4));
            b1 = static_cast<std::uint8_t>(b1 + (v << 4));
            break;
        case 2:
            b1 = static_cast<std::uint8_t>(b1 + (v >> 2));
            b2 = static_cast<std::uint8_t>(b2 + (v << 6));
            break;
        default:
            b2 = static_cast<std::uint8_t>(b2 + v);
            break;
        }
    }
    out[0] = b0;
    out[1] = b1;
    out[2] = b2;
    return produced;
}

// A group of four alphabet characters, or false.
inline bool DecodePlainGroup(const char16_t* in, std::uint8_t* out)
{
    const char16_t c0 = in[0], c1 = in[1], c2 = in[2], c3 = in[3];
    if ((c0 | c1 | c2 | c3) >= 256)
        return false;
    const std::uint32_t v0 = gInverse[c0], v1 = gInverse[c1], v2 = gInverse[c2], v3 = gInverse[c3];
    if ((v0 | v1 | v2 | v3) & 0x80)
        return false;
    const std::uint32_t v = (v0 << 18) | (v1 << 12) | (v2 << 6) | v3;
    out[0] = std::uint8_t(v >> 16);
    out[1] = std::uint8_t(v >> 8);
    out[2] = std::uint8_t(v);
    return true;
}

#ifdef QM_X86_VECTORS

// The vector forms below take their place, count and output by value and
// give the count they took: working on the caller's variables through
// references, every store (which may alias anything) would make the
// compiler read them back from memory round after round.

// 24 bytes into 32 characters a round, while at least 32 bytes are left
// (each round reads 28). Gives the bytes taken.
__attribute__((target("avx2"))) std::size_t EncodeAvx2(const std::uint8_t* in, std::size_t left, char16_t* out)
{
    const std::size_t count = left;
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, //
                                            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    // Added to a 6-bit value by its class: 13 upper case, 0 lower case,
    // 1 to 10 digits, 11 "+", 12 "/".
    const __m256i shift = _mm256_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0, //
                                           71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0);
    while (left >= 32) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
        const __m256i v = _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), spread);
        const __m256i ac = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00)),
                                              _mm256_set1_epi32(0x04000040));
        const __m256i bd = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0)),
                                              _mm256_set1_epi32(0x01000010));
        const __m256i values = _mm256_or_si256(ac, bd);
        __m256i cls = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
        const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), values);
        cls = _mm256_or_si256(cls, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
        const __m256i ascii = _mm256_add_epi8(values, _mm256_shuffle_epi8(shift, cls));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(ascii)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16),
                            _mm256_cvtepu8_epi16(_mm256_extracti128_si256(ascii, 1)));
        in += 24;
        left -= 24;
        out += 32;
    }
    return count - left;
}

// 32 alphabet characters into 24 bytes a round, while at least 32
// characters are left. Stops before a round that holds anything else ("=",
// a foreign character): the caller decodes those groups one by one. Gives
// the characters taken.
__attribute__((target("avx2"))) std::size_t DecodeAvx2(const char16_t* in, std::size_t left, std::uint8_t* out)
{
    const std::size_t count = left;
    const __m256i checkLo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                             0x1B, 0x1B, 0x1B, 0x1A, //
                                             0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                             0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i checkHi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                             0x10, 0x10, 0x10, 0x10, //
                                             0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                             0x10, 0x10, 0x10, 0x10);
    const __m256i roll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, //
                                          0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i gather = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, //
                                            2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    while (left >= 32) {
        const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 16));
        // Characters beyond 255 saturate to 0 or 255, neither in the alphabet.
        const __m256i chars = _mm256_permute4x64_epi64(_mm256_packus_epi16(w0, w1), 0xD8);
        const __m256i hiNibbles = _mm256_and_si256(_mm256_srli_epi32(chars, 4), nibble);
        const __m256i loNibbles = _mm256_and_si256(chars, nibble);
        if (!_mm256_testz_si256(_mm256_shuffle_epi8(checkLo, loNibbles), _mm256_shuffle_epi8(checkHi, hiNibbles)))
            break;
        const __m256i slash = _mm256_cmpeq_epi8(chars, _mm256_set1_epi8(0x2f));
        const __m256i values = _mm256_add_epi8(chars, _mm256_shuffle_epi8(roll, _mm256_add_epi8(slash, hiNibbles)));
        const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, gather), lanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
        in += 32;
        left -= 32;
        out += 24;
    }
    return count - left;
}

// 48 bytes into 64 characters a round, while at least 64 bytes are left
// (each round reads 64): each group's three bytes are spread over a 32-bit
// word, its four 6-bit values taken out of it by their bit offsets, looked up
// in the alphabet and widened to 16 bits. Gives the bytes taken.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t EncodeAvx512(const std::uint8_t* in,
                                                                                 std::size_t left, char16_t* out)
{
    const std::size_t count = left;
    // Bytes 1, 0, 2, 1 of each group, low to high, in each 32-bit word.
    const __m512i spread = _mm512_setr_epi32(0x01020001, 0x04050304, 0x07080607, 0x0a0b090a, 0x0d0e0c0d, 0x10110f10,
                                             0x13141213, 0x16171516, 0x191a1819, 0x1c1d1b1c, 0x1f201e1f, 0x22232122,
                                             0x25262425, 0x28292728, 0x2b2c2a2b, 0x2e2f2d2e);
    // Where the four values of a word start: bits 10, 4, 22 and 16.
    const __m512i offsets = _mm512_set1_epi64(0x3036242a1016040a);
    const __m512i alphabet = _mm512_loadu_si512(Base64Chars);
    // Byte i of each half to 16-bit unit i (the odd bytes are zeroed).
    alignas(64) static constexpr std::uint8_t widenLow[64] = {
        0,  0, 1,  0, 2,  0, 3,  0, 4,  0, 5,  0, 6,  0, 7,  0, 8,  0, 9,  0, 10, 0, 11, 0, 12, 0, 13, 0, 14, 0, 15, 0,
        16, 0, 17, 0, 18, 0, 19, 0, 20, 0, 21, 0, 22, 0, 23, 0, 24, 0, 25, 0, 26, 0, 27, 0, 28, 0, 29, 0, 30, 0, 31, 0};
    const __m512i lowHalf = _mm512_load_si512(widenLow);
    const __m512i highHalf = _mm512_add_epi8(lowHalf, _mm512_set1_epi16(32));
    constexpr __mmask64 evenBytes = 0x5555555555555555ull;
    // (The zero-masking forms with every lane kept are the plain instructions;
    // the plain intrinsics make GCC 12 warn of an undefined operand.)
    constexpr __mmask64 all = ~0ull;
    while (left >= 64) {
        const __m512i bytes = _mm512_maskz_permutexvar_epi8(all, spread, _mm512_loadu_si512(in));
        const __m512i values = _mm512_maskz_multishift_epi64_epi8(all, offsets, bytes);
        const __m512i ascii = _mm512_maskz_permutexvar_epi8(all, values, alphabet);
        _mm512_storeu_si512(out, _mm512_maskz_permutexvar_epi8(evenBytes, lowHalf, ascii));
        _mm512_storeu_si512(out + 32, _mm512_maskz_permutexvar_epi8(evenBytes, highHalf, ascii));
        in += 48;
        left -= 48;
        out += 64;
    }
    return count - left;
}

// The values of the characters 0 to 127 in the alphabet; 0x80 marks the
// others.
struct TAsciiValues {
    alignas(64) std::int8_t Values[128];
    constexpr TAsciiValues() : Values()
    {
        for (std::int8_t& v : Values)
            v = std::int8_t(-128);
        for (int i = 0; i < 64; ++i)
            Values[static_cast<unsigned char>(Base64Chars[i])] = std::int8_t(i);
    }
};
constexpr TAsciiValues gAsciiValues;

// 64 alphabet characters into 48 bytes a round, while at least 64
// characters are left; stops, like the rounds of 32, before a round that
// holds anything else.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t DecodeAvx512(const char16_t* in, std::size_t left,
                                                                                 std::uint8_t* out)
{
    const std::size_t count = left;
    const __m512i valuesLo = _mm512_load_si512(gAsciiValues.Values);
    const __m512i valuesHi = _mm512_load_si512(gAsciiValues.Values + 64);
    // Packing two rows of 32 characters leaves in each 128-bit lane 8 of the
    // first row, then 8 of the second; groups of four stay whole, so the
    // decoded groups (each a 32-bit word holding 24 bits, its three bytes high
    // to low) are put back in order as their bytes are gathered.
    alignas(64) static constexpr std::uint8_t gatherBytes[64] = {
        2,  1,  0,  6,  5,  4,  18, 17, 16, 22, 21, 20, 34, 33, 32, 38, 37, 36, 50, 49, 48, 54,
        53, 52, 10, 9,  8,  14, 13, 12, 26, 25, 24, 30, 29, 28, 42, 41, 40, 46, 45, 44, 58, 57,
        56, 62, 61, 60, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
    const __m512i gather = _mm512_load_si512(gatherBytes);
    while (left >= 64) {
        const __m512i w0 = _mm512_loadu_si512(in);
        const __m512i w1 = _mm512_loadu_si512(in + 32);
        // Characters beyond 255 saturate to 0 or 255, neither in the alphabet.
        const __m512i chars = _mm512_packus_epi16(w0, w1);
        const __m512i values = _mm512_permutex2var_epi8(valuesLo, chars, valuesHi);
        if (_mm512_movepi8_mask(_mm512_or_si512(values, chars)) != 0)
            break; // a character outside the alphabet, or above 127
        const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
        const __m512i words = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
        const __m512i bytes = _mm512_maskz_permutexvar_epi8(~0ull, gather, words);
        _mm512_mask_storeu_epi8(out, 0x0000FFFFFFFFFFFFull, bytes); // 48 bytes
        in += 64;
        left -= 64;
        out += 48;
    }
    return count - left;
}

#endif

} // namespace

const std::uint8_t* Inverse_Base64Chars()
{
    return gInverse.data();
}

void EncodeBase64(const std::uint8_t* data, std::size_t length, char16_t* out)
{
    std::size_t left = length;
#ifdef QM_X86_VECTORS
    std::size_t taken = 0; // bytes, whole groups of three
    if (CpuFeatures::HasAvx512Vbmi())
        taken = EncodeAvx512(data, left, out);
    if (CpuFeatures::HasAvx2())
        taken += EncodeAvx2(data + taken, left - taken, out + taken / 3 * 4);
    data += taken;
    left -= taken;
    out += taken / 3 * 4;
#endif
    for (; left >= 3; left -= 3, data += 3, out += 4) {
        const std::uint32_t v = (std::uint32_t(data[0]) << 16) | (std::uint32_t(data[1]) << 8) | data[2];
        const std::uint32_t a = gPairs[v >> 12], b = gPairs[v & 4095];
        std::memcpy(out, &a, 4);
        std::memcpy(out + 2, &b, 4);
    }
    if (left == 1) {
        const std::uint32_t v = std::uint32_t(data[0]) << 16;
        out[0] = char16_t(Base64Chars[(v >> 18) & 63]);
        out[1] = char16_t(Base64Chars[(v >> 12) & 63]);
        out[2] = u'=';
        out[3] = u'=';
    } else if (left == 2) {
        const std::uint32_t v = (std::uint32_t(data[0]) << 16) | (std::uint32_t(data[1]) << 8);
        out[0] = char16_t(Base64Chars[(v >> 18) & 63]);
        out[1] = char16_t(Base64Chars[(v >> 12) & 63]);
        out[2] = char16_t(Base64Chars[(v >> 6) & 63]);
        out[3] = u'=';
    }
}

std::size_t DecodeBase64(const char16_t* text, std::size_t count, std::uint8_t* out)
{
    std::uint8_t* const start = out;
    std::size_t left = count - count % 4; // characters after the last whole group are ignored
    while (left >= 4) {
#ifdef QM_X86_VECTORS
        std::size_t taken = 0; // characters, whole groups of four
        if (CpuFeatures::HasAvx512Vbmi())
            taken = DecodeAvx512(text, left, out);
        if (CpuFeatures::HasAvx2())
            taken += DecodeAvx2(text + taken, left - taken, out + taken / 4 * 3);
        text += taken;
        left -= taken;
        out += taken / 4 * 3;
#endif
        // Whole groups one by one: the 32 characters a vector round refused,
        // or all that are left when fewer than 32 remain.
        const std::size_t stop = left >= 32 ? left - 32 : 0;
        while (left > stop) {
            if (!DecodePlainGroup(text, out))
                out += DecodeGroup(text, gInverse.data(), out) - 3;
            out += 3;
            text += 4;
            left -= 4;
        }
    }
    return std::size_t(out - start);
}

QString Bytes_to_Base64(const std::uint8_t* data, std::size_t length, const QString& transform)
{
    QString result(static_cast<qsizetype>(Base64Length(length)), Qt::Uninitialized);
    EncodeBase64(data, length, reinterpret_cast<char16_t*>(result.data()));
    if (!transform.isEmpty()) {
        // Another alphabet: the same positions, its own characters.
        for (QChar& c : result) {
            if (c == QLatin1Char('='))
                continue;
            c = transform.at(gInverse[c.unicode()]);
        }
    }
    return result;
}

QString Stream_to_Base64(const TMemoryStream& source, const QString& transform)
{
    return Bytes_to_Base64(source.Memory(), static_cast<std::size_t>(source.Size()), transform);
}

void CustomBase64_to_stream(const QString& base64, TStream& destin, const std::uint8_t* inverseTransform)
{
    const std::size_t groups = static_cast<std::size_t>(base64.size()) / 4;
    if (groups == 0)
        return;
    const char16_t* in = reinterpret_cast<const char16_t*>(base64.constData());
    TSecureBytes out(groups * 3);
    std::size_t written;
    if (inverseTransform == gInverse.data()) {
        written = DecodeBase64(in, groups * 4, out.data());
    } else {
        std::uint8_t* o = out.data();
        for (std::size_t g = 0; g < groups; ++g, in += 4)
            o += DecodeGroup(in, inverseTransform, o);
        written = std::size_t(o - out.data());
    }
    destin.WriteBuffer(out.data(), static_cast<std::int64_t>(written));
}

void Base64_to_stream(const QString& base64, TStream& destin)
{
    CustomBase64_to_stream(base64, destin, Inverse_Base64Chars());
}

} // namespace qm
