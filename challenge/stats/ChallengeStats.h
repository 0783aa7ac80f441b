#pragma once
#include "challenge/settings/CurrentSettings.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace qm {
class TSqliteConnection;

// The figures the faces window's statistics tab shows.
struct TActFigures {
    QString Overall;                 // average seconds per pick over all modes (after a stored challenge)
    std::map<int, QString> PerMode;  // mode code -> "x.xx sec per face\r\ny.yy sec per grid" or empty
    QString Score;                   // "x.xx " or empty
};

// What one challenge folded into IQUEACT gives the figures and the log.
struct TActStored {
    TActFigures Figures;
    QStringList Log; // the lines that go to Model::LogList()
};

// The pick-time statistics: after every challenge its pick times are folded
// into the IQUEACT row of its mode; the figures are averages per mode and a
// score that grows with the faces picked and the number of own faces and
// falls with the average time. A readable account of each challenge goes
// to Model::LogList() (times only, never which pictures or cells).
// Database errors are thrown (TSqlError). UI thread, but for WriteACT.
class TChallengeStats {
public:
    // Folds one challenge into IQUEACT and recomputes the figures.
    // ticks: the pick times (ms) of the final attempt; errors: failed grids
    // of the challenge; familiarCount: the user's own faces (for the score).
    // Nothing is stored without picks. Returns whether a row was counted.
    static bool StoreACT(TSqliteConnection& db, const std::vector<quint32>& ticks, int errors,
                         const TCurrentSettings& settings, int familiarCount);
    // StoreACT in two: the write and the figures it gives, on any thread
    // (none without picks), and their taking in on the UI thread.
    static std::optional<TActStored> WriteACT(TSqliteConnection& db, const std::vector<quint32>& ticks, int errors,
                                              const TCurrentSettings& settings, int familiarCount);
    static void TakeIn(const TActStored& stored);
    // The figures from IQUEACT (Overall stays as the last StoreACT left it).
    static TActFigures LoadACT(TSqliteConnection& db, int familiarCount);
    // The own-face band of the score: 1 up to 12 faces ... 10 above 2912.
    static int GetFFF(int familiarCount);
    // Sets every count and sum of IQUEACT to zero and empties the figures and
    // Model::LogList(). The question to the user is the caller's.
    static void DeleteAllActs(TSqliteConnection& db);

    // "1.20+0.80 && 1.50+0.70": one group per grid of n picks.
    static QString ClickText(const std::vector<quint32>& ticks, int n);
    // The mode's name in the log ("3x3", "4x4", "4x6", "3x3x5"; empty for others).
    static QString ModeName(int mode);
    // "%.2f" with the user's decimal separator and no group separator.
    static QString Fmt2(double value);

    // The figures after the last StoreACT, LoadACT or reset.
    static const TActFigures& Figures();
    // Called whenever the figures change (the faces window shows them).
    static std::function<void(const TActFigures&)> OnFiguresChanged;
};

} // namespace qm
