#include "core/script/CommaText.h"

namespace qm {
namespace {

inline bool IsBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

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

void AppendCommaItem(QString& out, QStringView name, QStringView value)
{
    bool quote = false;
    for (QStringView part : {name, value})
        for (QChar c : part)
            quote = quote || c == QLatin1Char(',') || c == QLatin1Char('"') || IsBlank(c);
    if (!quote) {
        out += name;
        out += QLatin1Char('=');
        out += value;
        return;
    }
    out += QLatin1Char('"');
    for (QStringView part : {name, QStringView(u"="), value}) {
        // runs up to and including each quote, which is then doubled
        for (qsizetype q; (q = part.indexOf(QLatin1Char('"'))) >= 0; part = part.mid(q + 1)) {
            out += part.left(q + 1);
            out += QLatin1Char('"');
        }
        out += part;
    }
    out += QLatin1Char('"');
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
            item = text.mid(start, p - start);
        }
        items.append(item);
        while (p < n && IsBlank(text.at(p)))
            ++p;
        if (p < n && text.at(p) == QLatin1Char(',')) {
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
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

} // namespace qm
