#pragma once
#include <QFrame>

class QLabel;

namespace qm {

class IHttpEndpoint;

// The bar of the main window that tells the user why the browser extension
// cannot reach Quillmere (its endpoint's Notice(), e.g. another program
// holds the port). It is shown while the endpoint has a notice and hidden
// as soon as it has none; it stays until then, with no way to close it.
class TEndpointNotice : public QFrame {
public:
    explicit TEndpointNotice(QWidget* parent);
    ~TEndpointNotice() override;

    // Follows the endpoint's notice from now on (nullptr: none).
    void Watch(IHttpEndpoint* endpoint);
    void Update();
    QLabel* TextLabel() const { return FText; }

private:
    IHttpEndpoint* FEndpoint = nullptr;
    QLabel* FText = nullptr;
};

} // namespace qm
