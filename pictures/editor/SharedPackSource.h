#pragma once
#include <memory>

namespace qm {

class TBaseForm;

// The face editor's SHARED source: a face pack received from another
// user's device, its faces going to the faces window's import list. The
// face-pack exchange installs the real one.
class ISharedPackSource {
public:
    virtual ~ISharedPackSource() = default;
    // Receives a pack over the faces window (which hides meanwhile).
    virtual void ReceivePack(TBaseForm& window) = 0;
};

// Until face packs can be exchanged: says so over the window.
class TSharedPackSourceStandIn final : public ISharedPackSource {
public:
    void ReceivePack(TBaseForm& window) override;
};

ISharedPackSource& SharedPackSource();
void SetSharedPackSource(std::unique_ptr<ISharedPackSource> source);

} // namespace qm
