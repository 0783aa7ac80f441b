#pragma once
#include "core/services/RouteWindowService.h"

namespace qm {

// The route window service of the web module: one shared TNavigatorForm
// (NavigatorForm), made on first use.
class TRouteWindowService final : public IRouteWindowService {
public:
    TBaseForm* Prepare(const QString& targetAddress) override;
};

} // namespace qm
