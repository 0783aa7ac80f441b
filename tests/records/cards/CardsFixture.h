#pragma once
// The records fixture with helpers for cards: stored cards, raw reads, sync
// parts on disk, and a trigger that makes the database refuse card writes.
#include "../main/RecordsFixture.h"
#include "SqlRows.h"
#include "core/AppPaths.h"
#include "core/files/DataFolders.h"
#include "records/cards/CardRows.h"

#include <QDir>

namespace qm::test {

class TCardsTest : public TRecordsTest {
protected:
    int AddCard(const QString& issuer, int pos = 0, const QString& name = QStringLiteral("Holder"),
                const QString& number = QStringLiteral("4111111111111111"))
    {
        TCardRecords c;
        c.Issued = issuer;
        c.Pos = pos;
        c.Name = name;
        c.No = number;
        c.CVV = QStringLiteral("123");
        c.ExpDate = QStringLiteral("12/30");
        c.Brand = QStringLiteral("Credit");
        c.ProcBy = QStringLiteral("Visa");
        return TCardRows(Db()).Insert(c, 45000);
    }
    TCardRecords Card(int id) { return TCardRows(Db()).Read(id).value_or(TCardRecords{}); }
    int CardCount() { return Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM CARDS")).toInt(); }
    QString SyncFolder() const { return AppPaths::DataSubFolder(QLatin1String(DataFolders::SyncParts)); }
    QStringList SyncParts() const { return QDir(SyncFolder()).entryList({QStringLiteral("*.s3db")}, QDir::Files); }
    // Makes every insert into and update of CARDS fail.
    void RefuseCardWrites()
    {
        Db().Exec(QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON CARDS BEGIN "
                                 "SELECT RAISE(ABORT, 'cards are read-only here'); END"));
        Db().Exec(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON CARDS BEGIN "
                                 "SELECT RAISE(ABORT, 'cards are read-only here'); END"));
    }
    // Moves the export point past the cards stored by AddCard (day 45000),
    // so the next sync part holds only what the windows save.
    void MarkExported() { Db().Exec(QStringLiteral("UPDATE OPTIONS SET LASTEXPORT = 45000.5, LASTUPDATED = 0")); }
};

} // namespace qm::test
