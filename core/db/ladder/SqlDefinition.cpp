/*
 * Turns SQL text into a list of words, and a CREATE TABLE statement into its parts, so two files'
 * schema statements can be compared by meaning. Tokens scans the text once, with one branch per
 * kind of word. Normalised joins those words. ParseTable splits them at the top-level parentheses
 * and commas. A text that fails to read gives an empty result, never a partial one.
 */
#include "core/db/ladder/SqlDefinition.h"

namespace qm::SqlDefinition {
namespace {

// Characters of 0x80 and above count as name characters, so non-ASCII names read as one word. A $
// may follow a name's start but not begin it, and a digit begins a number instead.
bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.unicode() >= 0x80; }
bool IsNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80; }

// The text up to the closing character (a doubled one stands for itself);
// -1 when it never closes.
qsizetype QuotedEnd(const QString& sql, qsizetype start, QChar close, bool doubles)
{
    // The scan starts after the opening character at start. With doubles set, 'it''s' skips the
    // pair and ends at the last quote. Brackets have no such escape, so [a]]b] ends at the first
    // ].
    for (qsizetype i = start + 1; i < sql.size(); ++i) {
        if (sql.at(i) != close)
            continue;
        if (doubles && i + 1 < sql.size() && sql.at(i + 1) == close) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

QString QuotedName(const QString& inner, QChar close)
{
    // The doubled close character is undone first; then the name is upper-cased and quoted again
    // with any " doubled. For example, `a``b` becomes "A`B" and [my"col] becomes "MY""COL".
    QString name = inner;
    name.replace(QString(2, close), QString(close));
    return QLatin1Char('"') + name.toUpper().replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

QStringList Tokens(const QString& sql, bool* ok)
{
    QStringList tokens;
    bool good = true;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n && good) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // The newline is left for the space branch. A comment at the very end of the text just
            // runs out.
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            good = end >= 0;
            i = end + 2;
        } else if (c == QLatin1Char('\'')) {
            const qsizetype end = QuotedEnd(sql, i, c, true);
            good = end >= 0;
            if (good)
                tokens << sql.mid(i, end - i + 1);
            i = end + 1;
        } else if ((c == QLatin1Char('x') || c == QLatin1Char('X')) && i + 1 < n && sql.at(i + 1) == QLatin1Char('\'')) {
            const qsizetype end = QuotedEnd(sql, i + 1, QLatin1Char('\''), false);
            good = end >= 0;
            if (good)
                tokens << sql.mid(i, end - i + 1).toUpper();
            i = end + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = QuotedEnd(sql, i, close, close != QLatin1Char(']'));
            good = end >= 0;
            if (good)
                tokens << QuotedName(sql.mid(i + 1, end - i - 1), close);
            i = end + 1;
        } else if (IsNameStart(c)) {
            const qsizetype start = i;
            while (i < n && IsNameChar(sql.at(i)))
                ++i;
            tokens << sql.mid(start, i - start).toUpper();
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql.at(i + 1).isDigit())) {
            const qsizetype start = i;
            // A number takes letters, digits and dots, plus a sign only right after e or E. So
            // 1.5e-3 is one word, 1.5E-3, while 2-3 is three words. The first character is a digit
            // or a dot, so sql.at(i - 1) never reads before start.
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('.')
                             || ((sql.at(i) == QLatin1Char('+') || sql.at(i) == QLatin1Char('-'))
                                 && (sql.at(i - 1) == QLatin1Char('e') || sql.at(i - 1) == QLatin1Char('E')))))
                ++i;
            tokens << sql.mid(start, i - start).toUpper();
        } else {
            // Operators of two characters are one word; the rest stand alone.
            static const QStringList pairs{QStringLiteral("||"), QStringLiteral("<="), QStringLiteral(">="),
                                           QStringLiteral("!="), QStringLiteral("<>"), QStringLiteral("=="),
                                           QStringLiteral("<<"), QStringLiteral(">>"), QStringLiteral("->")};
            const QString two = sql.mid(i, 2);
            if (pairs.contains(two)) {
                tokens << two;
                i += 2;
            } else {
                tokens << QString(c);
                ++i;
            }
        }
    }
    if (ok)
        *ok = good;
    // On failure the words read so far are dropped.
    return good ? tokens : QStringList();
}

QString Normalised(const QString& sql)
{
    bool ok = false;
    const QStringList tokens = Tokens(sql, &ok);
    return ok ? tokens.join(QLatin1Char(' ')) : QString();
}

QString TTable::Column(const QString& name) const
{
    // Tokens keeps a quoted name in its quotes. So a column written "id" is found only when name
    // is passed with its quotes.
    const QString key = name.toUpper();
    for (const QStringList& column : Columns)
        if (!column.isEmpty() && column.first() == key)
            return column.join(QLatin1Char(' '));
    return {};
}

QStringList TTable::ColumnNames() const
{
    QStringList names;
    for (const QStringList& column : Columns)
        names << column.value(0);
    return names;
}

TTable ParseTable(const QString& sql)
{
    TTable table;
    bool ok = false;
    const QStringList tokens = Tokens(sql, &ok);
    const qsizetype open = tokens.indexOf(QStringLiteral("("));
    if (!ok || open < 0)
        return table;
    table.Head = tokens.mid(0, open);
    static const QStringList constraintStarts{QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"),
                                              QStringLiteral("UNIQUE"), QStringLiteral("CHECK"),
                                              QStringLiteral("FOREIGN")};
    QStringList element;
    int depth = 0;
    qsizetype i = open + 1;
    // Files the gathered element as a constraint when its first word starts one, otherwise as a
    // column. It returns false for an empty element, which makes the whole statement unreadable.
    const auto finish = [&] {
        if (element.isEmpty())
            return false;
        if (constraintStarts.contains(element.first()))
            table.Constraints << element.join(QLatin1Char(' '));
        else
            table.Columns << element;
        element.clear();
        return true;
    };
    for (; i < tokens.size(); ++i) {
        const QString& t = tokens.at(i);
        // Parentheses stay in the element and only change depth, so commas inside NUMERIC(10,2) or
        // a CHECK do not split it. A ) at depth 0 closes the column list.
        if (t == QLatin1String("(")) {
            ++depth;
        } else if (t == QLatin1String(")")) {
            if (depth == 0)
                break;
            --depth;
        } else if (t == QLatin1String(",") && depth == 0) {
            if (!finish())
                return table;
            continue;
        }
        element << t;
    }
    // A missing closing parenthesis, or an empty last element as in () or (A INT,), leaves Valid
    // false. For example, CREATE TABLE T (ID INTEGER, CHECK (ID > 0)) WITHOUT ROWID gives Head
    // CREATE TABLE T, one column [ID, INTEGER], the constraint CHECK ( ID > 0 ) and Tail WITHOUT
    // ROWID.
    if (i >= tokens.size() || !finish())
        return table;
    table.Tail = tokens.mid(i + 1);
    table.Valid = true;
    return table;
}

} // namespace qm::SqlDefinition
