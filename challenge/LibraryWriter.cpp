#include "challenge/LibraryWriter.h"
#include "challenge/decoys/DecoyGenerator.h"
#include "challenge/library/ImageObject.h"
#include "core/db/SqlError.h"
#include "core/db/SqliteConnection.h"
#include "core/db/UserSchema.h"

#include <QFile>

namespace qm {

bool WriteDefaultLibrary(const QString& path, const TLibraryWriterOptions& options, QString* error)
{
    if (options.Count < 1) {
        if (error)
            *error = QStringLiteral("the library needs at least one picture");
        return false;
    }
    const QString tmp = path + QStringLiteral(".tmp");
    QFile::remove(tmp);
    try {
        {
            TSqliteConnection db;
            db.Open(tmp);
            db.Exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            LibrarySchema::CreateCurrent(db);
            const TDecoyGenerator generator(options.Seed);
            TSqliteTransaction tx(db);
            auto ins = db.Prepare(QStringLiteral("INSERT INTO IDENTIMAGE (IMG, ImageTag, USED) VALUES (:IMG, :TAG, 0)"));
            for (int i = 0; i < options.Count; ++i) {
                const TDecoyPortrait decoy = generator.Generate(i);
                ins.Reset();
                ins.BindBlob(QStringLiteral("IMG"), PictureToPng(decoy.Image));
                ins.BindText(QStringLiteral("TAG"), decoy.Tag);
                ins.Execute();
            }
            tx.Commit();
        }
        QFile::setPermissions(tmp, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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
