/*
 * Tests that a TSyncPartRow binds its values to a prepared SQLite statement just as binding each
 * QVariant directly would, and that its typed additions, a QVariantList and a braced list all
 * produce the same row. Each test writes both kinds of row into one table, then compares them with
 * SQL.
 */
#include "SqlRows.h"
#include "core/db/SqliteConnection.h"
#include "core/sync/SyncPartRow.h"

#include <QDate>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace qm;

// A row of a part stores each value as binding the same QVariant to the
// statement stores it: its type and its value, texts and BLOBs byte for byte.
TEST(SyncPartRowTest, EachValueIsStoredAsItsQVariantWouldBe)
{
    // Covers typed and untyped nulls, empty and non-ASCII texts, an embedded zero character, a
    // long text, both booleans, several integer widths, negative zero, a float, empty and binary
    // BLOBs, and a date.
    const QVariantList values = {QVariant(),
                                 QVariant(QMetaType::fromType<QString>()),
                                 QString(),
                                 QStringLiteral(""),
                                 QStringLiteral("Grüße, 日本, \U0001F600"),
                                 QString(QChar(0)) + QStringLiteral("after a zero"),
                                 QString(5000, QLatin1Char('x')),
                                 true,
                                 false,
                                 -7,
                                 4294967295u,
                                 qint64(1) << 62,
                                 45000.123456789,
                                 -0.0,
                                 1.5f,
                                 QByteArray(),
                                 QByteArray("\x00\xff\x01", 3),
                                 QDate(2023, 3, 16)};
    TSqliteConnection db;
    db.OpenImage(QByteArray());
    // V has no declared type, so no affinity converts what is bound and typeof reports exactly
    // what each binding stored.
    db.Exec(QStringLiteral("CREATE TABLE T (N INTEGER, V)"));
    TSqliteStatement insert = db.Prepare(QStringLiteral("INSERT INTO T (N, V) VALUES (?, ?)"));
    for (int i = 0; i < values.size(); ++i) {
        insert.Reset();
        // Directly bound values take N = i and row-bound ones N = size + i, so with 18 values
        // value 0 is stored as N 0 and N 18.
        insert.Bind(1, i);
        insert.Bind(2, values.at(i));
        insert.Execute();

        insert.Reset();
        TSyncPartRow row;
        row.AddInt(values.size() + i);
        row.Add(values.at(i));
        row.BindTo(insert);
        insert.Execute();
    }
    // hex alone cannot tell NULL from an empty text or BLOB, since both give an empty string; the
    // IS comparison separates them.
    const QString both = QStringLiteral("SELECT A.N, typeof(A.V), typeof(B.V), hex(A.V) = hex(B.V) AND A.V IS B.V "
                                        "FROM T A JOIN T B ON B.N = A.N + %1 ORDER BY A.N")
                             .arg(values.size());
    const QStringList rows = test::Rows(db, both);
    ASSERT_EQ(rows.size(), values.size());
    for (const QString& r : rows) {
        const QStringList f = r.split(QLatin1Char('|'));
        // Fields are the value's index, its two storage types, and the match flag.
        EXPECT_EQ(f.value(1), f.value(2)) << "value " << f.value(0).toStdString();
        EXPECT_EQ(f.value(3), QStringLiteral("1")) << "value " << f.value(0).toStdString();
    }
}

// The list forms and the typed additions give the same row; a null text
// view is an empty text, not NULL.
TEST(SyncPartRowTest, TypedValuesAndListsMakeTheSameRow)
{
    TSyncPartRow typed;
    typed.AddNull();
    typed.AddInt(3);
    typed.AddReal(2.5);
    // A null view still adds a text, so D stores as an empty text.
    typed.AddText(QByteArrayView());
    typed.AddText("é");
    typed.AddBlob(QByteArray("\x01", 1));
    // A null QString also becomes text, matching the braced row's empty literal.
    const TSyncPartRow listed = QVariantList{QVariant(), 3, 2.5, QString(), QStringLiteral("é"), QByteArray("\x01", 1)};
    const TSyncPartRow braced{QVariant(), 3, 2.5, QStringLiteral(""), QStringLiteral("é"), QByteArray("\x01", 1)};
    EXPECT_EQ(typed.Size(), 6);

    TSqliteConnection db;
    db.OpenImage(QByteArray());
    db.Exec(QStringLiteral("CREATE TABLE T (A, B, C, D, E, F)"));
    TSqliteStatement insert = db.Prepare(QStringLiteral("INSERT INTO T VALUES (?, ?, ?, ?, ?, ?)"));
    for (const TSyncPartRow* row : std::initializer_list<const TSyncPartRow*>{&typed, &listed, &braced}) {
        insert.Reset();
        row->BindTo(insert);
        insert.Execute();
    }
    const QString each = QStringLiteral("typeof(A)||typeof(B)||typeof(C)||typeof(D)||typeof(E)||typeof(F)");
    // "é" binds as its UTF-8 bytes C3A9, and all three inserted rows must give the same line.
    EXPECT_EQ(test::Rows(db, QStringLiteral("SELECT %1, B, C, hex(D), hex(E), hex(F) FROM T").arg(each)),
              QStringList(3, QStringLiteral("nullintegerrealtexttextblob|3|2.5||C3A9|01")));
}
