#pragma once
#include <QString>
#include <QStringList>

namespace qm {

// A value as a JSON string: between double quotes, with the double quote,
// the backslash and every control character (below U+0020, and U+007F)
// escaped, and U+2028 and U+2029 written as \u escapes too, so the text is
// also a valid script string literal. Every other character is written as
// it stands. A lone surrogate becomes U+FFFD.
QString JsonString(const QString& value);

// Builds one JSON object member by member, in the order they are added:
// {"name":"text","id":5}. Member names are written as JSON strings too.
class TJsonObject {
public:
    TJsonObject& AddText(const QString& name, const QString& value);
    TJsonObject& AddNumber(const QString& name, long long value);
    bool IsEmpty() const { return FMembers.isEmpty(); }
    int Count() const { return int(FMembers.size()); }
    QString Text() const;

private:
    QStringList FMembers;
};

} // namespace qm
