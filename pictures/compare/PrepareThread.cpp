#include "pictures/compare/PrepareThread.h"

namespace qm {

TPrepareThread::TPrepareThread(QObject* receiver, std::vector<TCompareSource> sources, int personalCount,
                               TCompareImageArray& compareImageArray)
    : TWorkerThread(receiver)
    , PersonalCount(personalCount)
    , TotalCount(int(sources.size()))
    , CompareImageArray(&compareImageArray)
    , FSources(std::move(sources))
{
}

void TPrepareThread::Execute()
{
    TCompareImageArray& array = *CompareImageArray;
    const int total = std::min(TotalCount, int(array.size()));
    // Familiar faces take the positions 0 to PersonalCount - 1, the
    // LookALikes the rest; the sources come in that order.
    for (int position = 0; position < total; ++position) {
        Step(position);
        if (Terminated())
            return;
        const TCompareSource& source = FSources[size_t(position)];
        array[size_t(position)] = std::make_unique<TCompareImage>(source.Face, source.Bitmap);
        FSources[size_t(position)].Bitmap = QImage(); // the face keeps its own
        if (OnPreparing)
            OnPreparing(position);
    }
    if (Terminated())
        return;
    Report(OnFinish);
}

} // namespace qm
