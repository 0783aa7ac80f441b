#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace qm {

// How a QVariant is stored: NULL (invalid or null), a whole number (bool
// and the integer types), a real number (double, float), a BLOB (byte
// array) or else text (its toString()).
enum class TSqlValueKind { Null, Int, Real, Blob, Text };
TSqlValueKind SqlValueKind(const QVariant& value);

// A prepared statement with ":NAME" parameters. Owned by the thread of its
// connection; move-only; finalised on destruction.
class TSqliteStatement {
public:
    TSqliteStatement() = default;
    TSqliteStatement(sqlite3* db, const QString& sql);
    ~TSqliteStatement();
    TSqliteStatement(TSqliteStatement&& other) noexcept;
    TSqliteStatement& operator=(TSqliteStatement&& other) noexcept;
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    // Binding by name (with or without the leading ':') or by 1-based index.
    // A QVariant is bound as SqlValueKind tells. Unknown names throw
    // TSqlError.
    TSqliteStatement& Bind(const QString& name, const QVariant& value);
    TSqliteStatement& Bind(int index, const QVariant& value);
    TSqliteStatement& BindText(const QString& name, const QString& value);
    TSqliteStatement& BindInt(const QString& name, qint64 value);
    TSqliteStatement& BindDouble(const QString& name, double value);
    TSqliteStatement& BindBlob(const QString& name, const QByteArray& value);
    TSqliteStatement& BindNull(const QString& name);
    // By 1-based index, without a QVariant. The bytes of a text or BLOB view
    // are not copied: they must stay as they are until the statement is reset
    // (which clears its bindings). A null view binds an empty text or BLOB.
    TSqliteStatement& BindNullAt(int index);
    TSqliteStatement& BindIntAt(int index, qint64 value);
    TSqliteStatement& BindDoubleAt(int index, double value);
    TSqliteStatement& BindTextView(int index, QByteArrayView utf8);
    TSqliteStatement& BindBlobView(int index, QByteArrayView bytes);
    int ParameterCount() const;
    // The 1-based index of the named parameter (with or without the leading
    // ':'); throws TSqlError when the statement has none of that name.
    int ParameterIndex(const QString& name) const { return ParamIndex(name); }

    // Steps once; true while a row is available.
    bool Next();
    // Runs to completion (for statements without result rows); returns the
    // number of rows changed.
    int Execute();
    // Resets for another run with new bindings (bindings are cleared).
    void Reset();

    int ColumnCount() const;
    QString ColumnName(int i) const;
    int ColumnIndex(const QString& name) const; // -1 when absent (case-insensitive)
    bool IsNull(int i) const;
    // The storage class of the value in this row (SQLITE_INTEGER,
    // SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL) and the size of
    // a text or BLOB value in bytes; both read nothing else of the value.
    int StorageClass(int i) const;
    qint64 ByteSize(int i) const;
    bool IsNull(const QString& name) const { return IsNull(RequireColumn(name)); }
    QString Text(int i) const;
    // The value as UTF-8 text without a copy: valid until the next step or
    // reset, or until the column is read in another form.
    QByteArrayView TextBytes(int i) const;
    QString Text(const QString& name) const { return Text(RequireColumn(name)); }
    qint64 Int(int i) const;
    qint64 Int(const QString& name) const { return Int(RequireColumn(name)); }
    double Double(int i) const;
    double Double(const QString& name) const { return Double(RequireColumn(name)); }
    QByteArray Blob(int i) const;
    QByteArray Blob(const QString& name) const { return Blob(RequireColumn(name)); }
    QVariant Value(int i) const;
    QVariant Value(const QString& name) const { return Value(RequireColumn(name)); }

    QString Sql() const;
    bool IsValid() const { return FStmt != nullptr; }

private:
    int RequireColumn(const QString& name) const;
    int ParamIndex(const QString& name) const;
    void Check(int rc, const char* what) const;

    sqlite3* FDb = nullptr;
    sqlite3_stmt* FStmt = nullptr;
    bool FDone = false;
};

// Resets a statement kept for reuse (TSqliteConnection::Cached) when its
// use ends, however it ends.
class TResetOnExit {
public:
    explicit TResetOnExit(TSqliteStatement& st) : FSt(st) {}
    ~TResetOnExit() { FSt.Reset(); }
    TResetOnExit(const TResetOnExit&) = delete;
    TResetOnExit& operator=(const TResetOnExit&) = delete;

private:
    TSqliteStatement& FSt;
};

} // namespace qm
