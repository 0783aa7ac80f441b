#pragma once
#include <QtGlobal>

namespace qm {

// What a merge takes of another copy of the vault (a sync part, a whole
// database from a backup): a text, script or picture beyond its limit
// leaves its row out (the others are merged), a part with more pictures
// than it may hold is refused. The editors bound what they store by the
// same figures, so that every device takes what one stores.
namespace SyncLimits {
inline constexpr qint64 MaxScriptBytes = 16LL * 1024 * 1024; // an encrypted script (the editor's limit is 4 Mi characters)
inline constexpr qint64 MaxTextBytes = 1024 * 1024;          // any other text
inline constexpr qint64 MaxPictureBytes = 32LL * 1024 * 1024; // a stored picture (decoded under ImageDecode's limits)
inline constexpr int MaxPictures = 5000;        // own faces and lock-screen pictures of one sync part
inline constexpr qint64 MaxPartPixels = qint64(1024) * 1000 * 1000; // all of them together, decoded
inline constexpr int GroupCount = 10;           // GROUPID 0..9
inline constexpr int MaxPos = 1000;             // a destination's place in its group; 0: none yet
// Time stamps are day numbers; a date outside the years 1..9999 is no date.
inline constexpr double MinDate = -693593.0;
inline constexpr double MaxDate = 2958466.0;
} // namespace SyncLimits

} // namespace qm
