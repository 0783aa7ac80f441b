#pragma once
#include "pictures/compare/CompareImage.h"
#include "pictures/compare/WorkerThread.h"

#include <QImage>
#include <functional>
#include <vector>

namespace qm {

// A face to make a signature of, with a copy of its bitmap taken on the UI
// thread: the worker reads the copy and never the face or the database.
struct TCompareSource {
    TImageObjectPtr Face;
    QImage Bitmap;
};

// Makes the signatures of all faces, Familiar faces first, then LookALikes,
// into the shared array (which must be TotalCount long; nobody else touches
// it while the worker runs).
class TPrepareThread : public TWorkerThread {
public:
    TPrepareThread(QObject* receiver, std::vector<TCompareSource> sources, int personalCount,
                   TCompareImageArray& compareImageArray);

    int PersonalCount = 0;
    int TotalCount = 0;
    TCompareImageArray* CompareImageArray = nullptr;
    // The array position just made; called on the worker's thread, so it
    // must only store the value (the window keeps it in an atomic).
    std::function<void(int position)> OnPreparing;
    // All signatures made; handed to the receiver's thread.
    std::function<void()> OnFinish;

    void Execute() override;

private:
    std::vector<TCompareSource> FSources;
};

} // namespace qm
