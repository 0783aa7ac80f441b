#pragma once
#include <QList>
#include <functional>

namespace qm {
class TSqliteConnection;

// What a step may need besides the connection.
struct TLadderStepContext {
    TSqliteConnection& Db;
    bool IsNewDatabase; // the file had no VERSION row when the ladder began
    double Now;         // the moment of the run, as a local day number (step 111 turns
                        // the stamps the steps before it wrote into UTC)
};

// One numbered step of the user ladder.
struct TLadderStep {
    int Number;
    std::function<void(TLadderStepContext&)> Run;
};

// The steps of the user ladder in ascending order.
const QList<TLadderStep>& UserLadderSteps();

} // namespace qm
