/*
 * Writes values as JSON string literals, escaping character by character, and TJsonObject joins
 * name-value members built that way into one object text.
 */
#include "bridge/text/JsonText.h"

namespace qm {

QString JsonString(const QString& value)
{
    static const char kHex[] = "0123456789abcdef";
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('"');
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = value.at(i).unicode();
        switch (c) {
        case u'"': out += QLatin1String("\\\""); continue;
        case u'\\': out += QLatin1String("\\\\"); continue;
        case u'\b': out += QLatin1String("\\b"); continue;
        case u'\f': out += QLatin1String("\\f"); continue;
        case u'\n': out += QLatin1String("\\n"); continue;
        case u'\r': out += QLatin1String("\\r"); continue;
        case u'\t': out += QLatin1String("\\t"); continue;
        default: break;
        }
        // A valid pair is copied as both halves and the index steps past the low one; without this
        // test each half would be replaced below.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(value.at(i + 1).unicode())) {
            out += value.at(i);
            out += value.at(++i);
            continue;
        }
        if (QChar::isSurrogate(c)) {
            out += QChar(QChar::ReplacementCharacter);
            continue;
        }
        if (c < 0x20 || c == 0x7f || c == 0x2028 || c == 0x2029) {
            out += QLatin1String("\\u");
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QLatin1Char(kHex[(c >> shift) & 0xf]);
            continue;
        }
        out += QChar(c);
    }
    out += QLatin1Char('"');
    return out;
}

TJsonObject& TJsonObject::AddText(const QString& name, const QString& value)
{
    // Members are kept as ready text, so a name added twice is written twice.
    FMembers << JsonString(name) + QLatin1Char(':') + JsonString(value);
    return *this;
}

TJsonObject& TJsonObject::AddNumber(const QString& name, long long value)
{
    FMembers << JsonString(name) + QLatin1Char(':') + QString::number(value);
    return *this;
}

// An object without members gives {}.
QString TJsonObject::Text() const { return QLatin1Char('{') + FMembers.join(QLatin1Char(',')) + QLatin1Char('}'); }

} // namespace qm
