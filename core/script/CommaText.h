#pragma once
#include <QString>
#include <QStringList>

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

// Appends the item NAME=VALUE as ToCommaText writes it (no comma before it).
void AppendCommaItem(QString& out, QStringView name, QStringView value);

// Reads comma text as FromCommaText does and hands each item to visit as a
// view, valid only during the call (into the text, or into scratch space
// for a quoted item that holds a doubled quote).
template <class TVisit>
void ForEachCommaItem(QStringView text, TVisit&& visit)
{
    const auto blank = [](QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; };
    const qsizetype n = text.size();
    qsizetype p = 0;
    QString scratch;
    while (p < n && blank(text[p]))
        ++p;
    while (p < n) {
        if (text[p] == QLatin1Char('"')) {
            const qsizetype start = ++p;
            bool doubled = false;
            while (p < n) {
                if (text[p] == QLatin1Char('"')) {
                    if (p + 1 < n && text[p + 1] == QLatin1Char('"')) {
                        doubled = true;
                        p += 2;
                        continue;
                    }
                    break;
                }
                ++p;
            }
            const QStringView inner = text.mid(start, p - start);
            if (p < n)
                ++p; // the closing quote
            if (doubled) {
                scratch = inner.toString();
                scratch.replace(QStringLiteral("\"\""), QStringLiteral("\""));
                visit(QStringView(scratch));
            } else {
                visit(inner);
            }
        } else {
            const qsizetype start = p;
            while (p < n && !blank(text[p]) && text[p] != QLatin1Char(','))
                ++p;
            visit(text.mid(start, p - start));
        }
        while (p < n && blank(text[p]))
            ++p;
        if (p < n && text[p] == QLatin1Char(',')) {
            if (p + 1 == n)
                visit(QStringView());
            do {
                ++p;
            } while (p < n && blank(text[p]));
        }
    }
}

// Calls visit with each line of the text (see SplitTextLines) as a view.
template <class TVisit>
void ForEachTextLine(QStringView text, TVisit&& visit)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype p = 0; p < n; ++p) {
        const QChar c = text[p];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            visit(text.mid(start, p - start));
            if (c == QLatin1Char('\r') && p + 1 < n && text[p + 1] == QLatin1Char('\n'))
                ++p;
            start = p + 1;
        }
    }
    if (start < n)
        visit(text.mid(start));
}

// Splits a text into lines separated by CR LF, a lone CR or a lone LF; a
// final line break adds no empty line.
QStringList SplitTextLines(const QString& text);

} // namespace qm
