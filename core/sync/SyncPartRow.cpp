#include "core/sync/SyncPartRow.h"

#include "core/db/SqliteStatement.h"

namespace qm {

TSyncPartRow::TSyncPartRow(std::initializer_list<QVariant> values)
{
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
    if (!value.isValid() || value.isNull()) {
        AddNull();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        AddInt(value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        AddReal(value.toDouble());
        return;
    case QMetaType::QByteArray:
        AddBlob(value.toByteArray());
        return;
    default:
        AddText(value.toString().toUtf8());
    }
}

void TSyncPartRow::BindTo(TSqliteStatement& statement) const
{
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
            statement.BindTextView(index, v.Bytes);
            break;
        case TKind::Blob:
            statement.BindBlobView(index, v.Bytes);
            break;
        }
    }
}

} // namespace qm
