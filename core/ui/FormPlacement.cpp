/*
 * Applies the placement rules to a plain vector of slots indexed like the window list, so each
 * function is a pure computation on flags, sizes and rectangles.
 */
#include "core/ui/FormPlacement.h"

#include <cmath>

namespace qm {

int PositionSourceIndex(const std::vector<TFormSlot>& forms, int selfIndex)
{
    const int n = static_cast<int>(forms.size());
    // With five windows and selfIndex 4, indices 4 (itself, skipped), 3 and 2 are tried; earlier
    // windows are never consulted.
    for (int back = 1; back <= 3; ++back) {
        const int i = n - back;
        if (i < 0)
            break;
        if (i == selfIndex || forms[i].IsBackdrop || forms[i].Parked || forms[i].Unsettled)
            continue;
        return i;
    }
    return -1;
}

QSize SharedClientSize(QSize source, const QSize* mainFormClient)
{
    QSize r = source;
    if (mainFormClient) {
        if (r.height() < 200)
            r.setHeight(mainFormClient->height());
        if (r.width() < 200)
            r.setWidth(mainFormClient->width());
    }
    return r;
}

TSharedPlace SharedPlace(const TPlaceSource& source, bool frameless)
{
    // the client size of the framed window at the start of the chain
    const QSize designed = source.CoveredClient.isValid() ? source.CoveredClient : source.Client;
    // A framed window takes the predecessor's top-left and the client size first designed in the
    // chain, and covers nothing.
    if (!frameless)
        return {source.Frame.topLeft(), designed, QSize()};
    const bool sourceFramed = source.Frame.size() != source.Client;
    // The covered size passes down the chain: an earlier covered size wins, else a framed source's
    // client size, else invalid.
    const QSize covered = source.CoveredClient.isValid() ? source.CoveredClient : sourceFramed ? source.Client : QSize();
    return {source.Frame.topLeft(), source.Frame.size(), covered};
}

std::vector<int> PositionTargets(const std::vector<TFormSlot>& forms, int selfIndex)
{
    std::vector<int> r;
    for (int i = 0; i < static_cast<int>(forms.size()); ++i)
        if (i != selfIndex && !forms[i].IsBackdrop && !forms[i].Parked)
            r.push_back(i);
    return r;
}

int NextActiveIndex(const std::vector<TFormSlot>& forms, int selfIndex)
{
    const int n = static_cast<int>(forms.size());
    if (selfIndex < 0 || selfIndex >= n)
        return n > 0 ? n - 1 : -1;
    // The search runs down from just below selfIndex, then wraps from the end down to just above
    // it, so the window itself is never chosen.
    const auto fits = [&](int i) { return !forms[i].Releasing && forms[i].Visible && !forms[i].IsBackdrop; };
    for (int i = selfIndex - 1; i >= 0; --i)
        if (fits(i))
            return i;
    for (int i = n - 1; i > selfIndex; --i)
        if (fits(i))
            return i;
    return -1;
}

QSize SplashClientSize(int workAreaHeight)
{
    // A work area of 800 gives 720 high by 432 wide; 700 is not above the threshold and gives 560
    // by 336.
    const double f = workAreaHeight > 700 ? 0.9 : 0.8;
    const int h = static_cast<int>(std::lround(workAreaHeight * f));
    const int w = static_cast<int>(std::lround(h * 0.6));
    return {w, h};
}

} // namespace qm
