#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace qm {

// The NAME=VALUE list of one script step. Names are matched without regard
// to letter case; setting a value replaces an existing entry in place (the
// name then spelled as the setter spells it) or appends a new one; setting
// an empty value removes the entry, so no entry ever holds an empty value.
// A value never holds a line break: each CR LF, CR or LF is stored as one
// space, because the script text has no escape for them.
class TParamList {
public:
    QString Value(const QString& name) const;
    bool Contains(const QString& name) const { return FIndex.contains(Key(name)); }
    void SetValue(const QString& name, const QString& value);
    void Clear();

    qsizetype Count() const { return FItems.size(); }
    QString NameAt(qsizetype i) const { return FItems.at(i).first; }
    QString ValueAt(qsizetype i) const { return FItems.at(i).second; }
    QStringList Entries() const; // "NAME=VALUE" in list order
    QString CommaText() const;   // the entries as comma text

    bool operator==(const TParamList& other) const { return Entries() == other.Entries(); }

    static QString Key(const QString& name); // the name lower-cased
    static QString WithoutLineBreaks(const QString& value);

private:
    void Reindex();

    QList<std::pair<QString, QString>> FItems;
    QHash<QString, qsizetype> FIndex; // lower-cased name -> position
};

} // namespace qm
