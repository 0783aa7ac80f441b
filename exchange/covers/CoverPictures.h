#pragma once
#include <QImage>

namespace qm {

class TSqliteConnection;

// The user's own cover pictures (SPLASHIMAGES rows of TYPE_USER 1), beside
// AddBitmapToDB of the album (pictures/album/SplashImageStore.h).

// Replaces the picture of the cover with that ID, keeping its ID and
// UNICKID and moving LASTUPDATED to now, then writes a sync part. Nothing
// for no picture, a negative index or an ID that is not a user cover
// (false). Database errors go to the caller.
bool ChangeBitmapInDB(TSqliteConnection& db, const QImage& bitmap, int index);
bool ChangeBitmapInDB(const QImage& bitmap, int index); // the user database; errors logged

// Deletes the user cover with that ID; nothing for an index of 0 or less or
// a row of another kind (false). No sync part is written.
bool DeleteBitmapFromDB(TSqliteConnection& db, int index);
bool DeleteBitmapFromDB(int index); // the user database; errors logged

} // namespace qm
