/*
 * Hands out one TNavigatorForm, made on first use, and sets its target address on every Prepare
 * call.
 */
#include "records/route/RouteWindowService.h"
#include "records/route/NavigatorForm.h"

namespace qm {

TBaseForm* TRouteWindowService::Prepare(const QString& targetAddress)
{
    if (!NavigatorForm)
        NavigatorForm = new TNavigatorForm;
    NavigatorForm->FTargetAddr.Address = targetAddress;
    return NavigatorForm.data();
}

} // namespace qm
