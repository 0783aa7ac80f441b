/*
 * Keeps the case-blind NAME=VALUE list of one step. Key and SameName compare names through an
 * ASCII fast path and fall back to full Unicode lower-casing only when a name holds other
 * characters. Find walks the items and tests the cheap fingerprint before it compares the name.
 * SetValue uses Find to replace, append or remove an entry, and it strips line breaks from the
 * value. Entries and the comma-text writers read the items in list order, and a replaced entry
 * keeps its place in that order.
 */
#include "core/script/ParamList.h"

#include "core/script/CommaText.h"

namespace qm {

QString TParamList::Key(const QString& name)
{
    // Names are nearly always plain ASCII, most already in capitals: lower
    // them without the full Unicode tables where that is enough.
    const qsizetype n = name.size();
    bool plain = true;
    bool hasUpper = false;
    // The loop stops at the first unit that is not ASCII, so hasUpper only counts when plain stays
    // true.
    for (qsizetype i = 0; i < n && plain; ++i) {
        const char16_t c = name.at(i).unicode();
        plain = c < 0x80;
        hasUpper = hasUpper || (c >= u'A' && c <= u'Z');
    }
    if (!plain)
        return name.toLower();
    // Lower-case ASCII already: the same string goes back and no new text is made.
    if (!hasUpper)
        return name;
    QString key(n, Qt::Uninitialized);
    QChar* out = key.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name.at(i).unicode();
        // An ASCII capital sits 32 below its small letter, e.g. 'K' (75) becomes 'k' (107).
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return key;
}

QString TParamList::WithoutLineBreaks(QString value)
{
    const char16_t* const begin = QStringView(value).utf16();
    const char16_t* const end = begin + value.size();
    // Most values hold no line break, so this scan returns them unchanged without building a copy.
    if (CommaScan::Find<CommaScan::TLineBreak>(begin, end) == end)
        return value;
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\r')) {
            // CR LF is one break: the LF is skipped so the pair gives one space. "a\r\nb" gives "a
            // b", while "a\r\rb" gives "a  b".
            if (i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
                ++i;
            result += QLatin1Char(' ');
        } else if (c == QLatin1Char('\n')) {
            result += QLatin1Char(' ');
        } else {
            result += c;
        }
    }
    return result;
}

bool TParamList::SameNameOtherwise(QStringView a, QStringView b)
{
    if (a.size() == b.size()) {
        const char16_t* x = a.utf16();
        const char16_t* y = b.utf16();
        bool ascii = true;
        for (qsizetype i = 0; i < a.size(); ++i) {
            char16_t c = x[i], d = y[i];
            // A unit of 0x80 or more in either name leaves the loop for the full comparison at the
            // end.
            if ((c | d) >= 0x80) {
                ascii = false;
                break;
            }
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
            if (d >= u'A' && d <= u'Z')
                d = char16_t(d + 32);
            if (c != d)
                return false;
        }
        // Every pair of units matched once ASCII capitals were folded.
        if (ascii)
            return true;
    } else {
        // Lower-casing keeps the length of ASCII text: sizes that differ
        // can only meet through other characters.
        bool ascii = true;
        for (QChar c : a)
            ascii = ascii && c.unicode() < 0x80;
        for (QChar c : b)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            return false;
    }
    // Names with other characters are compared through their full lower-cased keys.
    return Key(a.toString()) == Key(b.toString());
}

qsizetype TParamList::Find(QStringView name, quint64 fingerprint) const
{
    const TItem* items = FItems.constData();
    for (qsizetype i = 0; i < FItems.size(); ++i)
        if (MayBeSame(items[i].Print, fingerprint) && SameName(items[i].Name, name))
            return i;
    return -1;
}

QString TParamList::Value(QStringView name) const
{
    const qsizetype i = Find(name);
    // An absent name gives a null QString, which reads as empty like a removed entry.
    return i < 0 ? QString() : FItems.at(i).Value;
}

void TParamList::SetValue(const QString& name, const QString& value, quint64 print)
{
    const qsizetype i = Find(name, print);
    // An empty value means removal, so no stored entry is ever empty. Removing a name that is
    // absent does nothing.
    if (value.isEmpty()) {
        if (i >= 0) {
            FItems.removeAt(i);
        }
        return;
    }
    if (i >= 0) {
        // Replacing in place keeps the entry's position but takes the setter's spelling and
        // fingerprint of the name.
        FItems[i] = {name, WithoutLineBreaks(value), print};
    } else {
        FItems.append({name, WithoutLineBreaks(value), print});
    }
}

void TParamList::Clear()
{
    FItems.clear();
}

QStringList TParamList::Entries() const
{
    QStringList result;
    result.reserve(FItems.size());
    for (const auto& item : FItems)
        result.append(item.Name + QLatin1Char('=') + item.Value);
    return result;
}

QString TParamList::CommaText() const
{
    QString result;
    AppendCommaText(result);
    return result;
}

void TParamList::AppendCommaText(QString& out) const
{
    // The entries as ToCommaText writes them, without a list of them first.
    qsizetype size = out.size();
    for (const auto& item : FItems)
        size += item.Name.size() + item.Value.size() + 4;
    out.reserve(size);
    for (qsizetype i = 0; i < FItems.size(); ++i)
        AppendCommaItem(out, FItems.at(i).Name, FItems.at(i).Value, i > 0);
}

} // namespace qm
