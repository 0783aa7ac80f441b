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
    for (qsizetype i = 0; i < n && plain; ++i) {
        const char16_t c = name.at(i).unicode();
        plain = c < 0x80;
        hasUpper = hasUpper || (c >= u'A' && c <= u'Z');
    }
    if (!plain)
        return name.toLower();
    if (!hasUpper)
        return name;
    QString key(n, Qt::Uninitialized);
    QChar* out = key.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name.at(i).unicode();
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return key;
}

QString TParamList::WithoutLineBreaks(const QString& value)
{
    if (!value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')))
        return value;
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\r')) {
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

QString TParamList::Value(const QString& name) const
{
    const auto it = FIndex.constFind(Key(name));
    return it == FIndex.cend() ? QString() : FItems.at(*it).second;
}

void TParamList::SetValue(const QString& name, const QString& value)
{
    const QString key = Key(name);
    const auto it = FIndex.constFind(key);
    if (value.isEmpty()) {
        if (it != FIndex.cend()) {
            FItems.removeAt(*it);
            Reindex();
        }
        return;
    }
    const QString clean = WithoutLineBreaks(value);
    if (it != FIndex.cend()) {
        FItems[*it] = {name, clean};
    } else {
        FIndex.insert(key, FItems.size());
        FItems.append({name, clean});
    }
}

void TParamList::Clear()
{
    FItems.clear();
    FIndex.clear();
}

QStringList TParamList::Entries() const
{
    QStringList result;
    result.reserve(FItems.size());
    for (const auto& item : FItems)
        result.append(item.first + QLatin1Char('=') + item.second);
    return result;
}

QString TParamList::CommaText() const { return ToCommaText(Entries()); }

void TParamList::Reindex()
{
    FIndex.clear();
    for (qsizetype i = 0; i < FItems.size(); ++i)
        FIndex.insert(Key(FItems.at(i).first), i);
}

} // namespace qm
