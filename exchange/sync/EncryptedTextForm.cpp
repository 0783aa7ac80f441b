#include "exchange/sync/EncryptedTextForm.h"

#include <array>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qm {
namespace {

constexpr qsizetype kNonceBytes = 8;

// The alphabet's characters, by their code below 128.
constexpr auto kAlphabet = [] {
    std::array<bool, 128> in{};
    for (char c = 'A'; c <= 'Z'; ++c)
        in[std::size_t(c)] = true;
    for (char c = 'a'; c <= 'z'; ++c)
        in[std::size_t(c)] = true;
    for (char c = '0'; c <= '9'; ++c)
        in[std::size_t(c)] = true;
    in['+'] = in['/'] = true;
    return in;
}();

bool InAlphabet(char16_t c) { return c < kAlphabet.size() && kAlphabet[c]; }

// Whether every character of [begin, end) is of the alphabet; eight at a
// time where the processor can (a script's ciphertext is a thousand and
// more characters, one per row of a merge).
bool AllInAlphabet(const char16_t* begin, const char16_t* end)
{
#ifdef __SSE2__
    // In signed 16-bit lanes a code of 0x8000 or more is negative and falls
    // in no range.
    const auto within = [](__m128i v, short low, short high) {
        return _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(short(low - 1))),
                             _mm_cmplt_epi16(v, _mm_set1_epi16(short(high + 1))));
    };
    for (; end - begin >= 8; begin += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
        const __m128i in = _mm_or_si128(
            _mm_or_si128(within(v, 'A', 'Z'), within(v, 'a', 'z')),
            _mm_or_si128(within(v, '0', '9'),
                         _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('+')), _mm_cmpeq_epi16(v, _mm_set1_epi16('/')))));
        if (_mm_movemask_epi8(in) != 0xFFFF)
            return false;
    }
#endif
    for (; begin < end; ++begin)
        if (!InAlphabet(*begin))
            return false;
    return true;
}

} // namespace

bool IsEncryptedTextForm(QStringView text)
{
    const qsizetype size = text.size();
    if (size % 4 != 0)
        return false;
    qsizetype padding = 0;
    while (padding < 2 && padding < size && text[size - 1 - padding] == u'=')
        ++padding;
    const char16_t* const begin = text.utf16();
    if (!AllInAlphabet(begin, begin + (size - padding)))
        return false;
    return size / 4 * 3 - padding > kNonceBytes;
}

} // namespace qm
