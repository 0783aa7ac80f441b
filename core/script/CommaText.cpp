/*
 * Converts string lists to and from comma text and splits text into lines. ToCommaText quotes an
 * item only when it must, and FromCommaText reads that output back. AppendCommaItem sizes the
 * output once and fills it using the CommaScan searches.
 */
#include "core/script/CommaText.h"

#include <cstring>
#include <string_view>

namespace qm {
namespace {

// Code 0 is not blank, so a NUL unit stays inside an unquoted item.
inline bool IsBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

// Copies the units to the room at to; returns the end of what was copied.
char16_t* CopyUnits(char16_t* to, QStringView units)
{
    if (!units.isEmpty()) // (an empty view may have no data at all)
        std::memcpy(to, units.utf16(), std::size_t(units.size()) * sizeof(char16_t));
    return to + units.size();
}

bool NeedsQuotes(const QString& item)
{
    for (QChar c : item)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || IsBlank(c))
            return true;
    return false;
}

} // namespace

QString ToCommaText(const QStringList& items)
{
    // Otherwise one empty item would give an empty text, which reads back as no items.
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QString result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            result += QLatin1Char(',');
        const QString& item = items.at(i);
        if (NeedsQuotes(item)) {
            QString quoted = item;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            result += QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            result += item;
        }
    }
    return result;
}

void AppendCommaItem(QString& out, QStringView name, QStringView value, bool commaFirst)
{
    // Whole scripts are written through here: the item's room is made once
    // and its units are copied in, not appended piece by piece.
    const auto needsQuotes = [](QStringView part) {
        const char16_t* const end = part.utf16() + part.size();
        return CommaScan::Find<CommaScan::TQuoteNeeded>(part.utf16(), end) != end;
    };
    const auto quotesIn = [](QStringView part) {
        qsizetype n = 0;
        const char16_t* const end = part.utf16() + part.size();
        for (const char16_t* p = part.utf16(); (p = CommaScan::Find<CommaScan::TQuote>(p, end)) != end; ++p)
            ++n;
        return n;
    };
    const bool quote = needsQuotes(name) || needsQuotes(value);
    // For example, name a"b and value x,y need quotes with one quote doubled: 3+1+3+2+1 = 10
    // units, written as "a""b=x,y".
    const qsizetype doubled = quote ? quotesIn(name) + quotesIn(value) : 0;
    const qsizetype at = out.size();
    // Each unit of this room is then written through p, so its size must equal what is written.
    out.resize(at + (commaFirst ? 1 : 0) + name.size() + 1 + value.size() + (quote ? 2 + doubled : 0));
    char16_t* p = reinterpret_cast<char16_t*>(out.data()) + at;
    if (commaFirst)
        *p++ = u',';
    const auto copy = [&p, doubled](QStringView part) {
        // Without quotes to double, each part is copied whole; otherwise each quote is written
        // twice.
        if (doubled == 0) {
            p = CopyUnits(p, part);
            return;
        }
        for (const char16_t c : std::u16string_view(part.utf16(), std::size_t(part.size()))) {
            *p++ = c;
            if (c == u'"')
                *p++ = u'"';
        }
    };
    if (quote)
        *p++ = u'"';
    copy(name);
    *p++ = u'=';
    copy(value);
    if (quote)
        *p++ = u'"';
}

void AppendUnits(QString& out, QStringView units)
{
    if (units.isEmpty())
        return; // (a null text stays null)
    const qsizetype at = out.size();
    out.resize(at + units.size());
    CopyUnits(reinterpret_cast<char16_t*>(out.data()) + at, units);
}

QStringList FromCommaText(const QString& text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n && IsBlank(text.at(p)))
        ++p;
    while (p < n) {
        QString item;
        if (text.at(p) == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (text.at(p) == QLatin1Char('"')) {
                    // A doubled quote stands for one; a single quote closes the item, and text
                    // right after it starts a new item, so "a"b reads as a and b.
                    if (p + 1 < n && text.at(p + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p; // the closing quote
                    break;
                }
                item += text.at(p);
                ++p;
            }
        } else {
            const qsizetype start = p;
            while (p < n && !IsBlank(text.at(p)) && text.at(p) != QLatin1Char(','))
                ++p;
            // Stopping at once on a comma gives an empty item, so a,,b reads as a, an empty item
            // and b.
            item = text.mid(start, p - start);
        }
        items.append(item);
        while (p < n && IsBlank(text.at(p)))
            ++p;
        if (p < n && text.at(p) == QLatin1Char(',')) {
            // A comma at the very end leaves nothing for the loop, so its empty item is added
            // here; a comma followed by blanks adds none.
            if (p + 1 == n)
                items.append(QString());
            do {
                ++p;
            } while (p < n && IsBlank(text.at(p)));
        }
    }
    return items;
}

QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype p = 0;
    while (p < n) {
        const QChar c = text.at(p);
        // CR then LF is one break, so a\r\nb gives two lines while a\n\rb gives a, an empty line
        // and b.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, p - start));
            if (c == QLatin1Char('\r') && p + 1 < n && text.at(p + 1) == QLatin1Char('\n'))
                ++p;
            ++p;
            start = p;
        } else {
            ++p;
        }
    }
    // A final break leaves start at n, so no empty last line is added; an empty text gives no
    // lines.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

} // namespace qm
