#pragma once
#include "pictures/compare/CompareImage.h"
#include "pictures/compare/WorkerThread.h"

#include <functional>

namespace qm {

// Searches for the next similar pair: for each picture i from Index on, the
// first later match (from Founded + 1 for the first picture of the run, so a
// pair already shown is not shown again). Reads the signatures only; nobody
// changes them while the worker runs.
class TCompareThread : public TWorkerThread {
public:
    TCompareThread(QObject* receiver, const TCompareImageArray& compareImageArray);

    const TCompareImageArray* CompareImageArray = nullptr;
    int Index = 0;     // the picture being searched
    int Threshold = 20;
    int Founded = 0;   // the match found, or where the previous search stopped
    // Both reports are handed to the receiver's thread.
    std::function<void(int index, int founded)> OnFinish;
    std::function<void(int position)> OnComparing;

    void Execute() override;

private:
    void ReportFinish(int index, int founded);
};

} // namespace qm
