/*
 * Wraps Qt's default position source behind IPositionSource, offers a fixed source for tests, and
 * keeps a process-wide factory that decides what CreatePositionSource returns. The system source
 * connects its positionUpdated signal to the handler on Start and drops that connection on Stop;
 * its destructor calls Stop.
 */
#include "platform/PositionSource.h"

#include <QGeoPositionInfoSource>
#include <QObject>

namespace qm {

struct TSystemPositionSource::TImpl {
    std::unique_ptr<QGeoPositionInfoSource> Source;
    QMetaObject::Connection Updated;
};

TSystemPositionSource::TSystemPositionSource()
    : FImpl(std::make_unique<TImpl>())
{
    // The default source can be null when no position service exists; IsAvailable and Start both
    // check for that.
    FImpl->Source.reset(QGeoPositionInfoSource::createDefaultSource(nullptr));
}

TSystemPositionSource::~TSystemPositionSource() { Stop(); }

bool TSystemPositionSource::IsAvailable() const { return FImpl->Source != nullptr; }

void TSystemPositionSource::Start(THandler onPosition)
{
    // A second Start replaces the earlier connection instead of adding another one that would call
    // both handlers.
    Stop();
    if (!FImpl->Source)
        return; // no position service: nothing ever arrives
    FImpl->Updated = QObject::connect(FImpl->Source.get(), &QGeoPositionInfoSource::positionUpdated,
                                      [handler = std::move(onPosition)](const QGeoPositionInfo& info) {
                                          // Invalid updates are dropped; the handler lives inside
                                          // the lambda as long as the connection does.
                                          if (info.isValid() && handler)
                                              handler(info.coordinate().latitude(), info.coordinate().longitude());
                                      });
    FImpl->Source->startUpdates();
    FActive = true;
}

void TSystemPositionSource::Stop()
{
    // FActive makes Stop a no-op on a source never started, or started without a service, since
    // Start then returns before setting it.
    if (!FActive)
        return;
    FActive = false;
    QObject::disconnect(FImpl->Updated);
    if (FImpl->Source)
        FImpl->Source->stopUpdates();
}

void TFixedPositionSource::Start(THandler onPosition)
{
    FHandler = std::move(onPosition);
    FActive = true;
    // Every Start is counted, so tests can see restarts.
    ++FStarts;
    if (FDeliverOnStart)
        Deliver();
}

void TFixedPositionSource::Stop()
{
    FActive = false;
    // With the handler cleared, Deliver does nothing until the next Start.
    FHandler = nullptr;
}

void TFixedPositionSource::Deliver()
{
    if (FActive && FHandler)
        FHandler(FLatitude, FLongitude);
}

namespace {
std::function<std::unique_ptr<IPositionSource>()>& Factory()
{
    // Empty until SetPositionSourceFactory sets it; while it is empty, the system source is made.
    static std::function<std::unique_ptr<IPositionSource>()> factory;
    return factory;
}
} // namespace

std::unique_ptr<IPositionSource> CreatePositionSource()
{
    if (Factory())
        return Factory()();
    return std::make_unique<TSystemPositionSource>();
}

void SetPositionSourceFactory(std::function<std::unique_ptr<IPositionSource>()> factory)
{
    Factory() = std::move(factory);
}

} // namespace qm
