/*
 * Runs the duplicate search over the shared signature array and resumes where the previous search
 * stopped. Index is the picture to scan and Founded is the match last shown for it. Before
 * reporting a found pair, the search stores its place in Index and Founded, so the next run
 * continues just after that pair.
 */
#include "pictures/compare/CompareThread.h"

#include <algorithm>

namespace qm {

TCompareThread::TCompareThread(QObject* receiver, const TCompareImageArray& compareImageArray)
    : TWorkerThread(receiver)
    , CompareImageArray(&compareImageArray)
{
}

void TCompareThread::ReportFinish(int index, int founded)
{
    if (OnFinish)
        Report([finish = OnFinish, index, founded] { finish(index, founded); });
}

void TCompareThread::Execute()
{
    // A negative Index reports no match at once and leaves Founded at -1.
    if (Index < 0) {
        Founded = -1;
        ReportFinish(Index, -1);
        return;
    }
    const TCompareImageArray& array = *CompareImageArray;
    const int count = int(array.size());
    const int first = Index;
    // Runs only up to count - 2, because the last picture has no later picture to match.
    for (int i = first; i < count - 1; ++i) {
        Step(i);
        if (Terminated())
            return;
        const TCompareImage* image = array[size_t(i)].get();
        if (!image || image->Skip())
            continue;
        if (OnComparing)
            Report([comparing = OnComparing, i] { comparing(i); });
        // Never from before i + 1: a picture is no duplicate of itself.
        const int start = std::max(i == first ? Founded + 1 : i + 1, i + 1);
        const int match = image->FindDuplicate(array, float(Threshold), start);
        if (match >= 0) {
            Founded = match;
            Index = i;
            ReportFinish(i, match);
            return;
        }
        // Keeps the resume point past each finished picture.
        Index = i + 1;
    }
    if (Terminated())
        return;
    Founded = -1;
    ReportFinish(Index, -1);
}

} // namespace qm
