#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace qm {
class TSqliteConnection;

// Kinds of SPLASHIMAGES rows (TYPE_USER).
enum TSplashRowKind : int {
    srkDownloaded = 0, // partner or seasonal content
    srkUser = 1,       // the user's own cover pictures
    srkDefault = 3     // the default picture
};
inline const QString kSeasonCode = QStringLiteral("season");

// One SPLASHIMAGES row as stored.
struct TSplashRow {
    int ID = -1;   // a row given back keeps its ID while that is free
    QByteArray Img; // the stored picture bytes
    int TypeUser = srkUser;
    QString Code;
    QString NameDate;
    QString Message;
    QString UnickID;                   // empty: a new identity is made
    std::optional<double> LastUpdated; // none: now
};

// The one insert of a lock-screen picture row: the row's bytes and columns
// as given, a new row identity when it has none, LASTUPDATED now when it
// has none. After a user cover (kind 1) a sync part is written unless the
// caller writes one itself after a series. Gives the new row's ID, or -1
// when the insert failed (logged).
int AddSplashRowToDB(TSqliteConnection& db, const TSplashRow& row, bool writeSyncPart = true);

// A new row holding the bitmap as PNG with that kind and code (the cover
// pictures, the covers a pack brings in: kind 1, no code). Nothing for an
// empty bitmap (-1).
int AddBitmapToDB(TSqliteConnection& db, const QImage& bitmap, int typeUser = srkUser, const QString& code = {},
                  bool writeSyncPart = true);
int AddBitmapToDB(const QImage& bitmap, int typeUser = srkUser, const QString& code = {});

// The row of that ID with all its columns; none when there is no such row.
// Database errors go to the caller (TSqlError).
std::optional<TSplashRow> ReadSplashRow(TSqliteConnection& db, int id);

// Deletes the row of that ID. False when the statement failed (logged).
bool DeleteSplashRow(TSqliteConnection& db, int id);

// The stored picture of that row decoded within the decoding limits; a null
// picture when the row is missing, has no picture, cannot be decoded or
// cannot be read (logged).
QImage LoadSplashBitmapFromDB(TSqliteConnection& db, int id);

} // namespace qm
