#include "challenge/LibraryWriter.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

namespace qm {
namespace {
// A plain placeholder portrait; the face generator draws the real decoys.
QByteArray DrawPortrait(QRandomGenerator& rng)
{
    QImage img(240, 240, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(int(rng.bounded(360)), 60, 220));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv(25, 90 + int(rng.bounded(80)), 140 + int(rng.bounded(100))));
    p.drawEllipse(QPointF(120, 125), 62, 80);
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}
} // namespace

bool WriteDefaultLibrary(const QString& path, const TLibraryWriterOptions& options, QString* error)
{
    const QString tmp = path + QStringLiteral(".tmp");
    QFile::remove(tmp);
    try {
        {
            TSqliteConnection db;
            db.Open(tmp);
            db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            LibrarySchema::CreateCurrent(db);
            QRandomGenerator rng(options.Seed);
            TSqliteTransaction tx(db);
            auto ins = db.Prepare(QStringLiteral("INSERT INTO IDENTIMAGE (IMG, ImageTag, USED) VALUES (:IMG, :TAG, 0)"));
            for (int i = 0; i < options.Count; ++i) {
                ins.Reset();
                ins.BindBlob(QStringLiteral("IMG"), DrawPortrait(rng));
                ins.BindText(QStringLiteral("TAG"), QString());
                ins.Execute();
            }
            tx.Commit();
        }
        QFile::remove(path);
        if (!QFile::rename(tmp, path)) {
            if (error)
                *error = QStringLiteral("cannot move %1 to %2").arg(tmp, path);
            QFile::remove(tmp);
            return false;
        }
        return true;
    } catch (const TSqlError& e) {
        if (error)
            *error = e.Message();
        QFile::remove(tmp);
        return false;
    }
}

} // namespace qm
