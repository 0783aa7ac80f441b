#pragma once
#include <QString>
#include <memory>

namespace qm {

class TBaseForm;

// The route window (records/route/NavigatorForm.h), made by the web module
// (core/services/WebModule.h): one shared window, set to the route to a
// postal address and shown modally by its caller.
class IRouteWindowService {
public:
    virtual ~IRouteWindowService() = default;
    // The shared window (made on first use) with the target address set.
    virtual TBaseForm* Prepare(const QString& targetAddress) = 0;
};

// The service in force; loads the web module on first use when the program
// enabled it. nullptr when there is none.
IRouteWindowService* RouteWindows();
void SetRouteWindowService(std::unique_ptr<IRouteWindowService> service);

} // namespace qm
