/*
 * Holds one row's values for a part's insert statement and binds them by position. Both
 * constructors pass each QVariant to Add, which picks the storage kind through SqlValueKind and
 * calls the matching typed adder. Each adder appends one TValue, and BindTo binds the values in
 * the order they were added.
 */
#include "core/sync/SyncPartRow.h"

#include "core/db/SqliteStatement.h"

namespace qm {

TSyncPartRow::TSyncPartRow(std::initializer_list<QVariant> values)
{
    // Sizes the vector once for all the values.
    Reserve(int(values.size()));
    for (const QVariant& v : values)
        Add(v);
}

TSyncPartRow::TSyncPartRow(const QVariantList& values)
{
    Reserve(int(values.size()));
    for (const QVariant& v : values)
        Add(v);
}

// A default TValue has the Null kind, with zero numbers and an empty byte array.
void TSyncPartRow::AddNull() { FValues.push_back(TValue{}); }

void TSyncPartRow::AddInt(qint64 value)
{
    TValue& v = FValues.emplace_back();
    v.Kind = TKind::Int;
    v.Int = value;
}

void TSyncPartRow::AddReal(double value)
{
    TValue& v = FValues.emplace_back();
    v.Kind = TKind::Real;
    v.Real = value;
}

void TSyncPartRow::AddText(QByteArrayView utf8)
{
    TValue& v = FValues.emplace_back();
    v.Kind = TKind::Text;
    // The view's bytes are copied into the row, so the source may go; BindTo later binds this copy
    // without copying again.
    v.Bytes = utf8.toByteArray();
}

void TSyncPartRow::AddBlob(const QByteArray& bytes)
{
    TValue& v = FValues.emplace_back();
    v.Kind = TKind::Blob;
    v.Bytes = bytes;
}

void TSyncPartRow::Add(const QVariant& value)
{
    switch (SqlValueKind(value)) {
    case TSqlValueKind::Null:
        AddNull();
        return;
    case TSqlValueKind::Int:
        AddInt(value.toLongLong());
        return;
    case TSqlValueKind::Real:
        AddReal(value.toDouble());
        return;
    case TSqlValueKind::Blob:
        AddBlob(value.toByteArray());
        return;
    case TSqlValueKind::Text:
        // Qt text is converted to UTF-8 here, once.
        AddText(value.toString().toUtf8());
        return;
    }
}

void TSyncPartRow::BindTo(TSqliteStatement& statement) const
{
    // SQLite numbers parameters from 1, so the index is raised before each bind: the first value
    // goes to parameter 1.
    int index = 0;
    for (const TValue& v : FValues) {
        ++index;
        switch (v.Kind) {
        case TKind::Null:
            statement.BindNullAt(index);
            break;
        case TKind::Int:
            statement.BindIntAt(index, v.Int);
            break;
        case TKind::Real:
            statement.BindDoubleAt(index, v.Real);
            break;
        case TKind::Text:
            // The statement points at the row's own bytes, so the row must outlive the statement's
            // run.
            statement.BindTextView(index, v.Bytes);
            break;
        case TKind::Blob:
            statement.BindBlobView(index, v.Bytes);
            break;
        }
    }
}

} // namespace qm
