/*
 * Translates layouts to tile positions, captions and own-face counts, and lock-period indexes to
 * milliseconds. kTileModes lists the five layouts in tile order, so a tile index and its layout
 * are the same position in one array. Every lookup checks its input and falls back to a fixed
 * value rather than failing.
 */
#include "challenge/settings/CurrentSettings.h"

namespace qm::ChallengeSettings {
namespace {
constexpr TIqueCountMode kTileModes[] = {iqmNone, iqm3x3, iqm4x4, iqm4x6, iqm3x3x5};
// Sized by LockPeriodCount and kept parallel to LockPeriodCaptions, so index 3 gives 120000 ms and
// its caption is "2 m".
constexpr int kPeriodMs[LockPeriodCount] = {15000, 30000, 60000, 120000, 300000, 600000, 900000};
} // namespace

bool IsKnownCountMode(int value)
{
    for (TIqueCountMode m : kTileModes)
        if (m == value)
            return true;
    return false;
}

TIqueCountMode CountModeFromStored(int value)
{
    // A stored 44 is kept as iqm4x4, while 45 is not one of the five values and reads as iqm3x3.
    return IsKnownCountMode(value) ? TIqueCountMode(value) : iqm3x3;
}

int UserImageCountFor(TIqueCountMode mode)
{
    switch (mode) {
    case iqmNone: return 0;
    case iqm3x3: return 1;
    case iqm4x4: return 2;
    case iqm4x6: return 3;
    case iqm3x3x5: return 1;
    }
    // Reached only for a value outside the five named layouts, such as an unchecked cast from an
    // int.
    return 1;
}

void SetCountMode(TCurrentSettings& settings, TIqueCountMode mode)
{
    settings.CountMode = mode;
    settings.UserImageCount = UserImageCountFor(mode);
}

TIqueCountMode CountModeOfTile(int tile)
{
    // Tile 2 gives iqm4x4; -1 or 5 give iqmNone, the same layout as tile 0.
    return tile >= 0 && tile < 5 ? kTileModes[tile] : iqmNone;
}

int TileOfCountMode(TIqueCountMode mode)
{
    for (int i = 0; i < 5; ++i)
        if (kTileModes[i] == mode)
            return i;
    // Only the five layouts in kTileModes have a tile; any other value gives -1.
    return -1;
}

QString TileCaption(int tile)
{
    static const char* const captions[] = {"None", "1 Panel", "2 Panels", "3 Panels", "5 Panels"};
    return tile >= 0 && tile < 5 ? QString::fromLatin1(captions[tile]) : QString();
}

QStringList LockPeriodCaptions()
{
    return {QStringLiteral("15 s"), QStringLiteral("30 s"), QStringLiteral("1 m"), QStringLiteral("2 m"),
            QStringLiteral("5 m"),  QStringLiteral("10 m"), QStringLiteral("15 m")};
}

bool IsValidLockPeriodIndex(int index) { return index >= 0 && index < LockPeriodCount; }

int LockPeriodMs(int index) { return IsValidLockPeriodIndex(index) ? kPeriodMs[index] : 0; }

} // namespace qm::ChallengeSettings
