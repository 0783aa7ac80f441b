/*
 * Converts text to bytes and back in UTF-8, UTF-16 little-endian and Windows-1252, and wipes each
 * intermediate copy it makes. Runs of ASCII are widened or narrowed with SSE2, AVX2 or AVX-512,
 * chosen at run time by CpuFeatures. Scalar code handles every other byte. DecodeUtf8 is the
 * strict decoder used by both BytesToString and TTextDecodingStream. The stream uses Utf8PieceEnd
 * to keep a sequence split between two writes in FPending until the next write completes it.
 */
#include "core/cipher/TextEncoding.h"
#include "core/cipher/CipherError.h"
#include "core/text/Windows1252.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/cipher/CpuFeatures.h"

#ifdef QM_X86_VECTORS
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {
namespace {

#ifdef QM_X86_VECTORS
// Widens a run of ASCII 32 bytes at a time; stops before the first 32 that
// hold anything else. Gives the bytes taken.
__attribute__((target("avx2"))) std::size_t WidenAsciiAvx2(const std::uint8_t* s, std::size_t n, char16_t* out)
{
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        // A nonzero mask means some byte has its top bit set, so the whole 32-byte round is left
        // to the narrower paths, which find the exact spot.
        if (_mm256_movemask_epi8(v) != 0)
            break;
        // The low 16 bytes are zero-extended into 16 UTF-16 units, and the high 16 bytes follow at
        // out + 16.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                            _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
    }
    return i;
}

// The same, 64 bytes at a time.
__attribute__((target("avx512f,avx512bw"))) std::size_t WidenAsciiAvx512(const std::uint8_t* s, std::size_t n,
                                                                          char16_t* out)
{
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32));
        // OR-ing both halves tests all 64 bytes with a single movemask.
        if (_mm256_movemask_epi8(_mm256_or_si256(lo, hi)) != 0)
            break;
        _mm512_storeu_si512(out + i, _mm512_cvtepu8_epi16(lo));
        _mm512_storeu_si512(out + i + 32, _mm512_cvtepu8_epi16(hi));
    }
    return i;
}

// Narrows a run of ASCII 64 units at a time into bytes; stops before the
// first 64 that hold anything else. Gives the units taken.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t NarrowAsciiAvx512(const char16_t* p, std::size_t n,
                                                                                      std::uint8_t* out)
{
    // The index of each unit's low byte within the 128-byte pair a:b; units are little-endian, so
    // the low byte sits at every even position.
    alignas(64) static constexpr std::uint8_t lowBytes[64] = {
        0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42,
        44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64, 66, 68, 70, 72, 74, 76, 78, 80, 82, 84, 86,
        88, 90, 92, 94, 96, 98, 100, 102, 104, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124, 126};
    const __m512i pick = _mm512_load_si512(lowBytes);
    // Any of these bits set means a unit of 0x80 or more.
    const __m512i notAscii = _mm512_set1_epi16(static_cast<short>(0xFF80));
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i a = _mm512_loadu_si512(p + i);
        const __m512i b = _mm512_loadu_si512(p + i + 32);
        if (_mm512_test_epi16_mask(_mm512_or_si512(a, b), notAscii) != 0)
            break;
        // Picks the 64 low bytes out of the two 32-unit registers into one 64-byte store.
        _mm512_storeu_si512(out + i, _mm512_permutex2var_epi8(a, pick, b));
    }
    return i;
}
#endif

} // namespace

qsizetype DecodeUtf8(const std::uint8_t* s, std::size_t n, char16_t* out)
{
    char16_t* const start = out;
    std::size_t i = 0;
    while (i < n) {
#ifdef QM_X86_VECTORS
        // With both features present, the AVX-512 run goes first, and AVX2 then takes over when
        // fewer than 64 bytes are left or a non-ASCII byte turns up.
        if (CpuFeatures::HasAvx512Bw()) {
            const std::size_t run = WidenAsciiAvx512(s + i, n - i, out);
            i += run;
            out += run;
        }
        if (CpuFeatures::HasAvx2()) {
            const std::size_t run = WidenAsciiAvx2(s + i, n - i, out);
            i += run;
            out += run;
        }
#endif
#ifdef __SSE2__
        // Even when a wider path stopped at a non-ASCII byte, this 16-byte round finds any ASCII
        // that still comes before it.
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            if (_mm_movemask_epi8(v) != 0)
                break;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
            out += 16;
            i += 16;
        }
        // The vector paths can consume everything, and s[i] must not be read past n.
        if (i >= n)
            break;
#endif
        const std::uint8_t c = s[i];
        if (c < 0x80) {
            *out++ = c;
            ++i;
            // Where no vector round fits any more, the rest of the ASCII run
            // goes here at once instead of one unit per round of the loop.
            if (n - i < 16)
                while (i < n && s[i] < 0x80)
                    *out++ = s[i++];
            continue;
        }
        int extra;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return -1; // continuation byte, overlong lead (C0, C1) or F5..FF
        }
        // A lead needs extra bytes after it at i+1 through i+extra. For example, n = 5, i = 3 and
        // a three-byte lead give 3+2 >= 5, which rejects the sequence.
        if (i + static_cast<std::size_t>(extra) >= n)
            return -1;
        for (int k = 1; k <= extra; ++k) {
            const std::uint8_t cc = s[i + static_cast<std::size_t>(k)];
            if ((cc & 0xC0) != 0x80)
                return -1;
            // Each continuation byte adds six bits. For example, E2 82 AC gives 0x2 << 12 | 0x2 <<
            // 6 | 0x2C = 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // A C2..DF lead cannot be overlong, so only the longer forms are checked. For example, E0
        // 80 80 decodes to 0 < 0x800, and F4 90 80 80 goes past 0x10FFFF.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return -1;
        // A surrogate pair: U+1F600 gives 0xF600, so 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 =
        // DE00.
        if (cp >= 0x10000) {
            *out++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *out++ = char16_t(cp);
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    // At most one unit per byte, so n units in out always suffice. A 4-byte sequence gives only 2
    // units.
    return out - start;
}

std::size_t Utf8PieceEnd(const std::uint8_t* s, std::size_t from, std::size_t end)
{
    // Looks at no more than the last three bytes, because a lead whose sequence is cut has at most
    // three bytes. Example: a piece ending E2 82 finds 82 at back 1 and then E2 at back 2, which
    // needs 3, so the cut is at end - 2.
    for (std::size_t back = 1; back <= 3 && back <= end - from; ++back) {
        const std::uint8_t c = s[end - back];
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: its lead lies further back
        if (c >= 0xC0) {
            const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (back < need)
                return end - back; // the sequence goes on past the end
        }
        break;
    }
    return end;
}

bool EncodeAscii(QStringView value, std::uint8_t* out)
{
    const char16_t* p = value.utf16();
    const std::size_t n = static_cast<std::size_t>(value.size());
    std::size_t i = 0;
#ifdef QM_X86_VECTORS
    if (CpuFeatures::HasAvx512Vbmi()) {
        i = NarrowAsciiAvx512(p, n, out);
        // NarrowAsciiAvx512 returns early only at a non-ASCII unit, so with 64 or more units left
        // it must have stopped at one.
        if (i + 64 <= n)
            return false; // it stopped at a unit beyond ASCII
    }
#endif
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
        const __m128i wide = _mm_and_si128(_mm_or_si128(a, b), high);
        // The units are all below 0x80 only when every lane compares equal to zero, which makes
        // the mask 0xFFFF.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) != 0xFFFF)
            return false;
        // Every unit is below 0x80 here, so the saturating pack copies each one as it is.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < n; ++i) {
        if (p[i] >= 0x80)
            return false;
        out[i] = static_cast<std::uint8_t>(p[i]);
    }
    return true;
}

void EncodeTextInto(QStringView value, TTextEncoding encoding, TSecureBytes& out)
{
    const auto units = static_cast<std::size_t>(value.size());
    // Each unit is written low byte first, two bytes per unit, with no byte order mark.
    if (encoding == TTextEncoding::teUTF16LE) {
        out.resize(units * 2);
        const char16_t* p = value.utf16();
        for (std::size_t i = 0; i < units; ++i) {
            out[i * 2] = static_cast<std::uint8_t>(p[i] & 0xFF);
            out[i * 2 + 1] = static_cast<std::uint8_t>(p[i] >> 8);
        }
        return;
    }
    // Every ASCII character is one byte in both UTF-8 and Windows-1252, so units bytes fit when
    // the ASCII path succeeds. Otherwise out is reassigned below.
    out.resize(units);
    if (EncodeAscii(value, out.data()))
        return;
    // Beyond ASCII, through the encoder of the encoding, whose copy is wiped.
    QByteArray encoded = encoding == TTextEncoding::teWindows1252 ? Windows1252::Encode(value) : value.toUtf8();
    out.assign(reinterpret_cast<const std::uint8_t*>(encoded.constData()),
               reinterpret_cast<const std::uint8_t*>(encoded.constData()) + encoded.size());
    BurnMemory(encoded.data(), static_cast<std::size_t>(encoded.size()));
}

TSecureBytes StringToBytes(const QString& value, TTextEncoding encoding)
{
    TSecureBytes out;
    // An empty text returns an empty buffer without touching the encoders.
    if (!value.isEmpty())
        EncodeTextInto(value, encoding, out);
    return out;
}

void String_to_stream(const QString& value, TStream& destin, TTextEncoding encoding)
{
    const TSecureBytes bytes = StringToBytes(value, encoding);
    destin.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

QString BytesToString(const std::uint8_t* data, std::size_t length, TTextEncoding encoding)
{
    if (length == 0)
        return {};
    if (encoding == TTextEncoding::teUTF16LE) {
        // An odd byte count cannot be whole UTF-16 units.
        if (length % 2 != 0)
            throw TEncodingError(EncodingErrorMessage);
        QString result(static_cast<qsizetype>(length / 2), Qt::Uninitialized);
        QChar* out = result.data();
        for (std::size_t i = 0; i < length / 2; ++i)
            out[i] = QChar(static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
        return result;
    }
    if (encoding == TTextEncoding::teWindows1252) {
        QString text(static_cast<qsizetype>(length), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        for (std::size_t i = 0; i < length; ++i)
            out[i] = Windows1252::Character(data[i]);
        return text;
    }
    // A leading byte order mark is part of the text and stays as U+FEFF.
    QString text(static_cast<qsizetype>(length), Qt::Uninitialized);
    // Sized at one unit per byte, which is the most DecodeUtf8 can write. The text is truncated to
    // the real count afterwards.
    const qsizetype units = DecodeUtf8(data, length, reinterpret_cast<char16_t*>(text.data()));
    if (units < 0) {
        // Wipes whatever partial text was decoded before the bad sequence, across the whole
        // buffer.
        BurnMemory(text.data(), length * sizeof(QChar));
        throw TEncodingError(EncodingErrorMessage);
    }
    text.truncate(units);
    return text;
}

namespace {

// Bytes of the UTF-8 sequence a lead byte starts (for a cut piece's lead).
std::size_t SequenceLength(std::uint8_t lead)
{
    // Only leads that Utf8PieceEnd left pending reach this, so each one is C0 or above.
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

// UTF-16 units that length bytes give at most.
std::size_t MostUnits(TTextEncoding encoding, std::size_t length)
{
    // A room estimate: in UTF-8 and Windows-1252, a byte yields at most one unit.
    return encoding == TTextEncoding::teUTF16LE ? length / 2 : length;
}

} // namespace

TTextDecodingStream::TTextDecodingStream(TTextEncoding encoding, std::size_t expectedBytes) : FEncoding(encoding)
{
    // With no estimate, FText stays empty, and the first Decode allocates it.
    if (expectedBytes > 0)
        FText = QString(static_cast<qsizetype>(MostUnits(encoding, expectedBytes)), Qt::Uninitialized);
}

TTextDecodingStream::~TTextDecodingStream()
{
    // Wipes the whole allocation, including any slack beyond FUnits. After Text() has run, the
    // text is empty and belongs to the caller, so nothing is wiped.
    if (!FText.isEmpty())
        BurnMemory(FText.data(), static_cast<std::size_t>(FText.size()) * sizeof(QChar));
    BurnMemory(FPending, sizeof FPending);
}

void TTextDecodingStream::Fail()
{
    BurnMemory(FText.data(), static_cast<std::size_t>(FText.size()) * sizeof(QChar));
    FText.clear();
    FUnits = 0;
    BurnMemory(FPending, sizeof FPending);
    FPendingLen = 0;
    // Clears the text and any pending bytes before throwing, so a failed stream holds nothing
    // readable.
    throw TEncodingError(EncodingErrorMessage);
}

void TTextDecodingStream::Decode(const std::uint8_t* data, std::size_t length)
{
    if (length == 0)
        return;
    const qsizetype need = FUnits + static_cast<qsizetype>(MostUnits(FEncoding, length));
    // For example, a size of 100, FUnits of 90 and 30 UTF-8 bytes give need 120, so the text grows
    // to max(120, 200) = 200 units.
    if (need > FText.size()) {
        // More than expected: move to a larger text and wipe the old one.
        QString larger(std::max(need, 2 * FText.size()), Qt::Uninitialized);
        // Only the FUnits decoded units are copied; the uninitialised rest is not.
        std::memcpy(larger.data(), FText.constData(), static_cast<std::size_t>(FUnits) * sizeof(QChar));
        if (!FText.isEmpty())
            BurnMemory(FText.data(), static_cast<std::size_t>(FText.size()) * sizeof(QChar));
        FText = std::move(larger);
    }
    char16_t* out = reinterpret_cast<char16_t*>(FText.data()) + FUnits;
    if (FEncoding == TTextEncoding::teUTF8) {
        const qsizetype units = DecodeUtf8(data, length, out);
        if (units < 0)
            Fail();
        FUnits += units;
    } else if (FEncoding == TTextEncoding::teWindows1252) {
        for (std::size_t i = 0; i < length; ++i)
            *out++ = Windows1252::Character(data[i]);
        FUnits += static_cast<qsizetype>(length);
    } else {
        // Write passes only even lengths here: cuts of n - n % 2, or two pending bytes.
        for (std::size_t i = 0; i + 1 < length; i += 2)
            *out++ = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        FUnits += static_cast<qsizetype>(length / 2);
    }
}

std::int64_t TTextDecodingStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    auto* p = static_cast<const std::uint8_t*>(buffer);
    auto n = static_cast<std::size_t>(count);
    // Counts every byte accepted, including the ones only held in FPending.
    FCount += count;
    if (FPendingLen > 0) {
        // Complete the sequence the last write began.
        const std::size_t need = FEncoding == TTextEncoding::teUTF8 ? SequenceLength(FPending[0]) : 2;
        const std::size_t take = std::min(need - FPendingLen, n);
        std::memcpy(FPending + FPendingLen, p, take);
        FPendingLen += take;
        p += take;
        n -= take;
        // This write was too short to finish the sequence. It is fully consumed, and the next
        // write goes on filling FPending.
        if (FPendingLen < need)
            return count;
        // Decoding the completed sequence alone also validates its continuation bytes.
        Decode(FPending, FPendingLen);
        BurnMemory(FPending, sizeof FPending);
        FPendingLen = 0;
    }
    // Windows-1252 never splits, since each byte is a whole character. UTF-16 holds back one odd
    // byte, and UTF-8 holds back an incomplete trailing sequence.
    const std::size_t cut = FEncoding == TTextEncoding::teUTF8        ? Utf8PieceEnd(p, 0, n)
                            : FEncoding == TTextEncoding::teUTF16LE ? n - n % 2
                                                                    : n;
    Decode(p, cut);
    // At most three bytes stay pending, which fits FPending's four.
    FPendingLen = n - cut;
    std::memcpy(FPending, p + cut, FPendingLen);
    return count;
}

QString TTextDecodingStream::Text()
{
    // Bytes still pending mean the input ended inside a sequence or a UTF-16 unit.
    if (FPendingLen > 0)
        Fail();
    FText.truncate(FUnits);
    FUnits = 0;
    // Leaves FText empty, so the destructor does not wipe the text just handed out.
    return std::exchange(FText, QString());
}

QString Stream_to_string(const TMemoryStream& source, TTextEncoding encoding, std::int64_t count)
{
    // A negative count means the whole stream, and a larger count is clamped to the stream's size.
    const std::int64_t n = count < 0 ? source.Size() : std::min(count, source.Size());
    return BytesToString(source.Memory(), static_cast<std::size_t>(n), encoding);
}

} // namespace qm
