#pragma once
#include <QString>
#include <QStringList>

#include <cstring>
#include <type_traits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qm {

// The two text forms of a string list that the script text is made of.
//
// Comma text, written: the items joined by single commas. An item holding a
// comma, a double quote or any character with code 1 to 32 is enclosed in
// double quotes, with each double quote inside doubled. A list whose only
// item is empty is written as two double quotes; an empty list as "".
//
// Comma text, read: leading characters 1 to 32 are skipped; an item that
// begins with a double quote runs to the matching closing quote (a doubled
// quote stands for one; an unclosed quote runs to the end of the text); any
// other item runs to the next comma or the next character 1 to 32. After an
// item, characters 1 to 32, then one comma, then characters 1 to 32 again are
// skipped; a comma at the very end adds an empty item. So outside quotes a
// space separates items just as a comma does. Every input gives a defined
// list; reading never fails.
QString ToCommaText(const QStringList& items);
QStringList FromCommaText(const QString& text);

// Appends the item NAME=VALUE as ToCommaText writes it, after a comma when
// commaFirst (the items after a list's first).
void AppendCommaItem(QString& out, QStringView name, QStringView value, bool commaFirst = false);
// Appends the units as they are, making room for them once.
void AppendUnits(QString& out, QStringView units);

namespace CommaScan {
// Scanning eight UTF-16 units at a time (SSE2, on every x86-64), else four
// in a 64-bit word: the script texts of a whole vault go through here. In a
// word, a lane that meets a test marks its top bit; marks above a true one
// may be false (borrows run upwards), so "some lane" is exact and the scan
// then looks at the units one by one.
inline constexpr quint64 kLanes = 0x0001000100010001ULL;
inline constexpr quint64 kTops = 0x8000800080008000ULL;
inline quint64 Load4(const char16_t* p)
{
    quint64 w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
// Whether n units at a and at b are the same, four at a time (names and
// values are short: a call of memcmp costs more than the comparing).
inline bool SameUnits(const char16_t* a, const char16_t* b, qsizetype n)
{
    if (a == b)
        return true;
    qsizetype i = 0;
    for (; n - i >= 4; i += 4)
        if (Load4(a + i) != Load4(b + i))
            return false;
    for (; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}
inline quint64 Below(quint64 w, char16_t limit) { return (w - kLanes * limit) & ~w & kTops; }
inline quint64 Equal(quint64 w, char16_t c) { return Below(w ^ (kLanes * c), 1); }
#ifdef __SSE2__
// A byte mask (two bits a unit) of the units below limit / equal to c.
inline int Below8(__m128i v, char16_t limit)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(short(limit - 1))), _mm_setzero_si128()));
}
inline int Equal8(__m128i v, char16_t c) { return _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_set1_epi16(short(c)))); }
#endif

// What the scans stop at. Stop(unit) is the test; Any4(word) and Any8(units)
// tell whether one of four or eight units may pass it (never false when one
// does).
struct TLineBreak { // CR or LF, both below 14
    static bool Stop(char16_t c) { return c == u'\r' || c == u'\n'; }
    static bool Any4(quint64 w) { return Below(w, 14) != 0; }
#ifdef __SSE2__
    static int Any8(__m128i v) { return Below8(v, 14); }
#endif
};
struct TQuote {
    static bool Stop(char16_t c) { return c == u'"'; }
    static bool Any4(quint64 w) { return Equal(w, u'"') != 0; }
#ifdef __SSE2__
    static int Any8(__m128i v) { return Equal8(v, u'"'); }
#endif
};
struct TItemEnd { // a blank (code 1 to 32) or a comma
    static bool Stop(char16_t c) { return (c >= 1 && c <= 32) || c == u','; }
    static bool Any4(quint64 w) { return (Below(w, 33) | Equal(w, u',')) != 0; }
#ifdef __SSE2__
    static int Any8(__m128i v) { return Below8(v, 33) | Equal8(v, u','); }
#endif
};

struct TQuoteNeeded { // what makes ToCommaText quote an item: a blank (code 1 to 32), a comma or a double quote
    static bool Stop(char16_t c) { return (c >= 1 && c <= 32) || c == u',' || c == u'"'; }
    static bool Any4(quint64 w) { return (Below(w, 33) | Equal(w, u',') | Equal(w, u'"')) != 0; }
#ifdef __SSE2__
    static int Any8(__m128i v) { return Below8(v, 33) | Equal8(v, u',') | Equal8(v, u'"'); }
#endif
};

struct TQuoteOrLineBreak { // a double quote, CR or LF
    static bool Stop(char16_t c) { return c == u'"' || c == u'\r' || c == u'\n'; }
    static bool Any4(quint64 w) { return (Equal(w, u'"') | Below(w, 14)) != 0; }
#ifdef __SSE2__
    static int Any8(__m128i v) { return Equal8(v, u'"') | Below8(v, 14); }
#endif
};

// The first unit from p on that TStop::Stop holds for, or end.
template <class TStop>
const char16_t* Find(const char16_t* p, const char16_t* end)
{
#ifdef __SSE2__
    for (; end - p >= 8; p += 8) {
        const int mask = TStop::Any8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        if (mask == 0)
            continue;
        for (int k = __builtin_ctz(unsigned(mask)) / 2; k < 8; ++k)
            if (TStop::Stop(p[k]))
                return p + k;
    }
#endif
    for (; end - p >= 4; p += 4) {
        if (!TStop::Any4(Load4(p)))
            continue;
        for (int k = 0; k < 4; ++k)
            if (TStop::Stop(p[k]))
                return p + k;
    }
    while (p < end && !TStop::Stop(*p))
        ++p;
    return p;
}

// The comma text from p to end, its items handed to visit; with toLineEnd
// only up to the first line break (CR or LF, inside quotes too), as if the
// text ended there. Returns where the reading stopped.
template <bool toLineEnd, class TVisit>
const char16_t* ReadCommaItems(const char16_t* p, const char16_t* const end, TVisit& visit)
{
    const auto lineBreak = [](char16_t c) { return toLineEnd && (c == u'\r' || c == u'\n'); };
    const auto atEnd = [&lineBreak, end](const char16_t* q) { return q == end || lineBreak(*q); };
    const auto blank = [](char16_t c) { return c >= 1 && c <= 32; }; // (not at a line's end)
    const auto view = [](const char16_t* from, const char16_t* to) { return QStringView(from, to - from); };
    using TQuoteEnd = std::conditional_t<toLineEnd, CommaScan::TQuoteOrLineBreak, CommaScan::TQuote>;
    QString scratch;
    while (!atEnd(p) && blank(*p))
        ++p;
    while (!atEnd(p)) {
        if (*p == u'"') {
            const char16_t* const start = ++p;
            bool doubled = false;
            while (p < end) {
                p = CommaScan::Find<TQuoteEnd>(p, end);
                if (p < end && *p == u'"' && p + 1 < end && p[1] == u'"') {
                    doubled = true;
                    p += 2;
                    continue;
                }
                break;
            }
            // (an unclosed quote runs to the end)
            const QStringView inner = view(start, p);
            if (p < end && *p == u'"')
                ++p; // the closing quote
            if (doubled) {
                // inside, every double quote is one of a doubled pair
                scratch.resize(inner.size());
                char16_t* const first = reinterpret_cast<char16_t*>(scratch.data());
                char16_t* out = first;
                for (const char16_t* q = inner.utf16(); q < inner.utf16() + inner.size(); ++q) {
                    *out++ = *q;
                    if (*q == u'"')
                        ++q;
                }
                visit(QStringView(first, out - first));
            } else {
                visit(inner);
            }
        } else {
            const char16_t* const start = p;
            // Up to a blank (code 1 to 32) or a comma.
            p = CommaScan::Find<CommaScan::TItemEnd>(p, end);
            visit(view(start, p));
        }
        while (!atEnd(p) && blank(*p))
            ++p;
        if (!atEnd(p) && *p == u',') {
            if (atEnd(p + 1))
                visit(QStringView());
            do {
                ++p;
            } while (!atEnd(p) && blank(*p));
        }
    }
    return p;
}
} // namespace CommaScan

// Reads comma text as FromCommaText does and hands each item to visit as a
// view, valid only during the call (into the text, or into scratch space
// for a quoted item that holds a doubled quote).
template <class TVisit>
void ForEachCommaItem(QStringView text, TVisit&& visit)
{
    // Plain pointers: the script texts of a whole vault go through here.
    CommaScan::ReadCommaItems<false>(text.utf16(), text.utf16() + text.size(), visit);
}

// The same for the line that begins at p of a text that ends at end: its
// items as ForEachCommaItem reads that line alone, up to its first line
// break (CR or LF, inside quotes too); returns the end of the line.
template <class TVisit>
const char16_t* ForEachCommaItemOfLine(const char16_t* p, const char16_t* end, TVisit&& visit)
{
    return CommaScan::ReadCommaItems<true>(p, end, visit);
}

// The start of the line after the line break at p (CR LF, a lone CR or a
// lone LF) of a text that ends at end; end when p is the end (a final line
// break adds no empty line).
inline const char16_t* NextLineStart(const char16_t* p, const char16_t* end)
{
    if (p == end)
        return end;
    return *p == u'\r' && p + 1 < end && p[1] == u'\n' ? p + 2 : p + 1;
}

// Calls visit with each line of the text (see SplitTextLines) as a view.
template <class TVisit>
void ForEachTextLine(QStringView text, TVisit&& visit)
{
    const char16_t* const end = text.utf16() + text.size();
    const char16_t* start = text.utf16();
    for (;;) {
        const char16_t* const p = CommaScan::Find<CommaScan::TLineBreak>(start, end);
        if (p == end)
            break;
        visit(QStringView(start, p - start));
        start = NextLineStart(p, end);
    }
    if (start < end)
        visit(QStringView(start, end - start));
}

// Splits a text into lines separated by CR LF, a lone CR or a lone LF; a
// final line break adds no empty line.
QStringList SplitTextLines(const QString& text);

} // namespace qm
