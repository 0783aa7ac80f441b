#include "bridge/endpoint/RequestBody.h"

namespace qm {
namespace {

// For the name TabID this gives the text "TabID": with the quotes and colon, so a name that only
// ends another member's name does not match.
QString MemberKey(const QString& name) { return QLatin1Char('"') + name + QLatin1String("\":"); }

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The code unit of the four hex digits at text[i], or -1.
int Hex4(QStringView text, qsizetype i)
{
    if (i + 4 > text.size())
        return -1;
    int value = 0;
    for (qsizetype k = i; k < i + 4; ++k) {
        const int d = HexDigit(text.at(k));
        if (d < 0)
            return -1;
        // For "00e9" the value runs 0, 0, 14, then 14*16+9 = 233.
        value = value * 16 + d;
    }
    return value;
}

} // namespace

TRequestBody TRequestBody::FromUtf8(const char* data, qsizetype size)
{
    return TRequestBody(QString::fromUtf8(data, size));
}

QString DecodeJsonEscapes(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // A backslash as the last character has nothing to escape and is copied as it stands.
        if (c != QLatin1Char('\\') || i + 1 >= n) {
            out += c;
            continue;
        }
        const char16_t e = text.at(i + 1).unicode();
        switch (e) {
        case u'"': out += QLatin1Char('"'); ++i; continue;
        case u'\\': out += QLatin1Char('\\'); ++i; continue;
        case u'/': out += QLatin1Char('/'); ++i; continue;
        case u'b': out += QLatin1Char('\b'); ++i; continue;
        case u'f': out += QLatin1Char('\f'); ++i; continue;
        case u'n': out += QLatin1Char('\n'); ++i; continue;
        case u'r': out += QLatin1Char('\r'); ++i; continue;
        case u't': out += QLatin1Char('\t'); ++i; continue;
        case u'u': {
            const int unit = Hex4(text, i + 2);
            if (unit < 0)
                break; // not an escape: the backslash stays as it stands
            // This leaves i on the last hex digit, and the loop's ++i steps past it. A low escape
            // would then occupy i+1 to i+6, which the bound below checks.
            i += 5;
            if (QChar::isHighSurrogate(char16_t(unit)) && i + 6 < n && text.at(i + 1) == QLatin1Char('\\')
                && text.at(i + 2) == QLatin1Char('u')) {
                const int low = Hex4(text, i + 3);
                if (low >= 0 && QChar::isLowSurrogate(char16_t(low))) {
                    out += QChar(char16_t(unit));
                    out += QChar(char16_t(low));
                    i += 6;
                    continue;
                }
            }
            out += QChar::isSurrogate(char16_t(unit)) ? QChar(QChar::ReplacementCharacter) : QChar(char16_t(unit));
            continue;
        }
        default: break;
        }
        out += c;
    }
    return out;
}

qsizetype TRequestBody::ValueStart(const QString& key) const
{
    const qsizetype at = FText.indexOf(key);
    return at < 0 ? -1 : at + key.size();
}

QString TRequestBody::TextValue(const QString& name) const
{
    // The key includes the opening quote, so a member whose value is not a string, such as
    // "TabID":5, gives an empty text value.
    const qsizetype start = ValueStart(MemberKey(name) + QLatin1Char('"'));
    if (start < 0)
        return QString();
    const qsizetype n = FText.size();
    qsizetype end = start;
    while (end < n && FText.at(end) != QLatin1Char('"'))
        end += FText.at(end) == QLatin1Char('\\') ? 2 : 1;
    return DecodeJsonEscapes(QStringView(FText).mid(start, std::min(end, n) - start));
}

QString TRequestBody::NumberValue(const QString& name) const
{
    const qsizetype start = ValueStart(MemberKey(name));
    if (start < 0)
        return QString();
    qsizetype end = start;
    while (end < FText.size() && FText.at(end) != QLatin1Char(',') && FText.at(end) != QLatin1Char('}'))
        ++end;
    return FText.mid(start, end - start);
}

// Through TextValue only the string "true" sets a flag; a bare true has no opening quote and reads
// as unset.
bool TRequestBody::FlagValue(const QString& name) const { return TextValue(name) == QLatin1String("true"); }

bool TRequestBody::HasRequestType(const QString& type) const
{
    return FText.contains(MemberKey(QStringLiteral("RequestType")) + QLatin1Char('"') + type + QLatin1Char('"'));
}

TClientKind TRequestBody::ClientKind() const
{
    const QString key = MemberKey(QStringLiteral("Browser"));
    TClientKind kind = ckNone;
    // Both tests run, so a body naming both clients reads as Chrome. The values are matched
    // case-sensitively, as "firefox" and "Chrome".
    if (FText.contains(key + QLatin1String("\"firefox\"")))
        kind = ckFirefox;
    if (FText.contains(key + QLatin1String("\"Chrome\"")))
        kind = ckChrome;
    return kind;
}

bool WholeNumber(const QString& text, int& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // A sign counts only as the first character and only with more after it, so "-" alone and
        // "+-1" fail. toInt then rejects values beyond int, such as 2147483648.
        const bool sign = i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+')) && t.size() > 1;
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return false;
    }
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    if (!ok)
        return false;
    value = v;
    return true;
}

} // namespace qm
