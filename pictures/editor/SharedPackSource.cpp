/*
 * Holds one process-wide pack source, created on first use as TSharedPackSourceStandIn. Passing
 * null to SetSharedPackSource restores that default, so SharedPackSource always has an object to
 * return.
 */
#include "pictures/editor/SharedPackSource.h"
#include "core/ui/BaseForm.h"

#include <QString>

namespace qm {
namespace {
std::unique_ptr<ISharedPackSource>& Slot()
{
    static std::unique_ptr<ISharedPackSource> s = std::make_unique<TSharedPackSourceStandIn>();
    return s;
}
} // namespace

void TSharedPackSourceStandIn::ReceivePack(TBaseForm& window)
{
    window.ShowBaseHint(QStringLiteral("Receiving face packs from another device is not available yet"));
}

ISharedPackSource& SharedPackSource() { return *Slot(); }

void SetSharedPackSource(std::unique_ptr<ISharedPackSource> source)
{
    // Replacing destroys the previous source, so a reference from an earlier SharedPackSource call
    // must not be used afterwards.
    Slot() = source ? std::move(source) : std::make_unique<TSharedPackSourceStandIn>();
}

} // namespace qm
