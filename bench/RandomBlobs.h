#pragma once
// Shared by the benchmark programs: fills a table with rows of random
// 64 KiB blobs (nothing to gain from compression) until about `bytes` are
// stored, in one transaction.
#include "core/db/SqliteConnection.h"

#include <QRandomGenerator>

namespace qm::bench {

inline void FillWithRandomBlobs(TSqliteConnection& db, const QString& insert, qint64 bytes)
{
    TSqliteTransaction tx(db);
    QByteArray blob(64 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < bytes; written += blob.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(blob.data()), blob.size() / 4);
        db.Exec(insert, {{QStringLiteral("IMG"), blob}, {QStringLiteral("CODE"), QStringLiteral("P%1").arg(written)}});
    }
    tx.Commit();
}

} // namespace qm::bench
