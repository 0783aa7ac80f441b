#pragma once
#include "core/script/CommaText.h"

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
    QString Value(QStringView name) const;
    bool Contains(QStringView name) const { return Find(name) >= 0; }
    void SetValue(const QString& name, const QString& value) { SetValue(name, value, Fingerprint(name)); }
    // The same with the name's fingerprint (see Fingerprint) at hand.
    void SetValue(const QString& name, const QString& value, quint64 fingerprint);
    void Clear();

    qsizetype Count() const { return FItems.size(); }
    QString NameAt(qsizetype i) const { return FItems.at(i).Name; }
    QString ValueAt(qsizetype i) const { return FItems.at(i).Value; }
    QStringList Entries() const; // "NAME=VALUE" in list order
    QString CommaText() const;   // the entries as comma text
    void AppendCommaText(QString& out) const;

    bool operator==(const TParamList& other) const { return Entries() == other.Entries(); }

    static QString Key(const QString& name); // the name lower-cased
    // Key(a) == Key(b), without making either key for plain ASCII names.
    // Mostly the very same spelling: that is told here, at the caller.
    static bool SameName(QStringView a, QStringView b)
    {
        return (a.size() == b.size() && CommaScan::SameUnits(a.utf16(), b.utf16(), a.size())) || SameNameOtherwise(a, b);
    }
    // A number that two names of the same key share (and, now and then,
    // names of other keys): made from the ASCII letters without regard to
    // case; 0 for a name with other characters (which may then meet any
    // name and are compared in full).
    static quint64 Fingerprint(QStringView name)
    {
        qsizetype length = 0;
        return PrintOf<false>(name, length);
    }
    // The fingerprint of the name of an entry NAME=VALUE (the part before
    // its first "=", the whole entry when it has none) and that name's
    // length, in one pass.
    static quint64 EntryFingerprint(QStringView entry, qsizetype& nameLength) { return PrintOf<true>(entry, nameLength); }
    static bool MayBeSame(quint64 a, quint64 b) { return a == b || a == 0 || b == 0; }
    static QString WithoutLineBreaks(QString value);

    // The position of the entry of that name, -1 when there is none. The
    // lists are short (a step holds a few dozen entries at most), so a
    // plain walk beats any index.
    qsizetype Find(QStringView name) const { return Find(name, Fingerprint(name)); }
    qsizetype Find(QStringView name, quint64 fingerprint) const;

private:
    // The fingerprint of the units of a text, up to its first "=" when
    // toEquals: letters counted without regard to case (the bit that tells a
    // capital is set on every unit, which only makes more names share a
    // fingerprint), 0 when a unit is not ASCII. Also gives how many units were
    // read. Four units at a time while four are left before any "=", then one
    // at a time: two names of one key have one length and so are cut alike.
    template <bool toEquals>
    static quint64 PrintOf(QStringView text, qsizetype& length)
    {
        const char16_t* c = text.utf16();
        const qsizetype n = text.size();
        quint64 h = 5381;
        quint64 all = 0;
        qsizetype i = 0;
        for (; n - i >= 4; i += 4) {
            const quint64 w = CommaScan::Load4(c + i);
            if (toEquals && CommaScan::Equal(w, u'=') != 0)
                break;
            all |= w;
            h = (h ^ (w | 0x0020002000200020ULL)) * 0x9E3779B97F4A7C15ULL;
            h ^= h >> 31;
        }
        for (; i < n && (!toEquals || c[i] != u'='); ++i) {
            all |= c[i];
            h = h * 33 + (c[i] | 0x20);
        }
        length = i;
        // a unit of 0x80 or more in any of the four places
        return (all & 0xFF80FF80FF80FF80ULL) != 0 ? 0 : h | 1; // never 0 for an ASCII name
    }

    // SameName for names not spelled unit for unit alike.
    static bool SameNameOtherwise(QStringView a, QStringView b);

    friend class TOperation; // reads a parameter line into a new list in one pass
    struct TItem {
        QString Name;
        QString Value;
        quint64 Print; // Fingerprint(Name)
    };
    QList<TItem> FItems;
};

} // namespace qm
