/*
 * Wraps one SQLite prepared statement for its connection: the constructor compiles the text, the
 * binds fill parameters by name or 1-based index, Next steps the statement through
 * TWriteGate::Step, and the getters read columns of the current row. FDone records that a run
 * reached its end, and Reset rewinds the statement and clears its bindings for the next run. A
 * move hands over both handles and leaves the source empty, so only one object finalises a
 * statement.
 */
#include "core/db/SqliteStatement.h"
#include "core/db/SqlError.h"
#include "core/db/WriteGate.h"

#include <sqlite3.h>
#include <utility>

namespace qm {

// Bool counts as a whole number, so QVariant(true) binds 1 and false binds 0; every type not
// listed here, from QString to QDate, falls to Text and is bound through its toString().
TSqlValueKind SqlValueKind(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return TSqlValueKind::Null;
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
        return TSqlValueKind::Int;
    case QMetaType::Double:
    case QMetaType::Float:
        return TSqlValueKind::Real;
    case QMetaType::QByteArray:
        return TSqlValueKind::Blob;
    default:
        return TSqlValueKind::Text;
    }
}

// Only the first statement of sql is compiled; any text after it is left in tail and ignored, so a
// text of two statements runs only the first.
TSqliteStatement::TSqliteStatement(sqlite3* db, const QString& sql) : FDb(db)
{
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &FStmt, &tail);
    if (rc != SQLITE_OK) {
        TSqlError error = TSqlError::FromConnection(db, rc);
        sqlite3_finalize(FStmt);
        FStmt = nullptr;
        throw error;
    }
    // A text holding no statement (empty, blanks or only a comment) prepares with SQLITE_OK but no
    // handle; refusing it here means a statement built from text always has one.
    if (!FStmt)
        throw TSqlError(QStringLiteral("empty statement"), SQLITE_MISUSE);
}

TSqliteStatement::~TSqliteStatement()
{
    if (FStmt)
        sqlite3_finalize(FStmt);
}

TSqliteStatement::TSqliteStatement(TSqliteStatement&& other) noexcept
    : FDb(std::exchange(other.FDb, nullptr)), FStmt(std::exchange(other.FStmt, nullptr)),
      FDone(std::exchange(other.FDone, false))
{
}

TSqliteStatement& TSqliteStatement::operator=(TSqliteStatement&& other) noexcept
{
    if (this != &other) {
        if (FStmt)
            sqlite3_finalize(FStmt);
        FDb = std::exchange(other.FDb, nullptr);
        FStmt = std::exchange(other.FStmt, nullptr);
        FDone = std::exchange(other.FDone, false);
    }
    return *this;
}

void TSqliteStatement::Check(int rc, const char* what) const
{
    if (rc != SQLITE_OK)
        throw TSqlError::FromConnection(FDb, rc, QLatin1String(what) + QStringLiteral(": "));
}

int TSqliteStatement::ParamIndex(const QString& name) const
{
    // A plain name (ASCII, short: every name the program binds) is spelled
    // out on the stack; a bind by name runs once per value of every row
    // written, and a text made on the heap for it cost more than the
    // look-up itself.
    const auto prefixed = [](char16_t first) { return first == ':' || first == '@' || first == '$'; };
    char plain[64];
    const qsizetype size = name.size();
    // The buffer must hold the name, a possible ':' and the closing zero, so a name of up to 62
    // units fits the 64 bytes and a longer one takes the UTF-8 path.
    bool isPlain = size + 2 <= qsizetype(sizeof(plain));
    for (qsizetype i = 0; isPlain && i < size; ++i)
        isPlain = name.at(i).unicode() != 0 && name.at(i).unicode() < 0x80;
    int idx = 0;
    if (isPlain) {
        qsizetype at = 0;
        // SQLite knows a parameter by its name with its prefix, so a bare name gets ':' in front:
        // "ID" is looked up as ":ID", while "@ID" or ":ID" stays as given.
        if (size == 0 || !prefixed(name.at(0).unicode()))
            plain[at++] = ':';
        for (qsizetype i = 0; i < size; ++i)
            plain[at++] = char(name.at(i).unicode());
        plain[at] = '\0';
        idx = sqlite3_bind_parameter_index(FStmt, plain);
    } else {
        QByteArray key = name.toUtf8();
        if (!key.startsWith(':') && !key.startsWith('@') && !key.startsWith('$'))
            key.prepend(':');
        idx = sqlite3_bind_parameter_index(FStmt, key.constData());
    }
    if (idx == 0)
        throw TSqlError(QStringLiteral("Parameter '%1' not found").arg(name), SQLITE_RANGE);
    return idx;
}

TSqliteStatement& TSqliteStatement::Bind(const QString& name, const QVariant& value)
{
    return Bind(ParamIndex(name), value);
}

TSqliteStatement& TSqliteStatement::Bind(int idx, const QVariant& value)
{
    int rc = SQLITE_OK;
    switch (SqlValueKind(value)) {
    case TSqlValueKind::Null:
        rc = sqlite3_bind_null(FStmt, idx);
        break;
    case TSqlValueKind::Int:
        rc = sqlite3_bind_int64(FStmt, idx, value.toLongLong());
        break;
    case TSqlValueKind::Real:
        rc = sqlite3_bind_double(FStmt, idx, value.toDouble());
        break;
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which the local array b requires,
    // since it is gone when the case ends.
    case TSqlValueKind::Blob: {
        const QByteArray b = value.toByteArray();
        rc = sqlite3_bind_blob64(FStmt, idx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case TSqlValueKind::Text: {
        const QByteArray t = value.toString().toUtf8();
        rc = sqlite3_bind_text64(FStmt, idx, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
    Check(rc, "bind");
    return *this;
}

// The typed binds go to SQLite directly, as Bind does for a value of
// their type (a null text is an empty one).
TSqliteStatement& TSqliteStatement::BindText(const QString& name, const QString& value)
{
    const int idx = ParamIndex(name);
    const QByteArray t = value.toUtf8();
    // SQLite binds NULL when given a null pointer, which is why "" takes its place.
    Check(sqlite3_bind_text64(FStmt, idx, t.isNull() ? "" : t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8),
          "bind");
    return *this;
}
TSqliteStatement& TSqliteStatement::BindInt(const QString& name, qint64 value)
{
    const int idx = ParamIndex(name);
    Check(sqlite3_bind_int64(FStmt, idx, value), "bind");
    return *this;
}
TSqliteStatement& TSqliteStatement::BindDouble(const QString& name, double value)
{
    const int idx = ParamIndex(name);
    Check(sqlite3_bind_double(FStmt, idx, value), "bind");
    return *this;
}
TSqliteStatement& TSqliteStatement::BindBlob(const QString& name, const QByteArray& value)
{
    // An empty array is still a (zero-length) BLOB, not NULL.
    const int rc = sqlite3_bind_blob64(FStmt, ParamIndex(name), value.isNull() ? "" : value.constData(),
                                       sqlite3_uint64(value.size()), SQLITE_TRANSIENT);
    Check(rc, "bind");
    return *this;
}
TSqliteStatement& TSqliteStatement::BindNull(const QString& name) { return Bind(name, QVariant()); }

TSqliteStatement& TSqliteStatement::BindNullAt(int index)
{
    Check(sqlite3_bind_null(FStmt, index), "bind");
    return *this;
}
TSqliteStatement& TSqliteStatement::BindIntAt(int index, qint64 value)
{
    Check(sqlite3_bind_int64(FStmt, index, value), "bind");
    return *this;
}
TSqliteStatement& TSqliteStatement::BindDoubleAt(int index, double value)
{
    Check(sqlite3_bind_double(FStmt, index, value), "bind");
    return *this;
}
TSqliteStatement& TSqliteStatement::BindTextView(int index, QByteArrayView utf8)
{
    // SQLITE_STATIC tells SQLite to read the bytes where they lie, which saves the copy that the
    // name-based binds make.
    Check(sqlite3_bind_text64(FStmt, index, utf8.data() ? utf8.data() : "", sqlite3_uint64(utf8.size()), SQLITE_STATIC,
                              SQLITE_UTF8),
          "bind");
    return *this;
}
TSqliteStatement& TSqliteStatement::BindBlobView(int index, QByteArrayView bytes)
{
    Check(sqlite3_bind_blob64(FStmt, index, bytes.data() ? bytes.data() : "", sqlite3_uint64(bytes.size()),
                              SQLITE_STATIC),
          "bind");
    return *this;
}

int TSqliteStatement::ParameterCount() const { return sqlite3_bind_parameter_count(FStmt); }

// After a run has ended, Next returns false without stepping again, so the statement is not
// restarted before Reset.
bool TSqliteStatement::Next()
{
    if (FDone)
        return false;
    const int rc = TWriteGate::Step(FDb, FStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        FDone = true;
        return false;
    }
    TSqlError error = TSqlError::FromConnection(FDb, rc);
    // The reset ends the failed run, so the statement holds nothing open while the exception
    // travels; the error was taken from the connection just before.
    sqlite3_reset(FStmt);
    throw error;
}

int TSqliteStatement::Execute()
{
    while (Next()) {
    }
    // sqlite3_changes counts the rows of the connection's last completed INSERT, UPDATE or DELETE,
    // so after a SELECT or DDL it reports an earlier statement's count.
    return sqlite3_changes(FDb);
}

void TSqliteStatement::Reset()
{
    sqlite3_reset(FStmt);
    // Clearing the bindings means a parameter that is not bound again runs as NULL rather than
    // with the last row's value; it also releases any view bound with SQLITE_STATIC.
    sqlite3_clear_bindings(FStmt);
    FDone = false;
}

int TSqliteStatement::ColumnCount() const { return sqlite3_column_count(FStmt); }
QString TSqliteStatement::ColumnName(int i) const { return QString::fromUtf8(sqlite3_column_name(FStmt, i)); }

int TSqliteStatement::ColumnIndex(const QString& name) const
{
    // Readers look columns up by name for every row: compare SQLite's own
    // UTF-8 names in place, ASCII letters without regard to case, and make
    // a text of a name only when it holds other characters.
    const int n = ColumnCount();
    const char16_t* wanted = reinterpret_cast<const char16_t*>(name.constData());
    const qsizetype size = name.size();
    for (int i = 0; i < n; ++i) {
        const char* column = sqlite3_column_name(FStmt, i);
        if (!column)
            continue;
        bool ascii = true;
        bool same = true;
        qsizetype k = 0;
        for (; column[k] != '\0'; ++k) {
            const unsigned char c = static_cast<unsigned char>(column[k]);
            // A non-ASCII byte in the column's name, or a non-ASCII unit in the wanted name at the
            // same place, leaves the pair to the Unicode-aware comparison below.
            if (c >= 0x80 || (k < size && wanted[k] >= 0x80)) {
                ascii = false;
                break;
            }
            if (k >= size) {
                same = false;
                break;
            }
            // Only A to Z are folded, by adding 32, so "Name" and "NAME" both compare as "name".
            const char16_t a = c >= 'A' && c <= 'Z' ? char16_t(c + 32) : char16_t(c);
            const char16_t w = wanted[k] >= u'A' && wanted[k] <= u'Z' ? char16_t(wanted[k] + 32) : wanted[k];
            if (a != w) {
                same = false;
                break;
            }
        }
        if (!ascii) {
            if (QString::fromUtf8(column).compare(name, Qt::CaseInsensitive) == 0)
                return i;
            continue;
        }
        // Both names must end together. Wanted "ID" against column "IDX" stops at k 2 with same
        // false; against column "I", the loop ends at k 1, short of size 2.
        if (same && k == size)
            return i;
    }
    return -1;
}

int TSqliteStatement::RequireColumn(const QString& name) const
{
    const int i = ColumnIndex(name);
    if (i < 0)
        throw TSqlError(QStringLiteral("Field '%1' not found").arg(name), SQLITE_RANGE);
    return i;
}

bool TSqliteStatement::IsNull(int i) const { return sqlite3_column_type(FStmt, i) == SQLITE_NULL; }
int TSqliteStatement::StorageClass(int i) const { return sqlite3_column_type(FStmt, i); }
qint64 TSqliteStatement::ByteSize(int i) const { return sqlite3_column_bytes(FStmt, i); }

QString TSqliteStatement::Text(int i) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, i));
    // The pointer is read before the byte count, because SQLite's conversion to text fixes the
    // length. A NULL column gives a null pointer and so a null QString, unlike an empty text,
    // which gives an empty one.
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(FStmt, i)) : QString();
}

QByteArrayView TSqliteStatement::TextBytes(int i) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, i));
    return p ? QByteArrayView(p, sqlite3_column_bytes(FStmt, i)) : QByteArrayView();
}

qint64 TSqliteStatement::Int(int i) const { return sqlite3_column_int64(FStmt, i); }
double TSqliteStatement::Double(int i) const { return sqlite3_column_double(FStmt, i); }

QByteArray TSqliteStatement::Blob(int i) const
{
    const void* p = sqlite3_column_blob(FStmt, i);
    const int n = sqlite3_column_bytes(FStmt, i);
    // SQLite gives a null pointer for a zero-length BLOB too, so an empty BLOB comes back as a
    // null QByteArray, just as NULL does.
    return p ? QByteArray(static_cast<const char*>(p), n) : QByteArray();
}

QVariant TSqliteStatement::Value(int i) const
{
    // Integers come back as qint64 and reals as double; NULL comes back as an invalid QVariant,
    // which Bind turns into NULL again.
    switch (sqlite3_column_type(FStmt, i)) {
    case SQLITE_INTEGER: return QVariant(Int(i));
    case SQLITE_FLOAT: return QVariant(Double(i));
    case SQLITE_BLOB: return QVariant(Blob(i));
    case SQLITE_TEXT: return QVariant(Text(i));
    default: return QVariant();
    }
}

QString TSqliteStatement::Sql() const { return FStmt ? QString::fromUtf8(sqlite3_sql(FStmt)) : QString(); }

} // namespace qm
