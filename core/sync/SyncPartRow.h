#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>
#include <initializer_list>
#include <vector>

namespace qm {

class TSqliteStatement;

// The values of one row for a part's insert statement, in the order of its
// parameters, kept as SQLite stores them: whole numbers, real numbers,
// UTF-8 texts, BLOBs and NULL. A row read from the vault goes into the part
// as its bytes, without becoming Qt text and UTF-8 again on the way.
class TSyncPartRow {
public:
    TSyncPartRow() = default;
    // From Qt values, each stored as TSqliteStatement::Bind stores it
    // (SqlValueKind).
    TSyncPartRow(std::initializer_list<QVariant> values);
    TSyncPartRow(const QVariantList& values);

    // Each appends the next parameter's value. A null text view is an empty
    // text.
    void AddNull();
    void AddInt(qint64 value);
    void AddReal(double value);
    void AddText(QByteArrayView utf8);
    void AddBlob(const QByteArray& bytes);
    void Add(const QVariant& value);
    void Reserve(int count) { FValues.reserve(size_t(count)); }

    int Size() const { return int(FValues.size()); }

    // Binds the values to the statement's parameters 1 to Size(). Texts and
    // BLOBs are bound without a copy: the statement is to run, and be reset,
    // while the row lives.
    void BindTo(TSqliteStatement& statement) const;

private:
    enum class TKind { Null, Int, Real, Text, Blob };
    struct TValue {
        TKind Kind = TKind::Null;
        qint64 Int = 0;
        double Real = 0;
        QByteArray Bytes;
    };
    std::vector<TValue> FValues;
};

} // namespace qm
