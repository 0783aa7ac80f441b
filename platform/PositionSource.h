#pragma once
#include <functional>
#include <memory>

namespace qm {

// The machine's current position (the location sensor). Start asks for
// updates; each one arrives on the UI thread through the handler, until
// Stop. A machine without a position service never calls it.
class IPositionSource {
public:
    using THandler = std::function<void(double latitude, double longitude)>;
    virtual ~IPositionSource() = default;
    virtual void Start(THandler onPosition) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
};

// Qt's default position source (QtPositioning: GeoClue on the desktop).
class TSystemPositionSource final : public IPositionSource {
public:
    TSystemPositionSource();
    ~TSystemPositionSource() override;
    void Start(THandler onPosition) override;
    void Stop() override;
    bool IsActive() const override { return FActive; }
    // Whether the system offers a position service at all.
    bool IsAvailable() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    bool FActive = false;
};

// A fixed position, given at once when started (or only when Deliver is
// called, for tests that look at the wait).
class TFixedPositionSource final : public IPositionSource {
public:
    TFixedPositionSource(double latitude, double longitude, bool deliverOnStart = true)
        : FLatitude(latitude), FLongitude(longitude), FDeliverOnStart(deliverOnStart)
    {
    }
    void Start(THandler onPosition) override;
    void Stop() override;
    bool IsActive() const override { return FActive; }
    void Deliver();
    int Starts() const { return FStarts; }

private:
    double FLatitude;
    double FLongitude;
    bool FDeliverOnStart;
    bool FActive = false;
    int FStarts = 0;
    THandler FHandler;
};

// The source new windows use: the system's unless a factory is set (tests).
std::unique_ptr<IPositionSource> CreatePositionSource();
// nullptr: back to the system's.
void SetPositionSourceFactory(std::function<std::unique_ptr<IPositionSource>()> factory);

} // namespace qm
